/*
 * Tests byte-level text helpers: textBetween and findNoCase, which compare a-z without case and
 * leave every other byte as it is, plus formEncode, the item-line builders and readers, splitLines
 * and HostRoles URL building. Table cases fix the edge behaviour of textBetween. A randomized test
 * checks findNoCase against a plain fold-then-find at every start offset. Round-trip tests show
 * that itemTag reads back exactly what stockItemLine and saleItemLine write, GBK names included.
 */
#include "market/Text.h"
#include "market/HostRoles.h"
#include "market/ItemLines.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <random>
#include <string>
#include <vector>

using namespace vendrel::market;

namespace {

struct BetweenCase {
    const char* name;
    std::string source;
    std::string start;
    std::string end;
    std::string expected;
};

void PrintTo(const BetweenCase& c, std::ostream* os) {
    *os << c.name;
}

class TextBetweenTest : public ::testing::TestWithParam<BetweenCase> {};

TEST_P(TextBetweenTest, FindsTheTextBetweenTheMarkers) {
    const BetweenCase& c = GetParam();
    // textBetween returns the text after the first start marker, up to the first end marker that
    // begins after the whole start marker. It returns empty when either marker is missing or
    // empty.
    EXPECT_EQ(textBetween(c.source, c.start, c.end), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextBetweenTest,
    ::testing::Values(
        BetweenCase{"MarkersIgnoreCaseResultKeepsIt", "<a>x</A>", "<A>", "</a>", "x"},
        BetweenCase{"ResultKeepsSourceCase", "Title: HeLLo;rest", "TITLE: ", ";", "HeLLo"},
        BetweenCase{"StartMissing", "<b>x</b>", "<a>", "</b>", ""},
        BetweenCase{"EndMissingAfterStart", "<a>x", "<a>", "</a>", ""},
        BetweenCase{"EndOnlyBeforeStart", "</a><a>x", "<a>", "</a>", ""},
        BetweenCase{"EndInsideStartDoesNotCount", "<ab>x", "<ab>", "b>", ""},
        BetweenCase{"FirstStartCounts", "<b>1</b><b>2</b>", "<b>", "</b>", "1"},
        BetweenCase{"FirstEndAfterStartCounts", "v='1' x='2'", "v='", "'", "1"},
        BetweenCase{"EmptyStartMarker", "abc", "", "c", ""},
        BetweenCase{"EmptySource", "", "<a>", "</a>", ""},
        BetweenCase{"AdjacentMarkers", "<a></a>", "<a>", "</a>", ""},
        BetweenCase{"EmptyEndMarker", "<a>x", "<a>", "", ""},
        BetweenCase{"MarkerAtVeryEnd", "xx<a>", "<a>", "", ""},
        BetweenCase{"FormToken", "<INPUT name='_tb_token_' type='hidden' value='Ab3'>",
                    "<input name='_tb_token_' type='hidden' value='", "'", "Ab3"},
        // A GBK trail byte in a-z folds like a letter: "\x81" "a" is found by the marker "\x81" "A".
        BetweenCase{"GbkTrailByteFoldsLikeALetter",
                    "\x81"
                    "a"
                    "val</x>",
                    "\x81"
                    "A",
                    "</x>", "val"},
        BetweenCase{"GbkBytesBeforeKeepPositions", "\xB5\x61\xC7\x62<t>v\xB5\xC7</t>", "<T>", "</T>",
                    "v\xB5\xC7"},
        // Bytes above 0x7F never fold: 0xE1 and 0xC1 differ by 0x20 like a letter pair but stay apart.
        BetweenCase{"HighBytesDoNotFold", "\xE1<t>v</t>", "\xC1<t>", "</t>", ""},
        BetweenCase{"NonLettersDoNotFold", "@x`", "`", "x", ""}),
    [](const ::testing::TestParamInfo<BetweenCase>& caseInfo) { return caseInfo.param.name; });

// The in-place search works 16 bytes at a time; compare it with a plain fold-and-find over every
// position of needles near block edges, short and long, found and not found.
std::string foldCopy(std::string s) {
    // Folds only a-z, by subtracting 32, which is the same rule findNoCase must follow for every
    // other byte.
    for (char& c : s) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 32);
        }
    }
    return s;
}

TEST(FindNoCase, AgreesWithFoldAndFindEverywhere) {
    std::mt19937 random(7);
    // Mixed-case letters sit beside high bytes, so any folding beyond a-z would show up as a
    // disagreement.
    const std::string alphabet = "aAbB<>=\x81\xC1\xE1 ";
    for (int round = 0; round < 300; ++round) {
        // Haystacks of 0 to 69 bytes span several 16-byte blocks, so needles land across block
        // edges.
        std::string hay(static_cast<std::size_t>(random() % 70), ' ');
        for (char& c : hay) {
            c = alphabet[random() % alphabet.size()];
        }
        const std::size_t length = 1 + random() % 5;
        // The needle is cut from the haystack, so most rounds have a hit. at is 0 when the
        // haystack is no longer than the needle.
        const std::size_t at = hay.size() > length ? random() % (hay.size() - length) : 0;
        std::string needle = hay.substr(at, length);
        // Every third round uses a run of B's ending in a high byte, which a random haystack
        // seldom holds, so the not-found path is exercised.
        if (round % 3 == 0) {
            needle = std::string(length, 'B') + "\xE1";
        }
        for (char& c : needle) {
            // Randomly upper-casing needle letters makes the search, not the needle, do the case
            // folding.
            if (random() % 2 == 0 && c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 32);
            }
        }
        const std::string foldedHay = foldCopy(hay);
        const std::string foldedNeedle = foldCopy(needle);
        // from runs one past the end. A start beyond hay.size() must give npos, while from ==
        // hay.size() is still a valid start.
        for (std::size_t from = 0; from <= hay.size() + 1; ++from) {
            const std::size_t expected =
                from > hay.size() ? std::string::npos : foldedHay.find(foldedNeedle, from);
            ASSERT_EQ(findNoCase(hay, needle, from), expected)
                << "round " << round << " from " << from << " needle size " << needle.size();
        }
    }
}

TEST(FindNoCase, FindsMarkerAtEndOfALargePage) {
    std::string page(std::size_t{2} * 1024 * 1024, 'x');
    page += "<Input Name='_tb_token_'>";
    // The marker begins right after 2 MiB of filler, so its offset is 2,097,152.
    EXPECT_EQ(findNoCase(page, "<input name='_TB_TOKEN_'>"), 2u * 1024 * 1024);
    // One more byte than the page holds must not be matched by reading past its end.
    EXPECT_EQ(findNoCase(page, "<input name='_TB_TOKEN_'>!"), std::string_view::npos);
}

struct EncodeCase {
    const char* name;
    std::string text;
    std::string expected;
};

void PrintTo(const EncodeCase& c, std::ostream* os) {
    *os << c.name;
}

class FormEncodeTest : public ::testing::TestWithParam<EncodeCase> {};

TEST_P(FormEncodeTest, EncodesEachByte) {
    EXPECT_EQ(formEncode(GetParam().text), GetParam().expected);
}

// Every byte except 0-9, A-Z and a-z becomes %XX in upper-case hex, with space as the only
// exception, becoming +. Even - _ . * and ~ are escaped.
INSTANTIATE_TEST_SUITE_P(
    Cases, FormEncodeTest,
    ::testing::Values(EncodeCase{"Empty", "", ""},
                      EncodeCase{"AlnumUnchanged", "azAZ09Hello123", "azAZ09Hello123"},
                      EncodeCase{"SpaceAndDash", "a b-c", "a+b%2Dc"},
                      EncodeCase{"UnreservedPunctuationToo", "-_.*~", "%2D%5F%2E%2A%7E"},
                      EncodeCase{"FormSeparators", "a=1&b=2", "a%3D1%26b%3D2"},
                      EncodeCase{"LineBreakAndNul", std::string("\r\n\0", 3), "%0D%0A%00"},
                      EncodeCase{"Byte0x80", "\x80", "%80"},
                      EncodeCase{"GbkCharacterIsTwoUpperCaseGroups", "\xB5\xC7", "%B5%C7"},
                      EncodeCase{"HighestByte", "\xFF", "%FF"}),
    [](const ::testing::TestParamInfo<EncodeCase>& caseInfo) { return caseInfo.param.name; });

TEST(ItemLines, BuildsTheExactBytes) {
    // The layout is fixed byte for byte: three tags with no spaces between them, ending in \r\n.
    EXPECT_EQ(stockItemLine("123", "Red hat", "7"),
              "<ItemID>123</ItemID><ItemName>Red hat</ItemName><ItemCount>7</ItemCount>\r\n");
    EXPECT_EQ(saleItemLine("9", "", "2024-01-02 03:04"),
              "<ItemID>9</ItemID><ItemName></ItemName><RemainTime>2024-01-02 03:04</RemainTime>\r\n");
}

TEST(ItemLines, ReadsBackEveryTag) {
    // The name carries GBK bytes and an &, and itemTag must return it exactly as written.
    const std::string gbkName = "\xB1\xE0\xBC\xAD a&b";
    const std::string stock = stockItemLine("42", gbkName, "0");
    EXPECT_EQ(itemTag(stock, "ItemID"), "42");
    EXPECT_EQ(itemTag(stock, "ItemName"), gbkName);
    EXPECT_EQ(itemTag(stock, "ItemCount"), "0");
    // A tag absent from the line reads as empty, as does any tag looked up in an empty line.
    EXPECT_EQ(itemTag(stock, "RemainTime"), "");

    const std::string sale = saleItemLine("43", "n", "t");
    EXPECT_EQ(itemTag(sale, "RemainTime"), "t");
    EXPECT_EQ(itemTag(sale, "ItemCount"), "");
    EXPECT_EQ(itemTag("", "ItemID"), "");
}

TEST(ItemLines, SplitsAtEveryKindOfBreakWithoutEmptyLines) {
    // Each of \r\n, \n and \r ends a line. Empty lines, such as the one between \n and \r, are
    // dropped, while spaces inside a line stay.
    const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
        {"", {}},
        {"a", {"a"}},
        {"a\r\nb\r\n", {"a", "b"}},
        {"a\nb", {"a", "b"}},
        {"a\rb\r", {"a", "b"}},
        {"a\r\n\r\nb", {"a", "b"}},
        {"a\n\rb", {"a", "b"}},
        {"\r\n\n\r", {}},
        {" a \r\n", {" a "}},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(splitLines(text), expected) << "text: " << ::testing::PrintToString(text);
    }
}

TEST(ItemLines, ReadersOrderSurvivesSplit) {
    std::string text;
    for (int i = 0; i < 3; ++i) {
        // Prepending puts the newest item first, so the IDs run 2, 1, 0, and splitLines must keep
        // that order.
        text = stockItemLine(std::to_string(i), "n", "1") + text;
    }
    const std::vector<std::string> lines = splitLines(text);
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(itemTag(lines[0], "ItemID"), "2");
    EXPECT_EQ(itemTag(lines[2], "ItemID"), "0");
}

TEST(HostRoles, BuildsUrlsWithPorts) {
    HostRoles roles;
    roles.stock = "127.0.0.1:18080";
    roles.sell = "sell.example.com";
    EXPECT_EQ(roles.stockReferer(),
              "http://127.0.0.1:18080/auction/goods/goods_in_stock.htm?banner=0&page=1");
    EXPECT_EQ(roles.url(roles.sell, "/auction/x.htm?"), "http://sell.example.com/auction/x.htm?");
}

} // namespace
