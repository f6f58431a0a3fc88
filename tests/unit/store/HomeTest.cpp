#include "TempDir.h"

#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Home.h"
#include "store/HomeLock.h"
#include "store/KeySource.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <optional>
#include <stdexcept>

#include <dlfcn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace vendrel::store;
using vendrel::test::readFile;
using vendrel::test::TempDir;
using vendrel::test::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kDefaultKey = "mirrowfenbak";

// Sets an environment variable (or unsets it for nullopt) for as long as it lives.
class ScopedEnv {
public:
    ScopedEnv(const char* name, std::optional<std::string> value) : m_name(name) {
        if (const char* old = std::getenv(name))
            m_old = old;
        if (value)
            ::setenv(name, value->c_str(), 1);
        else
            ::unsetenv(name);
    }
    ~ScopedEnv() {
        if (m_old)
            ::setenv(m_name, m_old->c_str(), 1);
        else
            ::unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_old;
};

} // namespace

struct HomeCase {
    const char* what;
    std::vector<std::string> args;      // "{tmp}" stands for the test's folder
    std::vector<std::string> inProgram; // files in the program folder
    std::optional<std::string> xdgDataHome;
    Home::Source source;
    std::string folder; // relative to the test's folder
};

class ChooseHome : public testing::TestWithParam<HomeCase> {};

TEST_P(ChooseHome, ChoosesLikeBothPrograms) {
    const auto& c = GetParam();
    TempDir tmp;
    const fs::path program = tmp.path() / "prefix" / "bin";
    fs::create_directories(program);
    for (const auto& name : c.inProgram)
        writeFile(program / name, "x");
    std::optional<std::string> xdg = c.xdgDataHome;
    if (xdg && xdg->rfind("{tmp}", 0) == 0)
        xdg = (tmp.path() / xdg->substr(6)).string();
    ScopedEnv xdgEnv("XDG_DATA_HOME", xdg);
    ScopedEnv homeEnv("HOME", (tmp.path() / "user").string());

    std::vector<std::string> args;
    for (auto arg : c.args) {
        if (const auto at = arg.find("{tmp}"); at != std::string::npos)
            arg.replace(at, 5, tmp.path().string());
        args.push_back(arg);
    }
    args.emplace_back("account");
    const Home home = chooseHome(args, program);
    EXPECT_EQ(home.source, c.source);
    EXPECT_EQ(home.folder, tmp.path() / c.folder);
    EXPECT_EQ(args, std::vector<std::string>{"account"}) << "--home and its folder are taken out";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ChooseHome,
    testing::Values(
        HomeCase{"option wins over a portable copy",
                 {"--home", "{tmp}/given"},
                 {"vdData.mdb"},
                 std::nullopt,
                 Home::Source::Option,
                 "given"},
        HomeCase{
            "option with equals", {"--home={tmp}/given"}, {}, std::nullopt, Home::Source::Option, "given"},
        HomeCase{"data file makes a portable copy",
                 {},
                 {"vdData.mdb"},
                 "{tmp}/xdg",
                 Home::Source::Portable,
                 "prefix/bin"},
        HomeCase{"any of the data file names",
                 {},
                 {"vdDatae4.mdb"},
                 "{tmp}/xdg",
                 Home::Source::Portable,
                 "prefix/bin"},
        HomeCase{"settings file makes a portable copy",
                 {},
                 {"vendrel_Config.ini"},
                 "{tmp}/xdg",
                 Home::Source::Portable,
                 "prefix/bin"},
        // The program folder is writable here, and still not the home.
        HomeCase{"installed: XDG_DATA_HOME",
                 {},
                 {"vendrel-cli", "RunLog.txt"},
                 "{tmp}/xdg",
                 Home::Source::PerUser,
                 "xdg/vendrel"},
        HomeCase{
            "XDG_DATA_HOME unset", {}, {}, std::nullopt, Home::Source::PerUser, "user/.local/share/vendrel"},
        HomeCase{"XDG_DATA_HOME empty", {}, {}, "", Home::Source::PerUser, "user/.local/share/vendrel"},
        HomeCase{"XDG_DATA_HOME relative",
                 {},
                 {},
                 "relative/data",
                 Home::Source::PerUser,
                 "user/.local/share/vendrel"}),
    [](const testing::TestParamInfo<HomeCase>& caseInfo) {
        std::string name;
        for (const char ch : std::string(caseInfo.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(ChooseHomeOption, WithoutAFolderIsRefused) {
    for (auto args : {std::vector<std::string>{"--home"}, std::vector<std::string>{"--home="}}) {
        EXPECT_THROW(chooseHome(args), std::invalid_argument) << args.front();
    }
}

TEST(DeliveredFolder, IsShareVendrelBesideTheBinFolder) {
    EXPECT_EQ(deliveredFolder("/opt/x/bin"), fs::path("/opt/x/share/vendrel"));
}

class ProvideDataFile : public testing::Test {
protected:
    void SetUp() override {
        fs::create_directories(m_delivered);
        ASSERT_TRUE(initDataFile(m_delivered, kDefaultKey));
    }

    TempDir m_tmp;
    fs::path m_delivered = m_tmp.path() / "share" / "vendrel";
};

TEST_F(ProvideDataFile, AFreshHomeGetsAPrivateCopyThatOpensEmpty) {
    const fs::path home = m_tmp.path() / "data" / "vendrel";
    const FirstStart first = provideDataFile(home, m_delivered, kDefaultKey);
    ASSERT_TRUE(first.copied) << first.error;
    EXPECT_EQ(first.file, home / "vdData.mdb");
    EXPECT_EQ(first.from, m_delivered / "vdData.mdb");
    EXPECT_EQ(readFile(first.file), readFile(m_delivered / "vdData.mdb"));
    EXPECT_EQ(fs::status(home).permissions(), fs::perms::owner_all);
    EXPECT_EQ(fs::status(first.file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_FALSE(fs::exists(home / "vdData.mdb.part"));

    auto opened = openDataFile(home, kDefaultKey);
    ASSERT_TRUE(opened.db) << opened.error;
    EXPECT_EQ(Accounts(*opened.db).count(), 0);

    // The second start finds the copy and leaves it alone.
    const FirstStart second = provideDataFile(home, m_delivered, kDefaultKey);
    EXPECT_FALSE(second.copied);
    EXPECT_TRUE(second.error.empty());
}

TEST_F(ProvideDataFile, AHomeWithAKeyOfItsOwnGetsACopyThatOpensWithIt) {
    // A home whose vendrel_Config.ini names another key (rekeyed before, then the file was lost).
    const fs::path home = m_tmp.path() / "keyed";
    const FirstStart first = provideDataFile(home, m_delivered, "the owner's key");
    ASSERT_TRUE(first.copied) << first.error;
    EXPECT_TRUE(openDataFile(home, "the owner's key").db);
    EXPECT_FALSE(openDataFile(home, kDefaultKey).db);
    EXPECT_EQ(fs::status(first.file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(std::distance(fs::directory_iterator(home), fs::directory_iterator()), 1);
    EXPECT_TRUE(openDataFile(m_delivered, kDefaultKey).db) << "the delivered file is only read";
}

TEST_F(ProvideDataFile, AHomeWithAnyDataFileIsLeftAlone) {
    // A file that will not open is the user's to look at, never to be covered by an empty one.
    for (const char* name : {"vdData.mdb", "vdDatae2.mdb", "vdDatae4.mdb"}) {
        TempDir home;
        writeFile(home.path() / name, "not a database");
        const FirstStart first = provideDataFile(home.path(), m_delivered, kDefaultKey);
        EXPECT_FALSE(first.copied) << name;
        EXPECT_TRUE(first.error.empty()) << name;
        EXPECT_EQ(readFile(home.path() / name), "not a database") << name;
        EXPECT_EQ(std::distance(fs::directory_iterator(home.path()), fs::directory_iterator()), 1) << name;
    }
}

TEST_F(ProvideDataFile, AHomeHoldingWhatAChangeOfKeyLeftIsNoFirstStart) {
    // A change of key cut between its renames leaves the shops in these files and no data file.
    for (const char* left : {"vdData.mdb.bak", "vdData.mdb.rekey", RekeyJournalName}) {
        TempDir home;
        writeFile(home.path() / left, "the shops");
        const FirstStart first = provideDataFile(home.path(), m_delivered, kDefaultKey);
        EXPECT_FALSE(first.copied) << left;
        EXPECT_NE(first.error.find("not a first start"), std::string::npos) << first.error;
        EXPECT_FALSE(hasDataFile(home.path())) << left;
        EXPECT_EQ(readFile(home.path() / left), "the shops");
    }
}

TEST_F(ProvideDataFile, WithoutADeliveredFileNothingIsMade) {
    const fs::path home = m_tmp.path() / "fresh";
    const FirstStart first = provideDataFile(home, m_tmp.path() / "nowhere", kDefaultKey);
    EXPECT_FALSE(first.copied);
    EXPECT_TRUE(first.error.empty());
    EXPECT_FALSE(fs::exists(home)) << "the open failure then names the missing file";
}

TEST_F(ProvideDataFile, AFailedCopyLeavesNothingBehind) {
    // A home that is a plain file: it cannot hold the copy (root can write anywhere, so no
    // permission bits are used to make the copy fail).
    const fs::path notAFolder = m_tmp.path() / "file";
    writeFile(notAFolder, "x");
    FirstStart first = provideDataFile(notAFolder, m_delivered, kDefaultKey);
    EXPECT_FALSE(first.copied);
    EXPECT_NE(first.error.find(notAFolder.string()), std::string::npos) << first.error;

    const fs::path below = notAFolder / "home";
    first = provideDataFile(below, m_delivered, kDefaultKey);
    EXPECT_FALSE(first.copied);
    EXPECT_NE(first.error.find("cannot create"), std::string::npos) << first.error;
    EXPECT_EQ(readFile(notAFolder), "x");
}

// A core file or a debugger attached by another process of the user would show the shop passwords
// and the data file's key in clear: after the call the process leaves no core and cannot be
// attached to, unless VENDREL_ALLOW_CORE=1 asks for both. Each case runs in a child process, as
// the change lasts for the life of the process.
TEST(KeepSecretsOutOfCoreDumps, NoCoreFileAndNoAttachingUnlessAskedFor) {
    rlimit session{};
    ASSERT_EQ(::getrlimit(RLIMIT_CORE, &session), 0);
    if (session.rlim_max == 0 || ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 1)
        GTEST_SKIP() << "core files or attaching are switched off for this session already";
    enum : int { Dumpable = 1, CoreAllowed = 2 }; // the child's exit status, bit by bit
    for (const bool allowed : {false, true}) {
        SCOPED_TRACE(allowed);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            if (allowed)
                ::setenv("VENDREL_ALLOW_CORE", "1", 1);
            else
                ::unsetenv("VENDREL_ALLOW_CORE");
            keepSecretsOutOfCoreDumps();
            rlimit core{};
            ::getrlimit(RLIMIT_CORE, &core);
            std::_Exit((::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 1 ? Dumpable : 0) |
                       (core.rlim_cur != 0 || core.rlim_max != 0 ? CoreAllowed : 0));
        }
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFEXITED(status)) << status;
        EXPECT_EQ(WEXITSTATUS(status) & Dumpable, allowed ? Dumpable : 0) << "attaching";
        EXPECT_EQ(WEXITSTATUS(status) & CoreAllowed, allowed ? CoreAllowed : 0) << "core file limit";
    }
}

// The desktop keyring's library is loaded only for a home that keeps its key there; once loaded it
// works: here it is asked for a Secret Service on a session bus that does not exist.
TEST(KeySource, KeyringLibraryOnlyForAHomeWithItsKeyThere) {
    const auto keyringLoaded = [] {
        void* handle = dlopen("libsecret-1.so.0", RTLD_NOW | RTLD_NOLOAD);
        if (handle != nullptr)
            dlclose(handle);
        return handle != nullptr;
    };
    ASSERT_FALSE(keyringLoaded()) << "the test program itself brings the keyring library in";
    TempDir home;
    TempDir runtime;
    const ScopedEnv noCredential("CREDENTIALS_DIRECTORY", std::nullopt);
    const ScopedEnv runtimeDir("XDG_RUNTIME_DIR", runtime.path().string());

    writeFile(home.path() / Settings::FileName, "[Config]\nDatabasePassword=in the file\n");
    const DataFileKey inFile = dataFileKey(home.path(), Settings(home.path() / Settings::FileName));
    EXPECT_EQ(inFile.place, KeyPlace::Settings);
    EXPECT_EQ(inFile.key, "in the file");
    EXPECT_FALSE(keyringLoaded());

    // Empty: the key is in the keyring. Without a session bus nothing is loaded to find that out.
    writeFile(home.path() / Settings::FileName, "[Config]\nDatabasePassword=\n");
    const Settings inKeyring(home.path() / Settings::FileName);
    {
        const ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", std::nullopt);
        try {
            dataFileKey(home.path(), inKeyring);
            ADD_FAILURE() << "a key without a session bus";
        } catch (const KeySourceError& e) {
            EXPECT_NE(std::string(e.what()).find("there is no session bus"), std::string::npos) << e.what();
        }
        EXPECT_FALSE(keyringLoaded());
    }
    const ScopedEnv deadBus("DBUS_SESSION_BUS_ADDRESS",
                            "unix:path=" + (runtime.path() / "no-such-bus").string());
    try {
        dataFileKey(home.path(), inKeyring);
        ADD_FAILURE() << "a key from a bus that does not exist";
    } catch (const KeySourceError& e) {
        EXPECT_NE(std::string(e.what()).find("no Secret Service answers on the session bus"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(keyringLoaded());
    EXPECT_FALSE(keyring::has(home.path(), keyring::Slot::Current));
}

// The systemd credential's last line end, LF or CR LF (a file written on Windows), is not part of
// the key; blanks inside it are. An empty credential is no key at all.
TEST(KeySource, TheSystemdCredentialIsTheKeyWithoutItsLineEnd) {
    TempDir home;
    TempDir credentials;
    const ScopedEnv folder("CREDENTIALS_DIRECTORY", credentials.path().string());
    writeFile(home.path() / Settings::FileName, "[Config]\nDatabasePassword=in the file\n");
    const Settings settings(home.path() / Settings::FileName);
    const struct {
        const char* what;
        std::string content;
        std::string key;
    } cases[] = {
        {"no line end", "the key", "the key"},
        {"LF", "the key\n", "the key"},
        {"CR LF", "the key\r\n", "the key"},
        {"blanks kept", " the key \r\n", " the key "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        writeFile(credentials.path() / CredentialName, c.content);
        const DataFileKey key = dataFileKey(home.path(), settings);
        EXPECT_EQ(key.key, c.key);
        EXPECT_EQ(key.place, KeyPlace::Credential);
    }
    writeFile(credentials.path() / CredentialName, "\r\n");
    EXPECT_THROW(dataFileKey(home.path(), settings), KeySourceError);
}

// A home the window cannot lock is explained in Chinese by its cause, with what to do; the system's
// English reason is left to a details part.
TEST(HomeLockAdvice, NamesTheCauseAndWhatToDo) {
    const std::filesystem::path home = "/media/shop";
    const std::pair<int, const char*> cases[] = {
        {EROFS, "只读的磁盘"},
        {EACCES, "没有在其中写入的权限"},
        {EPERM, "没有在其中写入的权限"},
        {ENOSPC, "磁盘已满"},
        {EDQUOT, "磁盘已满"},
        {0, "锁文件 vendrel.lock 不能使用"},
    };
    for (const auto& [error, cause] : cases) {
        const std::string advice = vendrel::store::HomeLock::unavailableAdvice(error, home);
        EXPECT_EQ(advice.rfind("无法在数据文件夹 /media/shop 中工作：", 0), 0u) << advice;
        EXPECT_NE(advice.find(cause), std::string::npos) << advice;
        EXPECT_EQ(advice.find("不予执行"), std::string::npos) << advice;
    }
}
