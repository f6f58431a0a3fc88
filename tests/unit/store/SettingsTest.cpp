/*
 * Tests Settings, which reads the ini file at the path it is given and falls back to a default for
 * each Setting that is absent, blank or malformed, collecting a warning for each value it gives
 * up. A file that does not read as text or as an ini file, or that names only some of the eight
 * [Market] host roles, is refused as a whole through fileError, with its line and reason. Each
 * test writes a file into a TempDir, builds a Settings over it and checks text, integer, number,
 * isSet, warnings and fileError. set() is also covered: it writes a value back into the file in
 * that file's own encoding.
 */
#include "TempDir.h"

#include "store/Settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <vector>

using namespace vendrel::store;
using vendrel::test::readFile;
using vendrel::test::TempDir;
using vendrel::test::writeFile;

namespace {

// The host roles after LOGIN_HOST, each line ended by eol: a home names all eight or none.
std::string otherRoles(const std::string& eol = "\n") {
    std::string lines;
    for (const char* role :
         {"MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST", "TRADE_HOST", "RATE_HOST"})
        lines += std::string(role) + "=127.0.0.1:2" + eol;
    return lines;
}

// The warning of a host role whose value is neither form ("KEY=value").
std::string roleWarning(const std::string& keyAndValue) {
    // Builds the whole message, so the cases compare warnings exactly, with the key and value as
    // written in the file.
    return "vendrel_Config.ini 中 [Market] " + keyAndValue +
           " 既不是 主机[:端口]，也不是 https://主机[:端口]，这个主机角色上的请求都会失败。";
}

} // namespace

TEST(Settings, MissingFileMeansEveryDefault) {
    TempDir home;
    Settings settings(home.path() / Settings::FileName);
    // With no file, each setting reads its default and isSet stays false, which tells a default
    // apart from a value written in the file.
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "mirrowfenbak");
    EXPECT_EQ(settings.integer(Setting::AutoRun), 1);
    EXPECT_EQ(settings.integer(Setting::TimeoutMs), 40000);
    EXPECT_EQ(settings.number(Setting::PaceScale), 1.0);
    EXPECT_EQ(settings.text(Setting::LoginHost), "login.taobao.com");
    EXPECT_FALSE(settings.isSet(Setting::DatabasePassword));
}

struct ValueCase {
    const char* ini;
    Setting id;
    double expected;
};

class SettingsValue : public testing::TestWithParam<ValueCase> {};

TEST_P(SettingsValue, MalformedValuesReadAsTheirDefault) {
    TempDir home;
    writeFile(home.path() / Settings::FileName, GetParam().ini);
    Settings settings(home.path() / Settings::FileName);
    EXPECT_EQ(settings.number(GetParam().id), GetParam().expected) << GetParam().ini;
}

// TimeoutMs and RequestDeadlineMs must be integers from 1 to 86400000, and PaceScale a finite
// number from 0 to 100 inclusive. Anything else reads as the default, including 12x, 0, inf, nan,
// 1e13, 100.5 and -0.5, while spaces around a number are dropped, so " 5000 " gives 5000.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsValue,
    testing::Values(ValueCase{"[Config]\nAutoRun=abc\n", Setting::AutoRun, 1},
                    ValueCase{"[Config]\nAutoRun=0\n", Setting::AutoRun, 0},
                    ValueCase{"[Config]\nAutoRun=\n", Setting::AutoRun, 1},
                    ValueCase{"[Market]\nTimeoutMs=12x\n", Setting::TimeoutMs, 40000},
                    ValueCase{"[Market]\nTimeoutMs= 5000 \n", Setting::TimeoutMs, 5000},
                    ValueCase{"", Setting::RequestDeadlineMs, 180000},
                    ValueCase{"[Market]\nRequestDeadlineMs=9000\n", Setting::RequestDeadlineMs, 9000},
                    ValueCase{"[Market]\nPaceScale=fast\n", Setting::PaceScale, 1},
                    ValueCase{"[Market]\nPaceScale=0\n", Setting::PaceScale, 0},
                    ValueCase{"[Market]\nPaceScale=0.25\n", Setting::PaceScale, 0.25},
                    ValueCase{"[Market]\nPaceScale=100\n", Setting::PaceScale, 100},
                    ValueCase{"[Market]\nPaceScale=inf\n", Setting::PaceScale, 1},
                    ValueCase{"[Market]\nPaceScale=nan\n", Setting::PaceScale, 1},
                    ValueCase{"[Market]\nPaceScale=1e13\n", Setting::PaceScale, 1},
                    ValueCase{"[Market]\nPaceScale=100.5\n", Setting::PaceScale, 1},
                    ValueCase{"[Market]\nPaceScale=-0.5\n", Setting::PaceScale, 1},
                    ValueCase{"[Market]\nTimeoutMs=0\n", Setting::TimeoutMs, 40000},
                    ValueCase{"[Market]\nTimeoutMs=86400001\n", Setting::TimeoutMs, 40000},
                    ValueCase{"[Market]\nTimeoutMs=86400000\n", Setting::TimeoutMs, 86400000},
                    ValueCase{"[Market]\nRequestDeadlineMs=-5\n", Setting::RequestDeadlineMs, 180000}));

struct WarningCase {
    std::string ini;
    std::vector<std::string> expected;
};

class SettingsWarning : public testing::TestWithParam<WarningCase> {};

// The value given up for its default is named in the run log, so that a typo in the file is seen.
TEST_P(SettingsWarning, NamesEveryValueGivenUpForItsDefault) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    writeFile(file, GetParam().ini);
    // Compared as a whole vector, so both the count and the order of the warnings matter.
    EXPECT_EQ(Settings(file).warnings(), GetParam().expected) << GetParam().ini;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWarning,
    testing::Values(
        WarningCase{"[Config]\nAutoRun=yes\n",
                    {"vendrel_Config.ini 中 [Config] AutoRun=yes 不是 整数，已按默认值 1 执行。"}},
        WarningCase{
            "[Market]\nTimeoutMs=12x\nRequestDeadlineMs=0\n",
            {"vendrel_Config.ini 中 [Market] TimeoutMs=12x 不是 1 到 86400000 之间的整数，已按默认值 "
             "40000 执行。",
             "vendrel_Config.ini 中 [Market] RequestDeadlineMs=0 不是 1 到 86400000 之间的整数，已按默认值 "
             "180000 执行。"}},
        // Blank counts as absent; values of their kind and keys without a kind are not judged.
        WarningCase{"[Config]\nAutoRun=\nDatabasePassword=12x\n[Market]\nTimeoutMs=2500\nLOGIN_HOST=x\n" +
                        otherRoles(),
                    {}},
        // A host role is host[:port] or https://host[:port]; any other value is named, by its role.
        WarningCase{"[Market]\nLOGIN_HOST=https://login.example\nMEMBER_HOST=HTTPS://member.example:8443\n"
                    "HOME_HOST=http://i.example\nSELL_HOST=sell.example/\nSTOCK_HOST=sell.example:0\n"
                    "MY_HOST=https://\nTRADE_HOST=trade.example:443\nRATE_HOST=rate .example\n",
                    {roleWarning("HOME_HOST=http://i.example"), roleWarning("SELL_HOST=sell.example/"),
                     roleWarning("STOCK_HOST=sell.example:0"), roleWarning("MY_HOST=https://"),
                     roleWarning("RATE_HOST=rate .example")}},
        // The private CA is looked for beside the settings file unless its path is absolute.
        WarningCase{"[Market]\nCaFile=missing-ca.pem\n",
                    {"vendrel_Config.ini 中 [Market] CaFile=missing-ca.pem 指向的文件不存在，https "
                     "主机上的请求都会失败。"}},
        WarningCase{std::string("[Market]\nCaFile=") + Settings::FileName + "\n", {}}));

// 1e13 gets the message with the 0 to 100 range, and fast gets exactly one warning; 0, 2.5 and an
// unrelated AutoRun=0 give none.
TEST(Settings, WarnsOfAPaceOutsideItsRangeOnly) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    writeFile(file, "[Market]\nPaceScale=1e13\n");
    EXPECT_EQ(
        Settings(file).warnings(),
        std::vector<std::string>{
            "vendrel_Config.ini 中 [Market] PaceScale=1e13 不是 0 到 100 之间的数，已按默认值 1 执行。"});
    writeFile(file, "[Market]\nPaceScale=fast\n");
    EXPECT_EQ(Settings(file).warnings().size(), 1u);
    for (const char* fine :
         {"[Market]\nPaceScale=0\n", "[Market]\nPaceScale=2.5\n", "[Config]\nAutoRun=0\n"}) {
        writeFile(file, fine);
        EXPECT_TRUE(Settings(file).warnings().empty()) << fine;
    }
}

TEST(Settings, KeyAndHostComeFromTheirSections) {
    TempDir home;
    writeFile(home.path() / Settings::FileName,
              "[Config]\nDatabasePassword=another\n[Market]\nLOGIN_HOST=127.0.0.1:18080\n" + otherRoles() +
                  "[Other]\nDatabasePassword=ignored\n");
    Settings settings(home.path() / Settings::FileName);
    ASSERT_FALSE(settings.fileError()) << settings.fileErrorMessage();
    // [Other] also has a DatabasePassword, but only the one under [Config] is used.
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "another");
    EXPECT_EQ(settings.text(Setting::LoginHost), "127.0.0.1:18080");
    // SellHost comes from otherRoles, which the file needs before it is accepted at all.
    EXPECT_EQ(settings.text(Setting::SellHost), "127.0.0.1:2");
}

// The marketplace's own hosts are used only when the home names no host role; the other keys of
// [Market] are no roles.
TEST(Settings, AMarketSectionWithoutRolesKeepsTheMarketplaceHosts) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    // [Market] here holds only keys that are not roles, so the all-or-none rule is met by none,
    // and every role keeps the marketplace's own host.
    writeFile(file, "[Market]\nPaceScale=0\nTimeoutMs=5000\nRequestDeadlineMs=9000\n"
                    "RecommendToken=dmVuZHJlbHNob3djYQ==1289446200000\n");
    Settings settings(file);
    ASSERT_FALSE(settings.fileError()) << settings.fileErrorMessage();
    EXPECT_EQ(settings.text(Setting::LoginHost), "login.taobao.com");
    EXPECT_EQ(settings.text(Setting::RateHost), "rate.taobao.com");
    EXPECT_EQ(settings.integer(Setting::TimeoutMs), 5000);
}

TEST(Settings, WrittenValuesSurviveANewReader) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    {
        Settings settings(file);
        ASSERT_TRUE(settings.set(Setting::AutoRun, "0"));
        ASSERT_TRUE(settings.set(Setting::TimeoutMs, "2500"));
    }
    Settings settings(file);
    EXPECT_EQ(settings.integer(Setting::AutoRun), 0);
    EXPECT_EQ(settings.integer(Setting::TimeoutMs), 2500);
    // A key never written still reads as its default after set has created the file.
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "mirrowfenbak");

    // set returns false when the folder does not exist, but this Settings still holds the value.
    Settings unwritable(home.path() / "missing-folder" / Settings::FileName);
    EXPECT_FALSE(unwritable.set(Setting::AutoRun, "0"));
    EXPECT_EQ(unwritable.integer(Setting::AutoRun), 0) << "kept in memory";
}

struct BrokenFileCase {
    const char* what;
    std::string ini;
    int line;
    const char* reason;
};

class SettingsBrokenFile : public testing::TestWithParam<BrokenFileCase> {};

// A file that does not read gives none of its values: reading on from a broken line would drop
// the keys after it (a test server's hosts) and send the program to the marketplace's own.
TEST_P(SettingsBrokenFile, NamesTheLineAndUsesNothingOfTheFile) {
    const auto& c = GetParam();
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    writeFile(file, c.ini);
    Settings settings(file);
    // fileError() carries the line, counted from 1, and the reason.
    ASSERT_TRUE(settings.fileError()) << c.what;
    EXPECT_EQ(settings.fileError()->line, c.line) << c.what;
    EXPECT_EQ(settings.fileError()->reason, c.reason) << c.what;
    EXPECT_EQ(settings.fileErrorMessage(), "配置文件 " + file.string() + " 第 " + std::to_string(c.line) +
                                               " 行有误：" + c.reason +
                                               "。程序不按此配置运行，请改正后再启动。");
    // Even a value before the broken line goes unused: the LOGIN_HOST lines in these files still
    // give the default.
    EXPECT_EQ(settings.text(Setting::LoginHost), "login.taobao.com") << c.what;
    EXPECT_FALSE(settings.isSet(Setting::LoginHost)) << c.what;
}

// A control byte such as Ctrl-Z, ESC or DEL anywhere but at the very end breaks the file, as does
// UTF-16 cut inside a character or of odd length. Syntax faults are a line with no = sign, a
// section header that is unclosed, empty or followed by text, a repeated section, a key before any
// section, and a key left empty. Roles named only in part are reported at the [Market] line. A key
// that resembles a role but differs by a letter, a dash, or an invisible or non-ASCII character is
// reported with such characters written as <U+...>.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsBrokenFile,
    testing::Values(
        BrokenFileCase{"ctrl-z inside the file", "[Market]\nLOGIN_HOST=127.0.0.1:1\n\x1a\nPaceScale=0\n", 3,
                       "含有控制字符(不是文本)"},
        BrokenFileCase{"utf-16 cut in a character", std::string("\xFF\xFE[\0M\0]\0\n\0=\0\0\xD8", 14), 2,
                       "不是有效的 UTF-16 文本"},
        BrokenFileCase{"utf-16 of an odd length", std::string("\xFF\xFE[\0M\0]\0\n\0x", 11), 2,
                       "不是有效的 UTF-16 文本"},
        BrokenFileCase{"binary junk",
                       std::string("[Market]\nLOGIN_HOST=127.0.0.1:1\n") +
                           std::string("\x7F"
                                       "ELF\x02\x01\x00=\x00\n",
                                       10),
                       3, "含有控制字符(不是文本)"},
        BrokenFileCase{"control byte inside a value", "[Market]\r\nLOGIN_HOST=127.0.0.1:1\x1b[0m\r\n", 2,
                       "含有控制字符(不是文本)"},
        // DEL is a control byte too, also when it is the only one of its line.
        BrokenFileCase{"DEL as the only control byte",
                       "[Market]\nTimeoutMs=100\nLOGIN_HOST=127.0.0.1:1\x7F\n", 3, "含有控制字符(不是文本)"},
        BrokenFileCase{"no equals sign", "[Market]\nLOGIN_HOST=127.0.0.1:1\n\nLOGIN_HOST 127.0.0.1:2\n", 4,
                       "既不是 [节名]，也不是 键=值"},
        BrokenFileCase{"not an ini file", "[[[ not an ini file\n", 1, "节名缺少 \"]\""},
        BrokenFileCase{"text after the section", "[Market] hosts\nLOGIN_HOST=127.0.0.1:1\n", 1,
                       "节名 \"]\" 之后还有文字"},
        BrokenFileCase{"empty section name", "[ ]\nLOGIN_HOST=127.0.0.1:1\n", 1, "节名为空"},
        BrokenFileCase{"section twice", "[Market]\nLOGIN_HOST=127.0.0.1:1\n[Config]\nAutoRun=0\n[Market]\n",
                       5, "节 [Market] 重复"},
        BrokenFileCase{"key outside a section", "LOGIN_HOST=127.0.0.1:1\n[Market]\n", 1,
                       "键 LOGIN_HOST 不在任何节内"},
        BrokenFileCase{"no key", "[Market]\n=127.0.0.1:1\n", 2, "\"=\" 之前没有键名"},
        // A file that reads, but would send the passwords to the marketplace's own hosts while the
        // owner meant a host of his own.
        BrokenFileCase{
            "some host roles and not the others",
            "; test server\n[Market]\nLOGIN_HOST=127.0.0.1:1\n"
            "PaceScale=0\nRATE_HOST=127.0.0.1:1\n",
            2,
            "节 [Market] 写了主机角色 LOGIN_HOST、RATE_HOST，却没有写 MEMBER_HOST、HOME_HOST、"
            "SELL_HOST、STOCK_HOST、MY_HOST、TRADE_HOST；八个主机角色要么都写，要么都不写(都不写时使用"
            "市场自己的主机)"},
        BrokenFileCase{
            "an invisible character before a role",
            "[Market]\n" + otherRoles() + "\xE2\x80\x8BLOGIN_HOST=127.0.0.1:1\n", 9,
            "键 <U+200B>LOGIN_HOST 像是主机角色 LOGIN_HOST，但写法不同(拼错，或含有看不见的或非 ASCII "
            "的字符)"},
        BrokenFileCase{
            "two letters swapped", "[Market]\nLOGIN_HOTS=127.0.0.1:1\n" + otherRoles(), 2,
            "键 LOGIN_HOTS 像是主机角色 LOGIN_HOST，但写法不同(拼错，或含有看不见的或非 ASCII 的字符)"},
        BrokenFileCase{
            "a Cyrillic letter and a dash", "[Market]\n" + otherRoles() + "L\xD0\x9EGIN-HOST=127.0.0.1:1\n",
            9,
            "键 L<U+041E>GIN-HOST 像是主机角色 LOGIN_HOST，但写法不同(拼错，或含有看不见的或非 ASCII "
            "的字符)"},
        BrokenFileCase{
            "fullwidth letters",
            "[Market]\nLOGIN_HOST=127.0.0.1:1\n" + otherRoles() +
                "\xEF\xBC\xB2"
                "ATE_HOST=127.0.0.1:3\n",
            10,
            "键 <U+FF32>ATE_HOST 像是主机角色 RATE_HOST，但写法不同(拼错，或含有看不见的或非 ASCII 的字符)"},
        BrokenFileCase{"roles under a misspelt section", "[Markte]\nLOGIN_HOST=127.0.0.1:1\n", 2,
                       "主机角色 LOGIN_HOST 只在节 [Market] 中起作用，不在节 [Markte] 中"}));

TEST(Settings, ReadsCommentsBlanksAndWindowsLineEnds) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    // Accepts a UTF-8 byte order mark, CRLF line ends, ; and # comment lines, and tabs or spaces
    // around the = sign; the value keeps everything after the first =, including = and ;.
    writeFile(file, "\xEF\xBB\xBF; written on Windows\r\n\r\n[Market]\r\n# test server\r\n"
                    "\tLOGIN_HOST =\t127.0.0.1:1 \r\n" +
                        otherRoles("\r\n") + "[Config]\r\nDatabasePassword=a=b;c\r\nAutoRun=\r\n");
    Settings settings(file);
    ASSERT_FALSE(settings.fileError()) << settings.fileErrorMessage();
    EXPECT_EQ(settings.text(Setting::LoginHost), "127.0.0.1:1");
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "a=b;c");
    // A blank AutoRun counts as set, yet reads as its default 1.
    EXPECT_TRUE(settings.isSet(Setting::AutoRun));
    EXPECT_EQ(settings.integer(Setting::AutoRun), 1);
}

TEST(Settings, AFileThatCannotBeReadIsAnErrorNotTheDefaults) {
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    std::filesystem::create_directory(file);
    Settings settings(file);
    ASSERT_TRUE(settings.fileError());
    EXPECT_EQ(settings.fileError()->line, 0);
    EXPECT_EQ(settings.fileErrorMessage(),
              "配置文件 " + file.string() + "有误：无法读取文件。程序不按此配置运行，请改正后再启动。");
}

// UTF-16 little end first, with its byte order mark, as Notepad saves "Unicode".
std::string utf16le(const std::string& ascii) {
    std::string out = "\xFF\xFE";
    for (const char ch : ascii) {
        out += ch;
        out += '\0';
    }
    return out;
}

// Text as Notepad saves it in "Unicode" (little end first) or "Unicode big endian", with the byte
// order mark.
std::string utf16(const std::u16string& text, bool littleEnd) {
    // Splits each unit into its high and low byte and writes them in the chosen order; a character
    // beyond the first 65536 is already two units in a u16string.
    std::string out = littleEnd ? "\xFF\xFE" : "\xFE\xFF";
    for (const char16_t unit : text) {
        const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
        out += littleEnd ? low : high;
        out += littleEnd ? high : low;
    }
    return out;
}

// Chinese text and a character beyond the first 65536 in a UTF-16 file of either byte order read
// as the same UTF-8, and a written value keeps the file UTF-16 of that order.
TEST(Settings, Utf16OfEitherByteOrderReadsAndIsWrittenBack) {
    // The key ends with a character stored as a surrogate pair, then ü; it must read back as UTF-8
    // of four bytes and two bytes.
    const std::u16string before = u"; 店铺 测试\r\n[Config]\r\nDatabasePassword=钥匙\U0001F511 ü\r\n";
    const std::u16string after = before + u"AutoRun=0\r\n";
    for (const bool littleEnd : {true, false}) {
        SCOPED_TRACE(littleEnd ? "little end first" : "big end first");
        TempDir home;
        const auto file = home.path() / Settings::FileName;
        writeFile(file, utf16(before, littleEnd));
        Settings settings(file);
        ASSERT_FALSE(settings.fileError()) << settings.fileErrorMessage();
        EXPECT_EQ(settings.text(Setting::DatabasePassword), "钥匙\xF0\x9F\x94\x91 ü");
        ASSERT_TRUE(settings.set(Setting::AutoRun, "0"));
        // After set, the file is the old text with AutoRun=0 and CRLF appended under [Config], in
        // the same byte order and still with its byte order mark.
        EXPECT_EQ(readFile(file), utf16(after, littleEnd));
        // A fresh reader still gets the key as it was, so the rewrite left the existing text
        // intact.
        EXPECT_EQ(Settings(file).text(Setting::DatabasePassword), "钥匙\xF0\x9F\x94\x91 ü");
    }
}

struct WindowsFileCase {
    const char* what;
    std::string ini;
    std::vector<std::string> warnings; // the start of each warning, in order
};

class SettingsWindowsFile : public testing::TestWithParam<WindowsFileCase> {};

// Files as Windows users' editors save them read as Windows reads them; whatever the program does
// not use is named, so a misspelt host role is seen before a pass.
TEST_P(SettingsWindowsFile, ReadsAsWindowsAndNamesWhatIsNotUsed) {
    const auto& c = GetParam();
    TempDir home;
    const auto file = home.path() / Settings::FileName;
    writeFile(file, c.ini);
    Settings settings(file);
    ASSERT_FALSE(settings.fileError()) << settings.fileErrorMessage();
    EXPECT_EQ(settings.text(Setting::LoginHost), "127.0.0.1:1") << c.what;
    EXPECT_EQ(settings.text(Setting::DatabasePassword), "own key") << c.what;
    const auto warnings = settings.warnings();
    ASSERT_EQ(warnings.size(), c.warnings.size()) << testing::PrintToString(warnings);
    for (std::size_t i = 0; i < warnings.size(); ++i)
        EXPECT_EQ(warnings[i].rfind(c.warnings[i], 0), 0u) << warnings[i];
    for (const auto& warning : warnings)
        EXPECT_EQ(warning.find("own key"), std::string::npos) << "a warning never shows the key";
}

// Section and key names match whatever their letter case, a ; or # comment may follow a header, a
// Ctrl-Z may end the file, and UTF-16 with its byte order mark reads like UTF-8. A repeated key
// keeps its first value and warns with both lines; an unknown key or section is named with its
// line.
INSTANTIATE_TEST_SUITE_P(
    Cases, SettingsWindowsFile,
    testing::Values(
        WindowsFileCase{"letter case of names",
                        "[market]\nlogin_host=127.0.0.1:1\n" + otherRoles() +
                            "[CONFIG]\nDATABASEPASSWORD=own key\n",
                        {}},
        WindowsFileCase{"comment after a section header",
                        "[Market] ; the test server\nLOGIN_HOST=127.0.0.1:1\n" + otherRoles() +
                            "[Config]\t# mine\nDatabasePassword=own key\n",
                        {}},
        WindowsFileCase{"ctrl-z at the end",
                        "[Market]\r\nLOGIN_HOST=127.0.0.1:1\r\n" + otherRoles("\r\n") +
                            "[Config]\r\nDatabasePassword=own key\r\n\x1a",
                        {}},
        WindowsFileCase{"utf-16 with its byte order mark",
                        utf16le("[Market]\r\nLOGIN_HOST=127.0.0.1:1\r\n" + otherRoles("\r\n") +
                                "[Config]\r\nDatabasePassword=own key\r\n"),
                        {}},
        WindowsFileCase{
            "a key given twice: the first counts",
            "[Market]\nLOGIN_HOST=127.0.0.1:1\nlogin_host=example.com\n" + otherRoles() +
                "[Config]\nDatabasePassword=own key\nDatabasePassword=other\n",
            {"vendrel_Config.ini 第 3 行：节 [Market] 中的键 login_host 重复，按第 2 行的值执行。",
             "vendrel_Config.ini 第 13 行：节 [Config] 中的键 DatabasePassword 重复，按第 12 行的值执行。"}},
        WindowsFileCase{"unknown names",
                        "[Market]\nLOGIN_HOST=127.0.0.1:1\nProxy=127.0.0.1:2\n" + otherRoles() +
                            "[Config]\nDatabasePassword=own key\n[Markte]\nColour=red\n",
                        {"vendrel_Config.ini 第 3 行：程序不认识节 [Market] 中的键 Proxy",
                         "vendrel_Config.ini 第 13 行：程序不认识节 [Markte]"}}),
    [](const testing::TestParamInfo<WindowsFileCase>& param_info) {
        // Turns each character that is not a letter or digit into _, since gtest names take only
        // those, so "a key given twice: the first counts" becomes
        // a_key_given_twice__the_first_counts.
        std::string name;
        for (const char ch : std::string(param_info.param.what))
            name += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return name;
    });
