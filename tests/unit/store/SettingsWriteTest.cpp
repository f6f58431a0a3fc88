/*
 * Checks that Settings::set rewrites only the key it is given and keeps the rest of the file byte
 * for byte. The parameterised suite sets up each case's starting file, writes one value, compares
 * the whole file with the expected bytes and then reads the value back through a new Settings. Two
 * more tests check that a value containing CR or LF is refused without any change, that permission
 * bits survive a write, and that a directory in the file's place makes set fail.
 */
#include "TempDir.h"

#include "store/Settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <optional>

using namespace vendrel::store;
using vendrel::test::readFile;
using vendrel::test::TempDir;
using vendrel::test::writeFile;
namespace fs = std::filesystem;

// One write case; what also becomes the test's name, so after the renaming below it must stay
// distinct from every other case's name.
struct WriteCase {
    const char* what;
    std::optional<std::string> before; // nullopt: no file
    Setting setting;
    std::string value;
    // The whole expected file after the write, compared exactly: line ends, a final ctrl-z, a byte
    // order mark and UTF-16 all count.
    std::string after;
};

class SettingsWrite : public testing::TestWithParam<WriteCase> {};

// A user's own lines (comments, hosts of a test server, keys of a newer release) must survive the
// program writing one key.
TEST_P(SettingsWrite, ChangesOnlyTheKeyWritten) {
    const auto& c = GetParam();
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    // With no before text, no file exists, so set must create it, as the "no file" case expects.
    if (c.before)
        writeFile(file, *c.before);
    Settings settings(file);
    ASSERT_TRUE(settings.set(c.setting, c.value));
    EXPECT_EQ(readFile(file), c.after);
    // A fresh Settings on the same path shows the value reached the disk and reads back, not just
    // that the first object holds it.
    EXPECT_EQ(Settings(file).text(c.setting), c.value);
}

// The UTF-16 texts contain NUL bytes, so they are built with explicit lengths (10 and 50); a plain
// literal would stop at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWrite,
    testing::Values(
        WriteCase{"no file", std::nullopt, Setting::AutoRun, "0", "[Config]\nAutoRun=0\n"},
        WriteCase{"key replaced, the rest kept",
                  "; the test server's pace\n[Market]\nPaceScale=0\nFuture=x\n"
                  "[Config]\nAutoRun=1\nDatabasePassword=old\n",
                  Setting::DatabasePassword, "new",
                  "; the test server's pace\n[Market]\nPaceScale=0\nFuture=x\n"
                  "[Config]\nAutoRun=1\nDatabasePassword=new\n"},
        WriteCase{"blanks around the key", "[Config]\n  AutoRun = 1\nDatabasePassword=k\n", Setting::AutoRun,
                  "0", "[Config]\nAutoRun=0\nDatabasePassword=k\n"},
        WriteCase{"key added at the end of its section",
                  "[Config]\nDatabasePassword=k\n\n[Market]\nPaceScale=0\n", Setting::AutoRun, "0",
                  "[Config]\nDatabasePassword=k\nAutoRun=0\n\n[Market]\nPaceScale=0\n"},
        WriteCase{"section added", "[Market]\nPaceScale=0\n", Setting::AutoRun, "0",
                  "[Market]\nPaceScale=0\n\n[Config]\nAutoRun=0\n"},
        WriteCase{"CR LF line ends kept", "[Config]\r\nAutoRun=1\r\n[Market]\r\nPaceScale=0\r\n",
                  Setting::DatabasePassword, "new",
                  "[Config]\r\nAutoRun=1\r\nDatabasePassword=new\r\n[Market]\r\nPaceScale=0\r\n"},
        WriteCase{"last line without its line end", "[Config]\nAutoRun=1", Setting::DatabasePassword, "x",
                  "[Config]\nAutoRun=1\nDatabasePassword=x\n"},
        WriteCase{"last line cut after its CR", "[Config]\r\nAutoRun=1\r", Setting::DatabasePassword, "x",
                  "[Config]\r\nAutoRun=1\r\nDatabasePassword=x\r\n"},
        WriteCase{"section added after a line cut after its CR", "[Market]\r\nPaceScale=0\r",
                  Setting::AutoRun, "0", "[Market]\r\nPaceScale=0\r\n\r\n[Config]\r\nAutoRun=0\r\n"},
        WriteCase{"same key in another section untouched", "[Market]\nAutoRun=5\n[Config]\nAutoRun=1\n",
                  Setting::AutoRun, "0", "[Market]\nAutoRun=5\n[Config]\nAutoRun=0\n"},
        WriteCase{"a commented key is not the key", "[Config]\n;AutoRun=1\n", Setting::AutoRun, "0",
                  "[Config]\n;AutoRun=1\nAutoRun=0\n"},
        WriteCase{"names in another letter case", "[config]\nautorun=1\n", Setting::AutoRun, "0",
                  "[config]\nAutoRun=0\n"},
        WriteCase{"a key given twice: the first is the one that counts", "[Config]\nAutoRun=1\nAutoRun=5\n",
                  Setting::AutoRun, "0", "[Config]\nAutoRun=0\nAutoRun=5\n"},
        WriteCase{"a final ctrl-z stays final", "[Config]\r\nAutoRun=1\r\n\x1a", Setting::DatabasePassword,
                  "k", "[Config]\r\nAutoRun=1\r\nDatabasePassword=k\r\n\x1a"},
        WriteCase{"utf-16 stays utf-16", std::string("\xFF\xFE[\0C\0]\0\n\0", 10), Setting::AutoRun, "0",
                  std::string("\xFF\xFE[\0C\0]\0\n\0\n\0[\0C\0o\0n\0f\0i\0g\0]\0\n\0A\0u\0t\0o\0R\0u\0n\0=\0"
                              "0\0\n\0",
                              50)},
        // As a Windows editor saves UTF-8: the mark stays, and the first section is still found.
        WriteCase{"a byte order mark before the first section", "\xEF\xBB\xBF[Config]\nAutoRun=1\n",
                  Setting::AutoRun, "0", "\xEF\xBB\xBF[Config]\nAutoRun=0\n"}),
    [](const testing::TestParamInfo<WriteCase>& caseInfo) {
        std::string name;
        // Each byte that is not a letter or digit becomes '_', so "no file" gives no_file. The
        // cast to unsigned char keeps isalnum defined for bytes above 127.
        for (const char ch : std::string(caseInfo.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });

TEST(SettingsWriteFile, KeepsTheModeAndRefusesALineBreak) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    const std::string before = "[Config]\nDatabasePassword=secret\n";
    writeFile(file, before);
    // Only owner read and write are set, so the later check can tell whether set kept these bits.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write);
    Settings settings(file);

    // Each value carries a line break that would add lines of its own, here a new section and key.
    // set must return false for it.
    EXPECT_FALSE(settings.set(Setting::DatabasePassword, "a\n[Market]\nLOGIN_HOST=evil"));
    EXPECT_FALSE(settings.set(Setting::DatabasePassword, "a\rb"));
    // After both refusals, the file and the value held in memory are unchanged.
    EXPECT_EQ(readFile(file), before);
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "secret");

    ASSERT_TRUE(settings.set(Setting::DatabasePassword, "other"));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    // After a successful write, no file of this name is left beside the settings file.
    EXPECT_FALSE(fs::exists(home.path() / "vendrel_Config.ini.new"));
}

TEST(SettingsWriteFile, SomethingElseInThePlaceOfTheFileIsNotWritten) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    // A directory, with an entry inside it, takes the settings file's path.
    fs::create_directories(file / "in-the-way");
    Settings settings(file);
    // set fails, and the directory and its entry are still there afterwards.
    EXPECT_FALSE(settings.set(Setting::AutoRun, "0"));
    EXPECT_TRUE(fs::is_directory(file / "in-the-way"));
}
