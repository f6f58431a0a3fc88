#include "TempDir.h"

#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

using namespace vendrel::store;
using vendrel::test::readFile;
using vendrel::test::TempDir;
using vendrel::test::writeFile;
namespace fs = std::filesystem;

namespace {

const std::string kDefaultKey = "mirrowfenbak";
const std::string kConfig =
    "; the test server\n[Market]\nLOGIN_HOST=127.0.0.1:18080\n\n[Config]\nAutoRun=0\n";

} // namespace

class Rekey : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(initDataFile(m_home.path(), kDefaultKey));
        auto db = Database::open(file(), kDefaultKey);
        ASSERT_EQ(Accounts(*db).add("shop", "pw", DateTime::fromDays(45000.5)), AddOutcome::Added);
        fs::permissions(file(), fs::perms::owner_read | fs::perms::owner_write);
    }

    fs::path file() const { return m_home.path() / "vdData.mdb"; }
    fs::path config() const { return m_home.path() / Settings::FileName; }

    bool opensWith(const std::string& key) const {
        try {
            auto db = Database::open(file(), key);
            return Accounts(*db).find("shop").has_value();
        } catch (const DbError&) {
            return false;
        }
    }

    void expectNoLeftovers() const {
        for (const char* suffix : {".bak", ".rekey", ".rekey-wal", ".bak-wal"})
            EXPECT_FALSE(fs::exists(file().string() + suffix)) << suffix;
    }

    TempDir m_home;
};

TEST_F(Rekey, ReencryptsKeepsTheRowsAndWritesOnlyTheKeyLine) {
    writeFile(config(), kConfig);
    Settings settings(config());
    rekeyDataFile(file(), settings, "n3w key & #%");

    EXPECT_TRUE(opensWith("n3w key & #%"));
    EXPECT_FALSE(opensWith(kDefaultKey));
    EXPECT_EQ(readFile(config()), kConfig + "DatabasePassword=n3w key & #%\n");
    EXPECT_EQ(Settings(config()).text(Setting::DatabasePassword), "n3w key & #%");
    EXPECT_EQ(fs::status(file()).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(fs::status(config()).permissions(), fs::perms::owner_read | fs::perms::owner_write)
        << "the key is the owner's alone";
    expectNoLeftovers();

    // And again, from a key that is not the default.
    rekeyDataFile(file(), settings, "third");
    EXPECT_TRUE(opensWith("third"));
    EXPECT_EQ(readFile(config()), kConfig + "DatabasePassword=third\n");
}

TEST_F(Rekey, AKeyTheConfigurationCannotHoldChangesNothing) {
    writeFile(config(), kConfig);
    const std::string before = readFile(file());
    for (const std::string& key :
         std::vector<std::string>{"", " lead", "trail ", "tab\there", "del\x7f", "line\nbreak"}) {
        Settings settings(config());
        EXPECT_FALSE(keyProblem(key).empty()) << key;
        EXPECT_THROW(rekeyDataFile(file(), settings, key), RekeyError) << key;
        EXPECT_EQ(readFile(file()), before) << key;
        EXPECT_EQ(readFile(config()), kConfig) << key;
    }
    EXPECT_TRUE(keyProblem("any key, 中文 too").empty());
    expectNoLeftovers();
}

TEST_F(Rekey, WhenTheKeyCannotBeWrittenTheOldFileComesBack) {
    // A folder where the configuration file should be: the key line cannot be written (root may
    // write anywhere, so no permission bits are used).
    fs::create_directories(config() / "in-the-way");
    Settings settings(config());
    EXPECT_THROW(rekeyDataFile(file(), settings, "new-key"), RekeyError);
    EXPECT_TRUE(opensWith(kDefaultKey));
    EXPECT_FALSE(opensWith("new-key"));
    expectNoLeftovers();
}

TEST_F(Rekey, AFileTheConfiguredKeyDoesNotOpenIsLeftAlone) {
    writeFile(config(), "[Config]\nDatabasePassword=wrong\n");
    Settings settings(config());
    const std::string before = readFile(file());
    EXPECT_THROW(rekeyDataFile(file(), settings, "new-key"), DbError);
    EXPECT_EQ(readFile(file()), before);
    EXPECT_EQ(readFile(config()), "[Config]\nDatabasePassword=wrong\n");
    expectNoLeftovers();
}
