/*
 * Drives the rating part of the simulated marketplace over HTTP, much as the seller tool does.
 * Each test builds a scenario of sold trades, starts a SimServer on it and logs in as the first
 * account. It then opens a list view, follows the redirect, pulls the remark_buyer links out of
 * the GBK list page, and reads or posts rating forms. Results are checked both in the replies and
 * in the server's JSON state, where the first account records list reads, rate-page reads, each
 * rating post with its outcome, and per-item ratings and comments. The fixture's start must run
 * before links, ratePage or shop, since they use the server and client it creates.
 */
#include "SimServer.h"
#include "SimSteps.h"
#include "TestClient.h"

#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"
#include "sim/Scenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace vendrel::sim::test {
namespace {

using nlohmann::json;

// Path of the sold-items list; viewQuery appends the query string that picks a view.
constexpr const char* kListPath = "/trade/itemlist/list_sold_items.htm";

// One item of a trade, with the price as a string defaulting to 10.00 and no rateId. The server
// then gives the item a default rate id: the tests below expect 8102 for the second item of trade
// 81.
json item(const std::string& id, const std::string& title, const std::string& price = "10.00") {
    return {{"id", id}, {"title", title}, {"price", price}};
}

// n single-item trades with ids prefix + 1 .. n.
json trades(const std::string& prefix, int n, bool buyerRated = false) {
    // For prefix "1" and n = 2 this yields trade ids 11 and 12, with items 511 and 512. Calls with
    // different prefixes keep trade ids distinct, which Scenario requires, as the last test shows.
    json out = json::array();
    for (int i = 1; i <= n; ++i)
        out.push_back({{"tradeId", prefix + std::to_string(i)},
                       {"buyer", "买家" + std::to_string(i)},
                       {"buyerRated", buyerRated},
                       {"items", {item("5" + prefix + std::to_string(i), "宝贝 " + std::to_string(i))}}});
    return out;
}

// Flattens several trade arrays into one, keeping their order; the view test relies on that order
// for its first and last links.
json concat(std::initializer_list<json> parts) {
    json all = json::array();
    for (const auto& part : parts)
        for (const auto& entry : part)
            all.push_back(entry);
    return all;
}

// The shop under test comes first, since shop() reads accounts[0]. The second account owns trade
// 71, used to show that one shop cannot rate another's trade. refuse and fail set the switches
// that make rating posts be refused or fail.
json ratingScenario(const json& sold, bool refuse = false, bool fail = false) {
    return {{"refuseRatings", refuse},
            {"failRatings", fail},
            {"accounts",
             {{{"name", "shop"}, {"password", "pw"}, {"sold", sold}},
              {{"name", "other"}, {"password", "pw2"}, {"sold", trades("7", 1)}}}}};
}

// The query that opens a list view; view fills the _fmt.q._0.c field, as I_HAS_NOT_COMMENT or
// OTHER_HAS_COMMENT, and the server answers it with a redirect.
std::string viewQuery(const std::string& view) {
    return std::string(kListPath) +
           "?event_submit_do_query=1&action=itemlist%2FQueryAction&user_type=1&pageNum=1&isArchive="
           "&order=desc&_fmt.q._0.a=&_fmt.q._0.bi=&_fmt.q._0.biz=&_fmt.q._0.c=" +
           view + "&_fmt.q._0.b=&_fmt.q._0.au=SUCCESS&_fmt.q._0.t=ALL";
}

// The rating links of a list page, read the way the seller tool reads them.
std::vector<std::string> rateLinks(const std::string& page, const std::string& host) {
    // Escapes each dot of the host so the pattern matches it literally; all other characters pass
    // through unchanged.
    std::string escaped;
    for (char c : host)
        escaped += c == '.' ? std::string("\\.") : std::string(1, c);
    // The lazy .*? stops at the first double quote after remark_buyer.jhtml, so each match is one
    // link plus its closing quote.
    const market::RegexPattern pattern("http\\:\\/\\/" + escaped + "\\/remark\\_buyer\\.jhtml.*?\\\"",
                                       market::RegexOption::None);
    market::RegexWalker walker(pattern, page);
    std::vector<std::string> links;
    std::string_view match;
    while (walker.next(match)) {
        std::string link(match);
        link.erase(std::remove(link.begin(), link.end(), '"'), link.end());
        links.push_back(link);
    }
    return links;
}

std::string targetOf(const std::string& link, const std::string& host) {
    return link.substr(std::string("http://").size() + host.size());
}

// The text after the first occurrence of start, up to end; the default end fits double-quoted
// attribute values such as value="81".
std::string between(const std::string& page, const std::string& start, const std::string& end = "\"") {
    return market::textBetween(page, start, end);
}

// Holds one server and a logged-in client. Each call to start replaces both, so a test can restart
// on another scenario, as PostsThatRateNothing does for each case.
class Rating : public testing::Test {
protected:
    void start(const json& sold, bool refuse = false, bool fail = false) {
        server = std::make_unique<SimServer>(ratingScenario(sold, refuse, fail));
        client = std::make_unique<TestClient>(server->port());
        // A 302 means the first account's login succeeded.
        ASSERT_EQ(logIn(*client, "shop", "pw").status, 302);
    }

    // The first page of a view, following the query's redirect.
    std::vector<std::string> links(const std::string& view) {
        // The query answers with a redirect whose Location is an absolute URL on the client's
        // host; the list page comes from the second request.
        const Reply submit = client->get(viewQuery(view));
        EXPECT_EQ(submit.status, 302);
        const std::string location = submit.header("Location");
        const Reply list = client->get(targetOf(location, client->host()));
        EXPECT_EQ(list.status, 200);
        // Only the first page is read, so a long view yields at most forty links.
        return rateLinks(list.body, client->host());
    }
    Reply ratePage(const std::string& link) { return client->get(targetOf(link, client->host())); }

    // The rating form body built from a rating page of the radio layout, every item rated good.
    std::string rateBody(const std::string& page, const std::string& comment) {
        // The token sits in a single-quoted hidden input, hence the ' end marker. It is
        // form-encoded because it goes straight into the body.
        std::string body = "_tb_token_=" +
                           market::formEncode(between(page, "name='_tb_token_' type='hidden' value='", "'")) +
                           "&tradeId=" + between(page, "name=\"tradeId\" value=\"");
        // One match per item, from its good-rating radio button to its comment cell. On the
        // allGood layout there are no such buttons, so only the token and tradeId would be sent.
        const market::RegexPattern items(
            "<input rate:type=\"rate-ok\" type=\"radio\" id=\".*?<td class=\"comment\">",
            market::RegexOption::DotAll | market::RegexOption::MultiLine);
        market::RegexWalker walker(items, page);
        std::string_view match;
        while (walker.next(match)) {
            // The button id is ok_rates followed by the rate id. Trade 11 with two default items
            // gives 1101 and then 1102, and each adds rates<r>=1 with the same comment.
            const std::string r =
                market::textBetween(match, "<input rate:type=\"rate-ok\" type=\"radio\" id=\"ok_rates", "\"");
            body += "&rates" + r + "=1&rateContents" + r + "=" + market::formEncode(comment);
        }
        return body;
    }
    // A copy of the first account's state at call time; take it again after any request whose
    // effect is to be checked.
    json shop() { return server->state()["accounts"][0]; }

    std::unique_ptr<SimServer> server;
    std::unique_ptr<TestClient> client;
};

TEST_F(Rating, ViewsListTheTradesLeftToRateFortyLinksAPage) {
    // Trades 1..41 wait for the seller; 31..35 of them were rated by the buyer too; trade d has a link
    // on each of its two item rows.
    json sold = concat({trades("1", 30), trades("2", 5, true), trades("3", 6)});
    // d1 is buyer-rated and has linkPerItem, so its two items give two links. With 42 trades, that
    // makes 43 links waiting for the seller, more than one page holds.
    sold.push_back({{"tradeId", "d1"},
                    {"buyer", "买家d"},
                    {"buyerRated", true},
                    {"linkPerItem", true},
                    {"items", {item("601", "甲"), item("602", "乙")}}});
    start(sold);
    // first and last are the trade ids on the page's first and last link. The unrated view's first
    // page holds 11..130, 21..25 and 31..35, which is 40 links. The buyer-rated view holds 21..25
    // plus d1's two links.
    struct Case {
        const char* view;
        std::size_t links;
        const char* first; // trade ids
        const char* last;
    } cases[] = {
        {"I_HAS_NOT_COMMENT", 40, "11", "35"},
        {"OTHER_HAS_COMMENT", 7, "21", "d1"},
    };
    const auto linkOf = [&](const std::string& tradeId) {
        return "http://" + client->host() + "/remark_buyer.jhtml?tradeId=" + tradeId + "&isArchive=false";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.view);
        const std::vector<std::string> found = links(c.view);
        ASSERT_EQ(found.size(), c.links);
        EXPECT_EQ(found.front(), linkOf(c.first));
        EXPECT_EQ(found.back(), linkOf(c.last));
    }
    // The view of trades the buyer rated ends with the same link twice.
    const std::vector<std::string> other = links("OTHER_HAS_COMMENT");
    EXPECT_EQ(other[5], other[6]);
    // I_HAS_NOT_COMMENT was read once, in the loop; OTHER_HAS_COMMENT was read there and once more
    // above.
    EXPECT_EQ(shop()["soldListReads"], json({{"I_HAS_NOT_COMMENT", 1}, {"OTHER_HAS_COMMENT", 2}}));
}

TEST_F(Rating, ListIsGbkAndNeedsASession) {
    start(trades("1", 1));
    const Reply submit = client->get(viewQuery("I_HAS_NOT_COMMENT"));
    const Reply list = client->get(targetOf(submit.header("Location"), client->host()));
    // The page is GBK, so expected texts are converted with utf8ToGbk before searching the raw
    // body.
    EXPECT_EQ(list.header("Content-Type"), "text/html;charset=GBK");
    EXPECT_NE(list.body.find(market::utf8ToGbk("买家1")), std::string::npos);
    EXPECT_NE(list.body.find(market::utf8ToGbk("交易成功")), std::string::npos);

    // Without cookie2 the client has no session. Both the list query and a rating page then
    // redirect to the login page with a redirect_url.
    client->cookies().erase("cookie2");
    for (const std::string& target :
         {viewQuery("I_HAS_NOT_COMMENT"), std::string("/remark_buyer.jhtml?tradeId=11")}) {
        const Reply answer = client->get(target);
        EXPECT_EQ(answer.status, 302);
        EXPECT_NE(answer.header("Location").find("/member/login.jhtml?redirect_url="), std::string::npos);
    }
}

TEST_F(Rating, RatePageCarriesEveryInputTheFormReads) {
    json sold = json::array();
    // Trade 81 has a first item with its own rateId, a SKU and a title containing double quotes,
    // plus a plain second item. Trade 82 uses the allGood layout.
    sold.push_back({{"tradeId", "81"},
                    {"buyer", "买家甲"},
                    {"items",
                     {{{"id", "3901"},
                       {"title", "羊毛 \"围巾\""},
                       {"price", "12.50"},
                       {"sku", "颜色:红"},
                       {"rateId", "r81a"}},
                      item("3902", "手套", "5.00")}}});
    sold.push_back(
        {{"tradeId", "82"}, {"buyer", "买家乙"}, {"layout", "allGood"}, {"items", {item("3903", "茶具")}}});
    start(sold);
    const std::vector<std::string> found = links("I_HAS_NOT_COMMENT");
    ASSERT_EQ(found.size(), 2u);

    const std::string radio = ratePage(found[0]).body;
    EXPECT_EQ(between(radio, "name='_tb_token_' type='hidden' value='", "'").size(), 12u);
    EXPECT_EQ(between(radio, "name=\"buyer_or_seller\" value=\""), "seller");
    EXPECT_FALSE(between(radio, "name=\"sellerId\" value=\"").empty());
    EXPECT_EQ(between(radio, "name=\"sellerNick\" value=\""), "shop");
    EXPECT_EQ(between(radio, "name=\"tradeId\" value=\""), "81");
    EXPECT_EQ(between(radio, "name=\"event_submit_do_create_good_bad\" value=\""), "1");
    EXPECT_EQ(between(radio, "name=\"action\" value=\""), "rate/RemarkBuyerAction");
    // The rate ids in item order, joined by commas: the explicit r81a, then the default 8102.
    EXPECT_EQ(between(radio, "name=\"hiddRateIds\" value=\""), "r81a,8102");
    EXPECT_NE(radio.find("<input rate:type=\"rate-ok\" type=\"radio\" id=\""), std::string::npos);
    // Double quotes in the title are written as &quot; so the attribute value stays whole, and the
    // value is GBK like the rest of the page.
    EXPECT_EQ(between(radio, "name=\"auctionTitler81a\" value=\""),
              market::utf8ToGbk("羊毛 &quot;围巾&quot;"));
    EXPECT_EQ(between(radio, "name=\"auctionId8102\" value=\""), "3902");
    EXPECT_EQ(between(radio, "name=\"auctionSkuIdr81a\" value=\""), market::utf8ToGbk("颜色:红"));
    EXPECT_EQ(between(radio, "name=\"auctionPricer81a\" value=\""), "12.50");
    EXPECT_EQ(between(radio, "name=\"smallEndTime8102\" value=\""), "2010-11-20 14:30:00");
    // The picture URL is derived from the item id, 3902 here.
    EXPECT_NE(between(radio, "name=\"auctionPictUrl8102\" value=\"").find("/bao/uploaded/3902_sum.jpg"),
              std::string::npos);
    // One block per item, from its good-rating button to its comment cell.
    const market::RegexPattern items(
        "<input rate:type=\"rate-ok\" type=\"radio\" id=\".*?<td class=\"comment\">",
        market::RegexOption::DotAll | market::RegexOption::MultiLine);
    market::RegexWalker walker(items, radio);
    std::string_view block;
    std::vector<std::string> ids;
    while (walker.next(block))
        ids.push_back(market::textBetween(block, "id=\"ok_rates", "\""));
    EXPECT_EQ(ids, (std::vector<std::string>{"r81a", "8102"}));

    // The allGood page has no per-item radio buttons. Exactly one block, from the good-all
    // checkbox to the rate list, carries a hiddRateIds field.
    const std::string allGood = ratePage(found[1]).body;
    EXPECT_EQ(allGood.find("<input rate:type=\"rate-ok\" type=\"radio\" id=\""), std::string::npos);
    const market::RegexPattern all("<input id\\=\"rate-good-all\" name\\=\"good-all\" "
                                   "type\\=\"checkbox\"\\/>.*?<ul class\\=\"rate-list\">",
                                   market::RegexOption::DotAll | market::RegexOption::MultiLine);
    market::RegexWalker allWalker(all, allGood);
    ASSERT_TRUE(allWalker.next(block));
    EXPECT_EQ(market::textBetween(block, "<input type=\"hidden\" name=\"hiddRateIds\" value=\"", "\""),
              "8201");
    EXPECT_FALSE(allWalker.next(block));
    EXPECT_EQ(between(allGood, "name=\"auctionTitle8201\" value=\""), market::utf8ToGbk("茶具"));
    // Each of the two ratePage calls counts as one read.
    EXPECT_EQ(shop()["ratePageReads"], 2);
}

TEST_F(Rating, GoodRatingIsRecordedWithItsCommentAndLeavesTheView) {
    json sold = trades("1", 2);
    // Trade 11 gets a second item, so its form carries two rates pairs.
    sold[0]["items"].push_back(item("9", "第二件"));
    start(sold);
    const std::vector<std::string> before = links("I_HAS_NOT_COMMENT");
    ASSERT_EQ(before.size(), 2u);
    const std::string page = ratePage(before[0]).body;
    // The comment is GBK-encoded before form encoding, matching the page; the state below holds it
    // as UTF-8.
    const Reply answer =
        client->post("/remarkBuyer.jhtml?", rateBody(page, market::utf8ToGbk("好买家 谢谢")));
    EXPECT_EQ(answer.status, 200);
    EXPECT_NE(answer.body.find(market::utf8ToGbk("评价成功")), std::string::npos);

    const json state = shop();
    const json& post = state["ratingPosts"].at(0);
    // The recorded target keeps the trailing question mark of the post.
    EXPECT_EQ(post["target"], "/remarkBuyer.jhtml?");
    EXPECT_EQ(post["tradeId"], "11");
    EXPECT_EQ(post["outcome"], "rated");
    EXPECT_EQ(post["rates"].size(), 2u);
    EXPECT_TRUE(state["sold"][0]["rated"]);
    for (const json& rated : state["sold"][0]["items"]) {
        EXPECT_EQ(rated["rating"], "1");
        EXPECT_EQ(rated["comment"], "好买家 谢谢");
    }
    EXPECT_FALSE(state["sold"][1]["rated"]);
    // Only trade 12 is still waiting for the seller.
    EXPECT_EQ(links("I_HAS_NOT_COMMENT").size(), 1u);
    // The rated trade stays in the list of every trade, without its link.
    EXPECT_EQ(ratePage(before[0]).body.find("ok_rates"), std::string::npos);
    // Another shop's trades are out of reach.
    EXPECT_FALSE(server->state()["accounts"][1]["sold"][0]["rated"]);
}

TEST_F(Rating, AllGoodBoxRatesEveryItemNamedInIt) {
    json sold = json::array();
    sold.push_back({{"tradeId", "55"},
                    {"buyer", "买家"},
                    {"layout", "allGood"},
                    {"items", {item("1", "a"), item("2", "b")}}});
    start(sold);
    const std::string page = ratePage(links("I_HAS_NOT_COMMENT").at(0)).body;
    const std::string token = between(page, "name='_tb_token_' type='hidden' value='", "'");
    // A rates key can name several rate ids joined by commas. Every item named is rated, and the
    // matching rateContents key gives each the comment ok.
    client->post("/remarkBuyer.jhtml?",
                 "_tb_token_=" + token + "&tradeId=55&rates5501,5502=1&rateContents5501,5502=ok");
    const json state = shop();
    EXPECT_EQ(state["ratingPosts"][0]["outcome"], "rated");
    EXPECT_TRUE(state["sold"][0]["rated"]);
    EXPECT_EQ(state["sold"][0]["items"][1]["comment"], "ok");
}

TEST_F(Rating, PostsThatRateNothing) {
    struct Case {
        const char* label;
        bool refuse, fail;
        const char* tradeId;
        bool rightToken;
        bool withRates;
        int status;
        // Each case restarts the server through start, so ratingPosts[0] is always this case's
        // post.
        const char* outcome;
    } cases[] = {
        {"refusing marketplace", true, false, "11", true, true, 200, "refused"},
        {"failing marketplace", false, true, "11", true, true, 500, "failed"},
        {"stale token", false, false, "11", false, true, 200, "expired"},
        {"another shop's trade", false, false, "71", true, true, 200, "unknownTrade"},
        {"no rating chosen", false, false, "11", true, false, 200, "noRates"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        start(trades("1", 1), c.refuse, c.fail);
        const std::string page = ratePage(links("I_HAS_NOT_COMMENT").at(0)).body;
        // "x" stands for a token the server never handed out.
        const std::string token =
            c.rightToken ? between(page, "name='_tb_token_' type='hidden' value='", "'") : "x";
        const std::string body = "_tb_token_=" + token + "&tradeId=" + c.tradeId +
                                 (c.withRates ? "&rates1101=1&rateContents1101=hi" : "&rateContents1101=hi");
        const Reply answer = client->post("/remarkBuyer.jhtml?", body);
        EXPECT_EQ(answer.status, c.status);
        const json state = shop();
        EXPECT_EQ(state["ratingPosts"].at(0)["outcome"], c.outcome);
        // Whatever the outcome, the trade stays unrated, its comment stays empty and its link
        // stays in the view.
        EXPECT_FALSE(state["sold"][0]["rated"]);
        EXPECT_EQ(state["sold"][0]["items"][0]["comment"], "");
        EXPECT_EQ(links("I_HAS_NOT_COMMENT").size(), 1u);
    }
}

TEST_F(Rating, BrokenRatePageAnswers500) {
    json sold = trades("1", 1);
    // The list still serves this trade's link; only its rating page fails.
    sold[0]["pageError"] = true;
    start(sold);
    EXPECT_EQ(ratePage(links("I_HAS_NOT_COMMENT").at(0)).status, 500);
}

TEST(RatingScenario, RefusesBadTrades) {
    struct Case {
        json trade;
        const char* message;
    } cases[] = {
        {{{"buyer", "b"}, {"items", {item("1", "a")}}}, "accounts[0].sold[0]: missing \"tradeId\""},
        {{{"tradeId", "1&2"}, {"buyer", "b"}, {"items", {item("1", "a")}}},
         "accounts[0].sold[0]: \"tradeId\" must be letters and digits"},
        {{{"tradeId", "1"}, {"buyer", "b"}, {"items", json::array()}},
         "accounts[0].sold[0]: \"items\" must hold at least one item"},
        {{{"tradeId", "1"}, {"buyer", "b"}, {"layout", "grid"}, {"items", {item("1", "a")}}},
         "accounts[0].sold[0]: unknown layout \"grid\" (radio, allGood)"},
        {{{"tradeId", "1"}, {"buyer", "b"}, {"pageError", 1}, {"items", {item("1", "a")}}},
         "accounts[0].sold[0]: \"pageError\" must be true or false"},
        {{{"tradeId", "1"}, {"buyer", "b"}, {"items", {{{"id", "1"}, {"title", "a"}, {"rateId", "x,y"}}}}},
         "accounts[0].sold[0].items[0]: \"rateId\" must be letters and digits"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        // Each bad trade is the only sale of a one-account scenario, so every message begins with
        // accounts[0].sold[0].
        const json scenario = {{"accounts", {{{"name", "s"}, {"password", "p"}, {"sold", {c.trade}}}}}};
        try {
            Scenario::fromJson(scenario);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            // fromJson prefixes each message with "scenario: " followed by the path of the faulty
            // field.
            EXPECT_EQ(std::string(e.what()), std::string("scenario: ") + c.message);
        }
    }
    // Two trades both with id 11 must also be refused; here only the exception type is checked.
    const json twice = {
        {"accounts",
         {{{"name", "s"}, {"password", "p"}, {"sold", concat({trades("1", 1), trades("1", 1)})}}}}};
    EXPECT_THROW(Scenario::fromJson(twice), std::runtime_error);
}

} // namespace
} // namespace vendrel::sim::test
