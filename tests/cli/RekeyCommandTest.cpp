// vendrel-cli rekey: a new key from standard input, the data file re-encrypted, one settings line.
#include "TempDir.h"

#include "Cli.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/HomeLock.h"
#include "store/Rekey.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

using namespace vendrel;
using test::readFile;
using test::TempDir;
using test::writeFile;

namespace {

struct Result {
    int status;
    std::string out;
    std::string err;
};

// Each expected settings file is this text plus what rekey appends, which shows rekey keeps the
// earlier lines as they were.
const std::string kConfig = "; the test server's pace\n[Market]\nPaceScale=0\n";

} // namespace

class RekeyCommand : public testing::Test {
protected:
    void SetUp() override {
        writeFile(config(), kConfig);
        ASSERT_EQ(run({"init"}).status, 0);
        // Every test starts from an initialised home holding the account "shop", opened with the
        // initial key.
        ASSERT_EQ(run({"account", "add", "shop"}, "pw\n").status, 0);
    }

    // delivered: the folder of the empty data file a first start copies in (empty: none).
    Result run(std::vector<std::string> args, const std::string& input = "",
               const std::filesystem::path& delivered = {}) {
        // --home goes first so every command targets this test's temp folder.
        args.insert(args.begin(), {"--home", m_home.path().string()});
        std::istringstream in(input);
        std::ostringstream out, err;
        const int status = cli::runCli(args, in, out, err, store::SystemClock::instance(), delivered);
        return {status, out.str(), err.str()};
    }
    std::filesystem::path dataFile() const { return m_home.path() / "vdData.mdb"; }
    std::filesystem::path config() const { return m_home.path() / "vendrel_Config.ini"; }
    bool opensWith(const std::string& key) const {
        try {
            // True only when the key opens the file and the account added in SetUp is found; a
            // DbError from a wrong key gives false.
            return store::Accounts(*store::Database::open(dataFile(), key)).find("shop").has_value();
        } catch (const store::DbError&) {
            return false;
        }
    }

    TempDir m_home;
};

TEST_F(RekeyCommand, TheNewKeyFromStandardInputOpensTheFileFromThenOn) {
    const Result r = run({"rekey"}, "my own key\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("re-encrypted " + dataFile().string()), std::string::npos) << r.out;
    EXPECT_TRUE(opensWith("my own key"));
    EXPECT_FALSE(opensWith("mirrowfenbak"));
    // Rekey appends a [Config] section with the new key after a blank line.
    EXPECT_EQ(readFile(config()), kConfig + "\n[Config]\nDatabasePassword=my own key\n");

    // Every command now opens the file with the stored key.
    const Result list = run({"account", "list"});
    EXPECT_EQ(list.status, 0) << list.err;
    EXPECT_NE(list.out.find("shop"), std::string::npos) << list.out;

    // And it can be changed again, with a CR LF line from Windows.
    ASSERT_EQ(run({"rekey"}, "second\r\n").status, 0);
    EXPECT_TRUE(opensWith("second"));
    // The second rekey replaces the stored key line instead of adding another section, and the CR
    // before the LF is not kept in the key.
    EXPECT_EQ(readFile(config()), kConfig + "\n[Config]\nDatabasePassword=second\n");
    // After success, neither the backup nor the new file is left beside the data file.
    for (const char* left : {"vdData.mdb.bak", "vdData.mdb.rekey"})
        EXPECT_FALSE(std::filesystem::exists(m_home.path() / left)) << left;
}

struct Refusal {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    int status;
    std::string message;
};

// Deriving from the fixture gives every case the same initialised home from SetUp.
class RekeyRefusal : public RekeyCommand, public testing::WithParamInterface<Refusal> {};

TEST_P(RekeyRefusal, ChangesNothing) {
    const auto& c = GetParam();
    const std::string before = readFile(dataFile());
    const Result r = run(c.args, c.input);
    EXPECT_EQ(r.status, c.status);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // A refusal must leave the data file's bytes, the settings file and the old key all unchanged.
    EXPECT_EQ(readFile(dataFile()), before);
    EXPECT_EQ(readFile(config()), kConfig);
    EXPECT_TRUE(opensWith("mirrowfenbak"));
}

// The name generator uses each case's `what` as its suffix, e.g.
// Cases/RekeyRefusal.ChangesNothing/no_input; a stray argument gives status 2, bad input gives
// status 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, RekeyRefusal,
    testing::Values(
        // A key on the command line would be seen by every user of the machine.
        Refusal{"key_as_argument", {"rekey", "secret"}, "", 2, "rekey takes no arguments"},
        Refusal{"no_input", {"rekey"}, "", 1, "the new key is empty"},
        Refusal{"leading_blank", {"rekey"}, " key\n", 1, "begins or ends with a blank"},
        Refusal{"control_character", {"rekey"}, "a\tb\n", 1, "control character"},
        Refusal{"key_in_use", {"rekey"}, "mirrowfenbak\n", 1, "the key in use"}),
    [](const testing::TestParamInfo<Refusal>& caseInfo) { return std::string(caseInfo.param.what); });

TEST_F(RekeyCommand, AFileThatWillNotOpenIsReportedAsEverywhere) {
    // The stored key is wrong, so the file cannot be opened with it.
    writeFile(config(), kConfig + "[Config]\nDatabasePassword=wrong\n");
    const std::string before = readFile(dataFile());
    const Result r = run({"rekey"}, "new\n");
    EXPECT_EQ(r.status, 1);
    // Rekey reports the file that will not open with the same message as other commands, and
    // writes nothing.
    EXPECT_EQ(r.err.rfind("找不到数据文件： \"" + dataFile().string() + "\" ", 0), 0u) << r.err;
    EXPECT_EQ(readFile(dataFile()), before);
    EXPECT_EQ(readFile(config()), kConfig + "[Config]\nDatabasePassword=wrong\n");
}

TEST_F(RekeyCommand, AnotherProgramOnTheHomeStopsIt) {
    // This process stands for a `run` working the home: the file must not be swapped under it.
    const store::HomeLock other(m_home.path());
    // The lock is held by this process, so the rekey that runs below sees the home as taken.
    ASSERT_EQ(other.state(), store::HomeLock::State::Held);
    const std::string before = readFile(dataFile());
    const Result r = run({"rekey"}, "my own key\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("另一个 Vendrel 程序已打开此数据文件夹"), std::string::npos) << r.err;
    EXPECT_EQ(readFile(dataFile()), before);
    EXPECT_EQ(readFile(config()), kConfig);
}

TEST_F(RekeyCommand, CutBetweenItsRenamesTheNextCommandFinishesIt) {
    // The home then holds no vdData.mdb: only the old file and the new one beside it.
    const std::filesystem::path delivered = m_home.path() / "share";
    // A delivered empty file under the home lets the next command make a first start, if it
    // mistook the state for one.
    ASSERT_TRUE(store::initDataFile(delivered, "mirrowfenbak"));
    // EXPECT_EXIT runs the block in a child process, so the environment variable is set there
    // only, and the child is expected to end with code 86.
    EXPECT_EXIT(
        {
            ::setenv("VENDREL_TEST_REKEY_EXIT_AFTER", "3", 1);
            run({"rekey"}, "my own key\n", delivered);
            std::exit(0);
        },
        testing::ExitedWithCode(86), "");
    // The interrupted rekey left the home without vdData.mdb.
    ASSERT_FALSE(std::filesystem::exists(dataFile()));

    const Result list = run({"account", "list"}, "", delivered);
    EXPECT_EQ(list.status, 0) << list.err;
    // Finding "shop" shows the old data was kept; a first-start copy of the empty delivered file
    // would not hold it.
    EXPECT_NE(list.out.find("shop"), std::string::npos) << "taken for a first start: " << list.out;
    EXPECT_EQ(list.err.find("first start"), std::string::npos) << list.err;
    EXPECT_NE(list.err.find("已完成更换"), std::string::npos) << list.err;
    EXPECT_TRUE(opensWith("my own key"));
    EXPECT_EQ(readFile(config()), kConfig + "\n[Config]\nDatabasePassword=my own key\n");
    // Once finished, the home holds no files left over from the rekey.
    EXPECT_FALSE(store::hasRekeyLeftovers(m_home.path()));
}
