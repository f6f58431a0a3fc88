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
const std::string kConfig = "; the test server's pace\n[Market]\nPaceScale=0\n\n[Config]\nAutoRun=0\n";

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

// A change of key cut short after each of its seven steps (the process ends there, as a kill would
// end it); whatever the step, the next start's recovery leaves the file opening with the key the
// settings file names, holding its rows, and nothing else behind.
struct CutAfter {
    int step;
    bool newKey; // whether the change went through
    // Cut while the journal was written, between its sync and its rename (after step 1): the half
    // made journal holds the new key.
    bool inJournalRename = false;
};

class RekeyCut : public Rekey, public testing::WithParamInterface<CutAfter> {};

TEST_P(RekeyCut, TheNextStartOpensTheFileWithTheConfiguredKey) {
    const CutAfter cut = GetParam();
    writeFile(config(), kConfig);
    EXPECT_EXIT(
        {
            ::setenv("VENDREL_TEST_REKEY_EXIT_AFTER", std::to_string(cut.step).c_str(), 1);
            Settings settings(config());
            rekeyDataFile(file(), settings, "new-key");
            std::exit(0); // not reached when the switch works
        },
        testing::ExitedWithCode(86), "");
    const fs::path partialJournal = m_home.path() / (std::string(RekeyJournalName) + ".new");
    if (cut.inJournalRename)
        writeFile(partialJournal, "file=vdData.mdb\nnew=vdData.mdb.rekey\nold=vdData.mdb.bak\nkey=new-key\n");

    // Cut before its last step, the change is never taken for done.
    EXPECT_TRUE(hasRekeyLeftovers(m_home.path()) || cut.step >= 6) << cut.step;
    const std::string note = recoverRekey(m_home.path());
    EXPECT_FALSE(note.empty() && cut.step < 6) << cut.step;
    const std::string key = Settings(config()).text(Setting::DatabasePassword);
    EXPECT_EQ(key, cut.newKey ? "new-key" : kDefaultKey);
    EXPECT_TRUE(opensWith(key));
    EXPECT_EQ(readFile(config()), cut.newKey ? kConfig + "DatabasePassword=new-key\n" : kConfig);
    EXPECT_FALSE(hasRekeyLeftovers(m_home.path()));
    expectNoLeftovers();
    // No file of the home is left holding the key that was never applied.
    EXPECT_FALSE(fs::exists(partialJournal));
    if (!cut.newKey) {
        for (const auto& entry : fs::directory_iterator(m_home.path())) {
            EXPECT_EQ(readFile(entry.path()).find("new-key"), std::string::npos) << entry.path();
        }
    }
    EXPECT_TRUE(recoverRekey(m_home.path()).empty()) << "a second recovery finds nothing to do";
}

INSTANTIATE_TEST_SUITE_P(Steps, RekeyCut,
                         testing::Values(CutAfter{1, false}, CutAfter{1, false, true}, CutAfter{2, true},
                                         CutAfter{3, true}, CutAfter{4, true}, CutAfter{5, true},
                                         CutAfter{6, true}, CutAfter{7, true}),
                         [](const testing::TestParamInfo<CutAfter>& param_info) {
                             return "step" + std::to_string(param_info.param.step) +
                                    (param_info.param.inJournalRename ? "_in_journal_rename" : "");
                         });

TEST_F(Rekey, ACutChangeWhoseKeyCannotBeWrittenGoesBack) {
    writeFile(config(), kConfig);
    EXPECT_EXIT(
        {
            ::setenv("VENDREL_TEST_REKEY_EXIT_AFTER", "4", 1);
            Settings settings(config());
            rekeyDataFile(file(), settings, "new-key");
            std::exit(0);
        },
        testing::ExitedWithCode(86), "");
    // The settings file became a folder: the new key has nowhere to go.
    fs::remove(config());
    fs::create_directories(config() / "in-the-way");
    EXPECT_THROW(recoverRekey(m_home.path()), RekeyError);
    EXPECT_TRUE(opensWith(kDefaultKey));
    EXPECT_FALSE(hasRekeyLeftovers(m_home.path()));
}

// Cut after the new key was written, the change is never undone, also when the settings file can
// no longer be written: the data file already opens with the key the settings name.
TEST_F(Rekey, ACutChangeWhoseKeyIsWrittenIsNeverUndone) {
    writeFile(config(), kConfig);
    EXPECT_EXIT(
        {
            ::setenv("VENDREL_TEST_REKEY_EXIT_AFTER", "5", 1);
            Settings settings(config());
            rekeyDataFile(file(), settings, "new-key");
            std::exit(0);
        },
        testing::ExitedWithCode(86), "");
    // A folder where the settings file's next version would go: nothing more can be written to it.
    fs::create_directories(config().string() + ".new");
    EXPECT_NO_THROW(recoverRekey(m_home.path()));
    EXPECT_EQ(Settings(config()).text(Setting::DatabasePassword), "new-key");
    EXPECT_TRUE(opensWith("new-key"));
    EXPECT_FALSE(hasRekeyLeftovers(m_home.path()));
    expectNoLeftovers();
}

TEST_F(Rekey, AChangeCutShortByAnOlderProgramIsUndone) {
    // Older programs kept no journal: their leftovers are the old file (configured key) and the
    // copy under a key no file names.
    writeFile(config(), kConfig);
    copyWithKey(file(), kDefaultKey, file().string() + ".rekey", "lost-key");
    struct Leftovers {
        const char* what;
        bool fileIsNew; // the copy already took the file's name
    };
    for (const Leftovers& c : {Leftovers{"between the renames", false}, Leftovers{"before the key", true}}) {
        SCOPED_TRACE(c.what);
        TempDir other;
        const fs::path otherFile = other.path() / "vdData.mdb";
        fs::copy_file(config(), other.path() / Settings::FileName);
        fs::copy_file(file(), otherFile.string() + ".bak");
        fs::copy_file(file().string() + ".rekey",
                      c.fileIsNew ? otherFile : fs::path(otherFile.string() + ".rekey"));
        EXPECT_TRUE(hasRekeyLeftovers(other.path()));

        EXPECT_FALSE(recoverRekey(other.path()).empty());
        auto db = Database::open(otherFile, kDefaultKey);
        EXPECT_TRUE(Accounts(*db).find("shop").has_value());
        EXPECT_FALSE(hasRekeyLeftovers(other.path()));
    }
}
