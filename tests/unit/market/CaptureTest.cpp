/*
 * Checks how captured pages are written under a Log folder. safeCaptureName turns any name into
 * one plain file name, and accountCaptureFolder makes a folder per account directly below Log.
 * writeCapture stores the text with every line ended by CR LF, replacing any earlier file. Each
 * test gets a fresh temporary root with an empty Log folder inside, removed afterwards.
 */
#include "market/Capture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

using namespace vendrel::market;
namespace fs = std::filesystem;

namespace {

class CaptureTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp fills in the XXXXXX in place, so the pattern has to be a writable array, not a
        // literal.
        char pattern[] = "/tmp/vendrel-capture-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_root = pattern;
        m_log = m_root / "Log";
        fs::create_directory(m_log);
    }
    void TearDown() override { fs::remove_all(m_root); }

    // Read in binary so the CR LF pairs come back exactly as written.
    std::string read(const fs::path& file) const {
        std::ifstream in(file, std::ios::binary);
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    fs::path m_root;
    fs::path m_log;
};

// Each slash, backslash and control byte becomes _, and so does each dot of a .. pair. So ../x
// gives ___x and ... gives __., while a lone dot or an empty name gives _.
TEST(SafeCaptureName, NoNameReachesOutsideTheLogFolder) {
    struct Case {
        std::string given;
        std::string safe;
    } const cases[] = {
        {"shop_CommentItemList_1.htm", "shop_CommentItemList_1.htm"},
        {"\xE5\xBA\x97\xE9\x93\xBA_Comment_Result.htm",
         "\xE5\xBA\x97\xE9\x93\xBA_Comment_Result.htm"}, // UTF-8 kept
        {"../x", "___x"},
        {"a/b", "a_b"},
        {"a\\b", "a_b"},
        {"..\\..\\evil.htm", "______evil.htm"},
        {"/etc/passwd", "_etc_passwd"},
        {"a\tb\x01"
         "c\x7f"
         "d\r\n",
         "a_b_c_d__"},
        {"...", "__."},
        {"a..b.htm", "a__b.htm"},
        {".", "_"},
        {"", "_"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(safeCaptureName(c.given), c.safe) << c.given;
}

// CR, LF and CR LF each end a line, so \r\r\n is two line ends. A last line without an end gets
// one, and empty text writes an empty file.
TEST_F(CaptureTest, WritesEveryLineWithCrLfAndReplacesTheFile) {
    struct Case {
        std::string text;
        std::string file;
    } const cases[] = {
        {"a\r\nb\nc\rd", "a\r\nb\r\nc\r\nd\r\n"},
        {"one line", "one line\r\n"},
        {"ends with a break\n", "ends with a break\r\n"},
        {"a\r\n\r\nb", "a\r\n\r\nb\r\n"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r\n", "\r\n\r\n"},
        {"\xB5\xC7\xC2\xBC", "\xB5\xC7\xC2\xBC\r\n"}, // GBK bytes as they are
        {"", ""},
    };
    // Written in turn to the same name: each one replaces the one before.
    for (const Case& c : cases) {
        writeCapture(m_log, "Login.htm", c.text);
        EXPECT_EQ(read(m_log / "Login.htm"), c.file) << c.text;
    }
}

TEST_F(CaptureTest, HostileNameStaysInsideTheLogFolder) {
    writeCapture(m_log, "../escape.htm", "x");
    EXPECT_FALSE(fs::exists(m_root / "escape.htm"));
    EXPECT_EQ(read(m_log / "___escape.htm"), "x\r\n");
}

// Each account's captures go to a folder of its own, one level below the Log folder whatever the
// name holds.
TEST_F(CaptureTest, AccountFolderStaysOneLevelBelowTheLogFolder) {
    struct Case {
        std::string account;
        std::string folder;
    } const cases[] = {
        {"shop", "shop"}, {"\xE5\xBA\x97", "\xE5\xBA\x97"},
        {"..", "__"},     {"../..", "_____"},
        {"a/b", "a_b"},   {"/", "_"},
        {".", "_"},       {"", "_"},
    };
    for (const Case& c : cases) {
        // accountCaptureFolder also creates the folder, so writeCapture can write into it straight
        // away.
        const fs::path folder = accountCaptureFolder(m_log, c.account);
        EXPECT_EQ(folder, m_log / c.folder) << c.account;
        EXPECT_TRUE(fs::is_directory(folder)) << c.account;
        writeCapture(folder, "Login.htm", "page of " + c.account);
        EXPECT_EQ(read(m_log / c.folder / "Login.htm"), "page of " + c.account + "\r\n") << c.account;
    }
    EXPECT_FALSE(fs::exists(m_root / "Login.htm"));
    EXPECT_FALSE(fs::exists(m_log / "Login.htm"));
}

// writeCapture does not create a missing folder; it throws std::runtime_error instead.
TEST_F(CaptureTest, FailsWhenTheFileCannotBeWritten) {
    EXPECT_THROW(writeCapture(m_root / "no-such-folder", "Login.htm", "x"), std::runtime_error);
}

} // namespace
