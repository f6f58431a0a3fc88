/*
 * Checks hasControlCharacter and encodesInGbk on one table of UTF-8 texts. The GBK check fails
 * both for characters GBK lacks and for bytes that are not whole UTF-8.
 */
#include "base/TextChecks.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrel::base {
namespace {

// what also names each instantiated test, so it holds only letters, digits and underscores.
struct TextCase {
    const char* what;
    std::string text;
    bool control;
    bool gbk;
};

class TextChecks : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextChecks, FindControlsAndCharactersGbkLacks) {
    const TextCase& c = GetParam();
    EXPECT_EQ(hasControlCharacter(c.text), c.control);
    EXPECT_EQ(encodesInGbk(c.text), c.gbk);
}

// Tab, line feed, NUL and DEL count as controls, while a blank inside the text does not; the empty
// text passes both checks.
INSTANTIATE_TEST_SUITE_P(
    Texts, TextChecks,
    ::testing::Values(
        TextCase{"ascii", "shop_01", false, true}, TextCase{"empty", "", false, true},
        TextCase{"inner_blank", "my shop", false, true}, TextCase{"chinese", "店铺旺旺", false, true},
        TextCase{"traditional_in_gbk", "臺灣", false, true},
        TextCase{"euro_sign", "\xE2\x82\xAC", false, true}, TextCase{"line_feed", "sh\nop", true, true},
        TextCase{"tab", "sh\top", true, true}, TextCase{"nul", std::string("sh\0op", 5), true, true},
        TextCase{"delete", "shop\x7F", true, true}, TextCase{"emoji", "shop\xF0\x9F\x98\x80", false, false},
        TextCase{"hangul", "\xED\x95\x9C", false, false}, TextCase{"not_utf8", "shop\xFF", false, false},
        TextCase{"cut_short", "shop\xE5\xBA", false, false}),
    [](const ::testing::TestParamInfo<TextCase>& caseInfo) { return std::string(caseInfo.param.what); });

} // namespace
} // namespace vendrel::base
