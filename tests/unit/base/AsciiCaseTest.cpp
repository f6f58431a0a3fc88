/*
 * Checks that lowerAscii, upperAscii and the case-ignoring comparisons fold only the bytes A-Z and
 * a-z, byte by byte. Every byte from 0x80 up, and the punctuation next to the letter ranges, stays
 * as it is.
 */
#include "base/AsciiCase.h"

#include <gtest/gtest.h>

namespace vendrel::base {
namespace {

TEST(AsciiCase, FoldsAsciiLettersOnly) {
    EXPECT_EQ(lowerAscii("Set-Cookie: A=Z"), "set-cookie: a=z");
    EXPECT_EQ(upperAscii("goods_num:a1"), "GOODS_NUM:A1");
    // Bytes of multi-byte characters are never touched, however close to a letter they look.
    EXPECT_EQ(lowerAscii("\xC1\xE1"
                         "店"),
              "\xC1\xE1"
              "店");
    EXPECT_EQ(upperAscii("\x81"
                         "a"),
              "\x81"
              "A")
        << "a GBK trail byte in a-z is a letter byte";
    EXPECT_EQ(lowerAscii("@[`{"), "@[`{") << "the neighbours of the letter ranges stay";
}

TEST(AsciiCase, ComparesWholeTextsIgnoringAsciiCase) {
    EXPECT_TRUE(equalsIgnoreAsciiCase("Endtime1", "endtime1"));
    EXPECT_TRUE(equalsIgnoreAsciiCase("", ""));
    EXPECT_FALSE(equalsIgnoreAsciiCase("username", "username2")) << "a prefix is not the same name";
    EXPECT_FALSE(equalsIgnoreAsciiCase("\xE1", "\xC1")) << "high bytes differ like letters but never fold";
    EXPECT_FALSE(equalsIgnoreAsciiCase("@", "`"));
}

TEST(AsciiCase, PrefixIgnoringAsciiCase) {
    EXPECT_TRUE(startsWithIgnoreAsciiCase("HTTP://host/", "http://"));
    EXPECT_TRUE(startsWithIgnoreAsciiCase("http://", "http://"));
    EXPECT_FALSE(startsWithIgnoreAsciiCase("http:/", "http://"));
    EXPECT_FALSE(startsWithIgnoreAsciiCase("https://host/", "http://"));
}

} // namespace
} // namespace vendrel::base
