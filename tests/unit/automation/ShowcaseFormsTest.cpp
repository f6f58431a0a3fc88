/*
 * Tests pure helpers that build the on-sale list and showcase request bodies and targets, plus
 * decodeKeyword, which turns a stored search keyword into the text sent or reports it unusable.
 * decodeKeyword is table-driven, with each case giving the stored text and either the decoded text
 * or nullopt.
 */
#include "automation/ShowcaseForms.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

using namespace vendrel;

namespace {

// sent is nullopt where the stored keyword holds a malformed escape.
struct KeywordCase {
    const char* label;
    std::string stored;
    std::optional<std::string> sent;
};

class Keyword : public testing::TestWithParam<KeywordCase> {};

TEST_P(Keyword, IsTrimmedAndPercentDecoded) {
    EXPECT_EQ(automation::decodeKeyword(GetParam().stored), GetParam().sent);
}

// Trimming drops blanks and control bytes such as \x01 at the ends but keeps inner blanks. '+'
// becomes a blank, escapes take either hex case, '%%' is one '%', and high bytes pass unchanged.
// Trimming comes before decoding, so 'abc% ' ends in a bare '%' and fails.
INSTANTIATE_TEST_SUITE_P(
    ShowcaseForms, Keyword,
    testing::Values(KeywordCase{"empty", "", std::string()},
                    KeywordCase{"blanks_only", " \t\r\n", std::string()},
                    KeywordCase{"plain", "scarf", std::string("scarf")},
                    KeywordCase{"trimmed_ends_only", " \x01wool  scarf\t", std::string("wool  scarf")},
                    KeywordCase{"plus_is_a_blank", "wool+scarf", std::string("wool scarf")},
                    KeywordCase{"escapes_either_case", "%C3%ab%2B", std::string("\xC3\xAB+")},
                    KeywordCase{"double_percent", "100%%", std::string("100%")},
                    KeywordCase{"gbk_bytes_pass", "\xD3\xF0\xC8\xDE", std::string("\xD3\xF0\xC8\xDE")},
                    // Decoded once only.
                    KeywordCase{"escaped_escape", "%2541", std::string("%41")},
                    KeywordCase{"percent_at_end", "abc%", std::nullopt},
                    KeywordCase{"one_char_after_percent", "abc%4", std::nullopt},
                    KeywordCase{"not_hex", "%G1", std::nullopt},
                    KeywordCase{"half_hex", "a%4x", std::nullopt},
                    KeywordCase{"percent_before_blank_trimmed", "abc% ", std::nullopt}),
    [](const testing::TestParamInfo<KeywordCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST(ShowcaseForms, OnSaleListBodyAndTarget) {
    const std::string order =
        "&orderField=2&orderBy=1&singleId=&singleIdNum=&singleIdMinNum=&action=ViewPersonalSaleItemAction";
    // With an empty token and keyword the body still carries every field, each empty, and page 0
    // is sent as given.
    EXPECT_EQ(automation::onSaleListBody("", 0, "", true),
              "_tb_token_=&pageName=goodsOnSale&banner=&page=0" + order + "&distributionIds=&title=");
    // The keyword goes in as it is, fill mode asks for items outside the showcase only.
    EXPECT_EQ(automation::onSaleListBody("Tk", 9, "a b&\xD3\xF0", false),
              "_tb_token_=Tk&pageName=goodsOnSale&banner=&page=9" + order +
                  "&recommend=0&distributionIds=&title=a b&\xD3\xF0");
    // Unlike the body, the target percent-encodes the keyword: a blank becomes '+', '&' becomes
    // %26, and high bytes become upper-case %XX.
    EXPECT_EQ(automation::onSaleListTarget(3, "a b&\xD3\xF0"),
              "/auction/goods/goods_on_sale.htm?page=3&title=a+b%26%D3%F0");
    EXPECT_EQ(automation::onSaleListTarget(1, ""), "/auction/goods/goods_on_sale.htm?page=1&title=");
}

TEST(ShowcaseForms, ShowcaseFormBodies) {
    // The page argument defaults to 1; the rest of the body is fixed.
    EXPECT_EQ(automation::showcaseListBody(),
              "page=1&pageSize=80&searchType=2&productTitle=&Submit3222=%CB%D1%CB%F7&pageNO=");
    EXPECT_EQ(automation::showcaseListBody(3),
              "page=3&pageSize=80&searchType=2&productTitle=&Submit3222=%CB%D1%CB%F7&pageNO=");
    // One productID field per id, in the order given; an empty list leaves them out and keeps the
    // rest.
    EXPECT_EQ(
        automation::withdrawBody({"11", "12"}),
        "action=recommend%2Fsearch_item_action&page=1&pageSize=40&searchType=2&productTitle="
        "&event_submit_do_recommend=&event_submit_do_unrecommend=anything&productID=11&productID=12&pageNO=");
    EXPECT_EQ(automation::withdrawBody({}),
              "action=recommend%2Fsearch_item_action&page=1&pageSize=40&searchType=2&productTitle="
              "&event_submit_do_recommend=&event_submit_do_unrecommend=anything&pageNO=");
    // recommendBody puts its ids at the end, after the action fields, whereas withdrawBody puts
    // them before pageNO.
    EXPECT_EQ(automation::recommendBody({"31", "30"}),
              "page=1&pageSize=80&searchType=0&productTitle=&pageNO=&action=recommend%2Fsearch_item_action"
              "&event_submit_do_recommend=anything&event_submit_do_unrecommend=&productID=31&productID=30");
}

} // namespace
