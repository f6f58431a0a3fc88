#include "automation/SoldTradesPage.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;
using automation::readRateLinks;

namespace {

const char* const kQueryStart =
    "http://trade.example/trade/itemlist/list_sold_items.htm?event_submit_do_query=1"
    "&action=itemlist%2FQueryAction&user_type=1&pageNum=1&isArchive=&order=desc"
    "&_fmt.q._0.a=&_fmt.q._0.bi=&_fmt.q._0.biz=&_fmt.q._0.c=";
const char* const kQueryEnd = "&_fmt.q._0.b=&_fmt.q._0.au=SUCCESS&_fmt.q._0.t=ALL";

} // namespace

// The stored comment type as every reader reads it: 0 the trades the buyer rated, any other value
// those awaiting the seller's rating.
TEST(SoldTradesPage, ViewUrlFollowsTheCommentType) {
    market::HostRoles hosts;
    hosts.trade = "trade.example";
    const std::pair<long long, const char*> cases[] = {{0, "OTHER_HAS_COMMENT"},
                                                       {1, "I_HAS_NOT_COMMENT"},
                                                       {2, "I_HAS_NOT_COMMENT"},
                                                       {-1, "I_HAS_NOT_COMMENT"}};
    for (const auto& [type, view] : cases) {
        SCOPED_TRACE(type);
        EXPECT_EQ(automation::soldTradesUrl(hosts, store::ratingViewOf(type)),
                  std::string(kQueryStart) + view + kQueryEnd);
    }
}

TEST(SoldTradesPage, ReadsLinksOnTheRatingHostInPageOrder) {
    const std::string page =
        "<td><a href=\"http://rate.example.com/remark_buyer.jhtml?tradeId=11&isArchive=false\" "
        "target=\"_blank\">"
        "评价</a></td>\r\n"
        // the same link again, a link with more after the query, one of another path and another host
        "<td><a href=\"http://rate.example.com/remark_buyer.jhtml?tradeId=11&isArchive=false\">x</a>"
        "<a href=\"http://rate.example.com/remark_seller.jhtml?tradeId=12\">y</a>"
        "<a href=\"http://other.example.com/remark_buyer.jhtml?tradeId=13\">z</a>\r\n"
        // an unescaped dot would let this host through
        "<a href=\"http://rateXexample.com/remark_buyer.jhtml?tradeId=14\">w</a>\n"
        // the quote closing this link is on the next line: not a link
        "<a href=\"http://rate.example.com/remark_buyer.jhtml?tradeId=15\n\">v</a>\n"
        "<a href='http://rate.example.com/remark_buyer.jhtml?tradeId=16' title=\"t\">u</a>\n";
    const std::vector<std::string> expected = {
        "http://rate.example.com/remark_buyer.jhtml?tradeId=11&isArchive=false",
        "http://rate.example.com/remark_buyer.jhtml?tradeId=11&isArchive=false",
        // the match runs to the first double quote of its line, whatever quotes the link
        "http://rate.example.com/remark_buyer.jhtml?tradeId=16' title=",
    };
    EXPECT_EQ(readRateLinks(page, "rate.example.com"), expected);
}

TEST(SoldTradesPage, HostWithAPortAndAPageWithoutLinks) {
    EXPECT_EQ(
        readRateLinks("<a href=\"http://127.0.0.1:18080/remark_buyer.jhtml?tradeId=9\">", "127.0.0.1:18080"),
        std::vector<std::string>{"http://127.0.0.1:18080/remark_buyer.jhtml?tradeId=9"});
    EXPECT_TRUE(readRateLinks("<html>没有符合条件的交易。</html>", "127.0.0.1:18080").empty());
    EXPECT_TRUE(readRateLinks("", "rate.example.com").empty());
}
