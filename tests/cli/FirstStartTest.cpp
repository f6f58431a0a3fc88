// vendrel-cli in a new home: --help names the home, the first command copies the delivered file.
#include "TempDir.h"

#include "Cli.h"
#include "store/Autostart.h"
#include "store/DataFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace vendrel;
using test::readFile;
using test::TempDir;
using test::writeFile;
namespace fs = std::filesystem;

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

} // namespace

class FirstStart : public testing::Test {
protected:
    // Creates the delivered empty data file, with the key it is opened with, under share/vendrel
    // before each test, so every run has a file a first start could copy.
    void SetUp() override { ASSERT_TRUE(store::initDataFile(delivered(), "mirrowfenbak")); }

    // Every call passes delivered(), so any command may make a first start; input stands in for
    // standard input, and both output streams are returned as strings.
    Result run(const std::vector<std::string>& args, const std::string& input = "") {
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = cli::runCli(args, in, out, err, store::SystemClock::instance(), delivered());
        return {status, out.str(), err.str()};
    }
    fs::path delivered() const { return m_tmp.path() / "share" / "vendrel"; }
    // The home is a sibling of the delivered folder and does not exist until a command creates it.
    fs::path home() const { return m_tmp.path() / "data" / "vendrel"; }

    TempDir m_tmp;
};

TEST_F(FirstStart, HelpNamesTheHomeAndMakesNothing) {
    const Result given = run({"--home", home().string(), "--help"});
    EXPECT_EQ(given.status, 0);
    EXPECT_NE(given.out.find("\nhome in use: " + home().string() + " (--home)\n"), std::string::npos)
        << given.out;
    // Help must only report the home; it must not create the folder.
    EXPECT_FALSE(fs::exists(home()));

    // Without --home, the test program's folder holds no data: the per-user home.
    const Result chosen = run({"--help"});
    EXPECT_NE(chosen.out.find(" (per user)\n"), std::string::npos) << chosen.out;
}

// The window's autostart entry of the home, as "开机自动运行" writes it, is named in the help.
TEST_F(FirstStart, HelpSaysWhetherTheHomeStartsWithTheSession) {
    // XDG_CONFIG_HOME is pointed into the temp folder so the autostart lookup reads only this
    // test's entry; the old value is kept so it can be restored at the end.
    const fs::path config = m_tmp.path() / "config";
    const char* before = std::getenv("XDG_CONFIG_HOME");
    const std::string saved = before ? before : "";
    ::setenv("XDG_CONFIG_HOME", config.c_str(), 1);
    // The entry's file name comes from entryFileName(home()), so the expected path is built the
    // same way the help builds it.
    const fs::path entry = config / "autostart" / store::autostart::entryFileName(home());
    const Result off = run({"--home", home().string(), "--help"});
    EXPECT_NE(off.out.find("\nstarts with the desktop session: no (there is no " + entry.string() + ")\n"),
              std::string::npos)
        << off.out;
    fs::create_directories(entry.parent_path());
    // The help reports the program named on the Exec line, so /usr/bin/vendrel must appear in the
    // "yes" line.
    vendrel::test::writeFile(entry,
                             "[Desktop Entry]\nExec=/usr/bin/vendrel --home " + home().string() + "\n");
    const Result on = run({"--home", home().string(), "--help"});
    EXPECT_NE(
        on.out.find("\nstarts with the desktop session: yes, " + entry.string() + " runs /usr/bin/vendrel\n"),
        std::string::npos)
        << on.out;
    // Restoring uses EXPECT checks above rather than ASSERT, so a failed check still reaches this
    // step.
    if (before)
        ::setenv("XDG_CONFIG_HOME", saved.c_str(), 1);
    else
        ::unsetenv("XDG_CONFIG_HOME");
}

TEST_F(FirstStart, TheFirstCommandCopiesTheDeliveredFileAndSaysSo) {
    // The password for the new account is read from the given input, "pw".
    const Result add = run({"--home", home().string(), "account", "add", "shop"}, "pw\n");
    ASSERT_EQ(add.status, 0) << add.err;
    EXPECT_EQ(add.err, "vendrel-cli: first start in " + home().string() + ": copied the empty data file " +
                           (delivered() / "vdData.mdb").string() + "\n");
    // The created home must carry owner-only permissions (rwx for the owner, nothing for others).
    EXPECT_EQ(fs::status(home()).permissions(), fs::perms::owner_all);

    const Result list = run({"--home", home().string(), "account", "list"});
    EXPECT_EQ(list.status, 0);
    EXPECT_EQ(list.err, "") << "nothing to copy the second time";
    EXPECT_NE(list.out.find("shop"), std::string::npos) << list.out;
    // The home copy differs from the delivered one because the account was added to the copy only.
    EXPECT_NE(readFile(home() / "vdData.mdb"), readFile(delivered() / "vdData.mdb"));
}

TEST_F(FirstStart, ADataFileThatWillNotOpenIsNeverReplaced) {
    fs::create_directories(home());
    // The home already holds a file with non-database content under this name.
    writeFile(home() / "vdDatae2.mdb", "damaged");
    const Result list = run({"--home", home().string(), "account", "list"});
    EXPECT_EQ(list.status, 1);
    // The error must begin, at offset 0, with the same fixed message and quoted path that other
    // commands give.
    EXPECT_EQ(list.err.rfind("找不到数据文件： \"" + (home() / "vdDatae2.mdb").string() + "\" ", 0), 0u)
        << list.err;
    EXPECT_EQ(readFile(home() / "vdDatae2.mdb"), "damaged");
    // No delivered file is copied in beside the file that failed to open.
    EXPECT_FALSE(fs::exists(home() / "vdData.mdb"));
}
