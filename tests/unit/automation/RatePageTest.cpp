/*
 * Checks parseRatePage, which reads a rating form's fixed hidden fields and finds rate ids in one
 * of two layouts, radio items or all-good blocks. It then looks up each item's hidden inputs
 * across the whole page by rate id. The helpers below assemble those pieces so each test can place
 * them in a chosen order.
 */
#include "automation/RatePage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;
using automation::parseRatePage;
using automation::RatePage;

namespace {

// A hidden input in double quotes with name before value; the token in kFixed is written
// differently, with single quotes and type between name and value.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\" />\r\n";
}

// The six per-item inputs, their names suffixed with rate id r and their values built from n: n
// "2" gives price "2.00" and end time "2010-11-20 12:00:00".
std::string itemInputs(const std::string& r, const std::string& n) {
    return hidden("auctionPictUrl" + r, "http://img/" + n + ".jpg") +
           hidden("auctionTitle" + r, "title " + n) + hidden("auctionId" + r, "id" + n) +
           hidden("auctionSkuId" + r, "sku" + n) + hidden("auctionPrice" + r, n + ".00") +
           hidden("smallEndTime" + r, "2010-11-20 1" + n + ":00:00");
}

const std::string kFixed =
    "<form><input name='_tb_token_' type='hidden' value='tok'>\r\n" + hidden("buyer_or_seller", "seller") +
    hidden("sellerId", "2010000001") + hidden("sellerNick", "\xB5\xEA") + hidden("tradeId", "81") +
    hidden("event_submit_do_create_good_bad", "1") + hidden("action", "rate/RemarkBuyerAction");

// A radio item: the rate id is the id attribute after the "ok_rates" prefix, and the item reaches
// to its comment cell; without that cell it is no item.
std::string radioItem(const std::string& idText) {
    return "<tr><td><input rate:type=\"rate-ok\" type=\"radio\" id=\"" + idText +
           "\" name=\"rates\" value=\"1\" />\r\n<input rate:type=\"rate-bad\" type=\"radio\" value=\"-1\" "
           "/></td>\r\n"
           "<td class=\"comment\"><textarea></textarea></td></tr>\r\n";
}

// An all-good block runs from its checkbox to the rate-list; hidden rate ids are taken only from
// inside it, the first one in each block.
std::string allGoodBlock(const std::string& inner) {
    return "<input id=\"rate-good-all\" name=\"good-all\" type=\"checkbox\"/>\r\n" + inner +
           "<ul class=\"rate-list\"><li>good</li></ul>\r\n";
}

std::vector<std::string> rateIds(const RatePage& page) {
    std::vector<std::string> ids;
    for (const auto& item : page.items)
        ids.push_back(item.rateId);
    return ids;
}

} // namespace

// Per-item layout: two radio items name r1 and r2, and each item's fields come from the inputs
// with the matching suffix.
TEST(RatePage, ReadsTheFixedFieldsAndEachItemOfThePerItemLayout) {
    const std::string page = kFixed + hidden("hiddRateIds", "r1,r2") + itemInputs("r1", "1") +
                             itemInputs("r2", "2") + radioItem("ok_ratesr1") + radioItem("ok_ratesr2") +
                             "</form>";
    const RatePage got = parseRatePage(page);
    EXPECT_EQ(got.token, "tok");
    EXPECT_EQ(got.buyerOrSeller, "seller");
    EXPECT_EQ(got.sellerId, "2010000001");
    EXPECT_EQ(got.sellerNick, "\xB5\xEA");
    EXPECT_EQ(got.tradeId, "81");
    EXPECT_EQ(got.createGoodBad, "1");
    EXPECT_EQ(got.action, "rate/RemarkBuyerAction");
    EXPECT_EQ(got.hiddRateIds, "r1,r2");
    ASSERT_EQ(rateIds(got), (std::vector<std::string>{"r1", "r2"}));
    const auto& second = got.items[1];
    EXPECT_EQ(second.pictUrl, "http://img/2.jpg");
    EXPECT_EQ(second.title, "title 2");
    EXPECT_EQ(second.auctionId, "id2");
    EXPECT_EQ(second.skuId, "sku2");
    EXPECT_EQ(second.price, "2.00");
    EXPECT_EQ(second.smallEndTime, "2010-11-20 12:00:00");
}

TEST(RatePage, RateIdRules) {
    struct Case {
        const char* label;
        std::string page;
        std::vector<std::string> ids;
    } cases[] = {
        {"all-good blocks take the first hidden rate ids inside each block",
         allGoodBlock(hidden("hiddRateIds", "a1") + hidden("hiddRateIds", "a2")) +
             allGoodBlock(hidden("hiddRateIds", "b1")),
         {"a1", "b1"}},
        {"an all-good block without hidden rate ids", allGoodBlock("<p>x</p>"), {""}},
        {"a radio id is used with its blanks", radioItem("ok_rates 7 "), {" 7 "}},
        {"a blank radio id gives way to the block's hidden rate ids",
         "<input rate:type=\"rate-ok\" type=\"radio\" id=\"ok_rates \t\" />" + hidden("hiddRateIds", "h9") +
             "<td class=\"comment\">",
         {"h9"}},
        {"the layout marker is case-sensitive: an upper-case button is no radio item",
         "<INPUT rate:type=\"rate-ok\" type=\"radio\" id=\"ok_ratesZ\" /><td class=\"comment\">" +
             allGoodBlock(hidden("hiddRateIds", "g1")),
         {"g1"}},
        {"a radio item without its comment cell is not an item", radioItem("ok_ratesq").substr(0, 60), {}},
        {"a page of neither layout", "<html>该交易不存在</html>", {}},
    };
    // The cases cover both layouts, blanks in ids, the case of the layout marker, a cut-off item
    // and a page of neither layout; each expects the ids in page order.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(rateIds(parseRatePage(c.page)), c.ids);
    }
}

// The inputs for "55" come first, so a lookup that accepted a prefix would read title 2; the item
// must get title 1.
TEST(RatePage, HiddenInputsAreLookedUpInTheWholePageByRateId) {
    // Inputs of the all-good layout lie outside its block; the page's first hiddRateIds is the
    // block's; an id that is a prefix of another finds only its own inputs.
    const std::string page = kFixed + allGoodBlock(hidden("hiddRateIds", "5")) + itemInputs("55", "2") +
                             itemInputs("5", "1") + "</form>";
    const RatePage got = parseRatePage(page);
    EXPECT_EQ(got.hiddRateIds, "5");
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(got.items[0].title, "title 1");
    EXPECT_EQ(got.items[0].price, "1.00");
}

// A lone radio item still yields an item, with its rate id taken from the radio and every missing
// field read as empty.
TEST(RatePage, MissingInputsReadEmpty) {
    const RatePage got = parseRatePage(radioItem("ok_ratesr1"));
    EXPECT_EQ(got.token, "");
    EXPECT_EQ(got.tradeId, "");
    EXPECT_EQ(got.hiddRateIds, "");
    ASSERT_EQ(got.items.size(), 1u);
    EXPECT_EQ(got.items[0].rateId, "r1");
    EXPECT_EQ(got.items[0].title, "");
    EXPECT_EQ(got.items[0].smallEndTime, "");
}
