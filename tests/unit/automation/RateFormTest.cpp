/*
 * Checks that rateFormBody writes the page's fixed fields in a set order, then one group of fields
 * per item. Each value is percent-encoded with blanks as '+', while rate ids go into field names
 * unencoded.
 */
#include "automation/RateForm.h"

#include <gtest/gtest.h>

#include <string>

using namespace vendrel;
using automation::rateFormBody;
using automation::RateItem;
using automation::RatePage;

namespace {

RatePage page() {
    RatePage p;
    p.token = "a-b";
    p.buyerOrSeller = "seller";
    p.sellerId = "2010000001";
    p.sellerNick = "\xB5\xEA \xD6\xF7"; // GBK with a blank
    p.tradeId = "81";
    p.createGoodBad = "1";
    p.action = "rate/RemarkBuyerAction";
    p.hiddRateIds = "r1,r2";
    return p;
}

// Expected encoding of page(): '-' becomes %2D, '/' becomes %2F, the blank becomes '+', and the
// GBK bytes stay as %XX pairs.
const std::string kFixed = "_tb_token_=a%2Db&buyer_or_seller=seller&sellerId=2010000001"
                           "&sellerNick=%B5%EA+%D6%F7&tradeId=81&event_submit_do_create_good_bad=1"
                           "&action=rate%2FRemarkBuyerAction";

} // namespace

// Each item repeats hiddRateIds and suffixes its field names with its own rate id, blank included
// for "r 2". The characters '.' and ':' are encoded too, as %2E and %3A.
TEST(RateForm, EncodesEveryValueAndKeepsRateIdsRaw) {
    RatePage p = page();
    p.items.push_back({"r1", "http://img/1.jpg", "T&1=x", "39", "", "12.50", "2010-11-20 14:30:00"});
    p.items.push_back({"r 2", "", "", "", "sku", "", ""});
    const std::string comment = "\xBA\xC3 good!"; // GBK, a blank and a mark
    const std::string expected =
        kFixed +
        "&ratesr1=1&hiddRateIds=r1%2Cr2&auctionPictUrlr1=http%3A%2F%2Fimg%2F1%2Ejpg&auctionTitler1=T%261%3Dx"
        "&auctionIdr1=39&auctionSkuIdr1=&auctionPricer1=12%2E50&smallEndTimer1=2010%2D11%2D20+14%3A30%3A00"
        "&rateContentsr1=%BA%C3+good%21"
        "&ratesr 2=1&hiddRateIds=r1%2Cr2&auctionPictUrlr 2=&auctionTitler 2=&auctionIdr 2=&auctionSkuIdr "
        "2=sku"
        "&auctionPricer 2=&smallEndTimer 2=&rateContentsr 2=%BA%C3+good%21";
    EXPECT_EQ(rateFormBody(p, comment), expected);
}

// With no items the comment is dropped and only the fixed part is written. With an item, an empty
// comment still gives an empty rateContents field.
TEST(RateForm, EmptyCommentAndPageWithoutItems) {
    RatePage p = page();
    EXPECT_EQ(rateFormBody(p, "x"), kFixed);
    p.items.push_back({"7", "", "", "", "", "", ""});
    const std::string body = rateFormBody(p, "");
    EXPECT_EQ(body.substr(body.size() - std::string("&rateContents7=").size()), "&rateContents7=");
    EXPECT_EQ(rateFormBody(RatePage{}, ""), "_tb_token_=&buyer_or_seller=&sellerId=&sellerNick=&tradeId="
                                            "&event_submit_do_create_good_bad=&action=");
}
