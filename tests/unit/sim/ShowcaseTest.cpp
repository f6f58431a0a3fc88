/*
 * Tests the simulator's on-sale list, showcase count page and showcase recommend and withdraw
 * posts by driving a SimServer over HTTP with a TestClient. Replies are GBK pages, read the way
 * the seller tool reads them. showcaseScenario builds a shop with 45 on-sale items, two of them in
 * a 5-slot showcase, plus a second shop holding one item. The Showcase fixture logs in as "shop"
 * before each test, and a test needing another scenario calls start again to replace the server
 * and client. Assertions compare both the parsed page and the request log the server keeps under
 * showcase.requests in its state.
 */
#include "SimServer.h"
#include "SimSteps.h"
#include "TestClient.h"

#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"
#include "sim/Scenario.h"
#include "sim/Showcase.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace vendrel::sim::test {
namespace {

using nlohmann::json;

// The nekot value counts() sends by default; the count page answers it with numbers, and
// FormOfTheNekotValue checks that isShowcaseToken accepts it.
const char* const kToken = "dmVuZHJlbHNob3djYQ==1289446200000";

// Item i (1..45) of "shop" was listed i hours after 2010-10-01 00:00, with i seconds; every third
// item shows its time in the plain layout. Items 3 and 4 are in the showcase, which has 5 slots.
json listedAt(int i) {
    // 32 bytes hold the 19 characters plus the terminator.
    char text[32];
    // Example: i = 25 gives day 1 + 25/24 = 2, hour 25 % 24 = 1, minute 25 % 60 = 25, second 25,
    // that is "2010-10-02 01:25:25". Because i is at most 45, the minute always equals i and the
    // day is 1 or 2.
    std::snprintf(text, sizeof text, "2010-10-%02d %02d:%02d:%02d", 1 + i / 24, i % 24, i % 60, i);
    return text;
}

// A caller's showcase object replaces the whole "showcase" of the first account, which
// RefusesWhatTheMarketplaceCannotHold relies on to vary one field at a time.
json showcaseScenario(const json& showcase = {{"slots", 5}, {"items", {"3", "4"}}}) {
    json onSale = json::array();
    for (int i = 1; i <= 45; ++i) {
        // Odd ids get the 围巾 title and even ids the 棉袜 title. The keyword cases depend on this:
        // "棉袜 4" matches items 4, 40, 42 and 44, and "围巾 3" matches items 3 and 31 to 39 odd. The
        // quantity equals the id.
        json item = {{"id", std::to_string(i)},
                     {"title", (i % 2 ? "羊毛围巾 " : "棉袜 ") + std::to_string(i) + "号"},
                     {"quantity", i},
                     {"listed", listedAt(i)}};
        // Items 3, 6, …, 45 use the plain time layout, and every other item uses the marked
        // layout.
        if (i % 3 == 0)
            item["timeCell"] = "plain";
        onSale.push_back(item);
    }
    // The second account's item 900 lets the recommend test check that one shop's post never
    // reaches another shop's goods.
    return {{"accounts",
             {{{"name", "shop"}, {"password", "pw"}, {"onSale", onSale}, {"showcase", showcase}},
              {{"name", "other"},
               {"password", "pw2"},
               {"onSale", {{{"id", "900"}, {"title", "别家的宝贝"}, {"listed", "2010-09-01 08:00:00"}}}},
               {"showcase", {{"slots", 2}}}}}}};
}

// The title is converted to UTF-8, but the time stays in the page's GBK bytes, as
// UnreadableListingTimeIsShownWhole expects.
struct SaleRow {
    std::string id, title, time;
};

struct OnSalePage {
    std::vector<SaleRow> rows;
    std::string token;
    std::string maxPage;
};

// Reads an on-sale page by the seller tool's pattern and markers, both time layouts.
OnSalePage readOnSale(const std::string& page) {
    // The page body is GBK, so every non-ASCII marker and pattern is converted before searching; a
    // UTF-8 marker would never match.
    const std::string marker = market::utf8ToGbk("取消上下架之后修改为发布时间");
    const std::string markerEnd = market::utf8ToGbk("发布时间end");
    // The non-greedy .*? stops at the first edit link, so each match covers exactly one row.
    // DotAll lets that row span line breaks.
    const market::RegexPattern pattern(
        market::utf8ToGbk("class=\"selector\" name=\"selectedIds\" value=\".*?title=\"\">编辑宝贝<\\/a>"),
        market::RegexOption::DotAll);
    OnSalePage out;
    out.token = pageToken(page);
    out.maxPage = market::textBetween(page, "var max_page     = ", ";");
    market::RegexWalker walker(pattern, page);
    std::string_view match;
    while (walker.next(match)) {
        SaleRow row;
        row.id = market::textBetween(match, "<input type=\"hidden\" name=\"recommend:", "\"");
        row.title = market::gbkToUtf8(market::textBetween(match, "title=\"", "\""));
        // Marked layout: the time sits between the two comment markers. The date comes from "<td>"
        // up to "<br", and the clock from "/>" up to "</td>", joined by one space.
        const std::string marked = market::textBetween(match, marker, markerEnd);
        if (!marked.empty()) {
            row.time =
                market::textBetween(marked, "<td>", "<br") + " " + market::textBetween(marked, "/>", "</td>");
        } else {
            // Plain layout: take the cell between the right-aligned 10% cell and the col-right
            // cell, then keep only the inner td's text.
            std::string cell = market::textBetween(
                market::textBetween(match, "<td width=\"10%\" align=\"right\">", "<td class=\"col-right\">"),
                "<td>", "</td>");
            // Strips spaces and line breaks on both sides, so the <br /> search and the comparison
            // see only the cell text.
            cell = cell.substr(cell.find_first_not_of(" \r\n"));
            cell = cell.substr(0, cell.find_last_not_of(" \r\n") + 1);
            // "<br />" is six characters and becomes one space. A date, <br /> and a clock
            // therefore read as "date clock", and a cell with nothing after the break keeps a
            // trailing space.
            row.time = cell.replace(cell.find("<br />"), 6, " ");
        }
        out.rows.push_back(row);
    }
    return out;
}

std::vector<std::string> ids(const OnSalePage& page) {
    std::vector<std::string> out;
    for (const auto& row : page.rows)
        out.push_back(row.id);
    return out;
}

// The range is descending and inclusive: range(5, 1) is {"5", "4", "3", "2", "1"}. It is empty
// when from is below downTo.
std::vector<std::string> range(int from, int downTo) {
    std::vector<std::string> out;
    for (int i = from; i >= downTo; --i)
        out.push_back(std::to_string(i));
    return out;
}

// The keyword is appended without form encoding, so GBK bytes reach the server raw; the "keyword
// as raw GBK bytes" case depends on this. notPromoted adds recommend=0, which leaves showcase
// items out.
std::string listBody(const std::string& token, long long page, bool notPromoted, const std::string& keyword) {
    return "_tb_token_=" + token + "&pageName=goodsOnSale&banner=&page=" + std::to_string(page) +
           "&orderField=2&orderBy=1&singleId=&singleIdNum=&singleIdMinNum=&action="
           "ViewPersonalSaleItemAction" +
           (notPromoted ? "&recommend=0" : "") + "&distributionIds=&title=" + keyword;
}

// "recommend" fills only do_recommend and "withdraw" only do_unrecommend; any other event leaves
// both empty. Each id becomes one repeated productID field, in the given order.
std::string showcaseBody(const std::string& event, const std::vector<std::string>& ids) {
    std::string body = "action=recommend%2Fsearch_item_action&page=1&pageSize=40&searchType=2&productTitle="
                       "&event_submit_do_recommend=" +
                       std::string(event == "recommend" ? "anything" : "") +
                       "&event_submit_do_unrecommend=" + (event == "withdraw" ? "anything" : "");
    for (const auto& id : ids)
        body += "&productID=" + id;
    return body + "&pageNO=";
}

// The pattern is pure ASCII, so it needs no GBK conversion. Ids come back in page order.
std::vector<std::string> promotedIds(const std::string& page) {
    const market::RegexPattern pattern(
        "<input type=\"checkbox\" class=\"selector\" name=\"productID\" promoted=\"1\" value=\".*?\">",
        market::RegexOption::None);
    std::vector<std::string> out;
    market::RegexWalker walker(pattern, page);
    std::string_view match;
    while (walker.next(match))
        out.push_back(market::textBetween(match, "value=\"", "\""));
    return out;
}

class Showcase : public testing::Test {
protected:
    // Reassigning the unique_ptrs destroys the previous SimServer, which stops its thread and
    // removes its scenario file. The login must answer 302 before any test step runs.
    void start(const json& scenario = showcaseScenario()) {
        server = std::make_unique<SimServer>(scenario);
        client = std::make_unique<TestClient>(server->port());
        ASSERT_EQ(logIn(*client, "shop", "pw").status, 302);
    }
    void SetUp() override { start(); }

    Reply listPost(const std::string& body) { return client->post("/auction/goods/goods_on_sale.htm", body); }
    // An empty nekot sends "nekot=" with no value, which the count page refuses.
    Reply counts(const std::string& nekot = kToken) {
        return client->get("/mytaobao/recommend/search_recommend_item.htm?nekot=" + nekot);
    }
    Reply showcasePost(const std::string& event, const std::vector<std::string>& ids) {
        return client->post("/mytaobao/recommend/search_recommend_item.jhtml", showcaseBody(event, ids));
    }
    // Each call fetches fresh state, so read it again after every step you want to observe.
    // accounts[0] is "shop".
    json shop() { return server->state()["accounts"][0]; }

    std::unique_ptr<SimServer> server;
    std::unique_ptr<TestClient> client;
};

TEST_F(Showcase, OnSaleListPagesNewestFirstWithFilters) {
    // The first post carries no token yet and is still answered with the list, as the first case
    // also shows. Its token is reused by the later posts.
    const std::string token = readOnSale(listPost(listBody("", 0, false, "")).body).token;
    ASSERT_FALSE(token.empty());
    struct Case {
        const char* label;
        std::string target; // empty: post the body
        std::string body;
        std::vector<std::string> ids;
        const char* maxPage;
    } cases[] = {
        {"page 0 shows page 1", "", listBody("", 0, false, ""), range(45, 26), "3"},
        {"page 2", "", listBody(token, 2, false, ""), range(25, 6), "3"},
        {"last page", "", listBody(token, 3, false, ""), range(5, 1), "3"},
        {"past the end shows the last page", "", listBody(token, 9, false, ""), range(5, 1), "3"},
        {"recommend=0 leaves out the showcase", "", listBody(token, 3, true, ""), {"5", "2", "1"}, "3"},
        {"keyword as raw GBK bytes",
         "",
         listBody(token, 1, false, market::utf8ToGbk("棉袜 4")),
         {"44", "42", "40", "4"},
         "1"},
        {"GET with page and keyword",
         "/auction/goods/goods_on_sale.htm?page=1&title=" + market::formEncode(market::utf8ToGbk("围巾 3")),
         "",
         {"39", "37", "35", "33", "31", "3"},
         "1"},
        {"GET past the end", "/auction/goods/goods_on_sale.htm?page=5", "", range(5, 1), "3"},
    };
    // With 45 items at 20 per page there are 3 pages, newest (id 45) first. Page 0 and pages past
    // the end show page 1 and page 3. With recommend=0, items 3 and 4 drop out, leaving 43 items:
    // still 3 pages, and page 3 holds 5, 2 and 1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const Reply reply = c.target.empty() ? listPost(c.body) : client->get(c.target);
        ASSERT_EQ(reply.status, 200);
        EXPECT_EQ(reply.header("Content-Type"), "text/html;charset=GBK");
        const OnSalePage page = readOnSale(reply.body);
        EXPECT_EQ(ids(page), c.ids);
        EXPECT_EQ(page.maxPage, c.maxPage);
        // Every page, including the GET answers, carries the same form token.
        EXPECT_EQ(page.token, token);
    }
}

// Each row is checked against the scenario item with its id. Example: item 25 listed "2010-10-02
// 01:25:25" must read "2010-10-02 01:25".
TEST_F(Showcase, RowsCarryTitleAndListingTimeInBothLayouts) {
    const json onSale = shop()["onSale"];
    for (int page = 1; page <= 3; ++page) {
        const OnSalePage read = readOnSale(listPost(listBody("", page, false, "")).body);
        for (const SaleRow& row : read.rows) {
            SCOPED_TRACE(row.id);
            // Scenario items are stored in id order, so id i sits at index i − 1; at() throws on
            // an id outside 1..45.
            const json& item = onSale.at(std::stoi(row.id) - 1);
            EXPECT_EQ(row.title, item["title"]);
            // The list shows hours and minutes only.
            EXPECT_EQ(row.time, item["listed"].get<std::string>().substr(0, 16));
        }
    }
}

TEST_F(Showcase, UnreadableListingTimeIsShownWhole) {
    json scenario = showcaseScenario();
    scenario["accounts"][0]["onSale"][0]["listed"] = "即将下架";
    scenario["accounts"][0]["onSale"][2]["listed"] = "即将下架";
    start(scenario);
    const OnSalePage page = readOnSale(listPost(listBody("", 1, false, "")).body);
    ASSERT_GE(page.rows.size(), 2u);
    // Item 1 has the marked layout, item 3 the plain one; a text that is no time sorts first.
    EXPECT_EQ(page.rows[0].id, "1");
    // The marked layout has no clock after the break, so the time ends with the joining space.
    EXPECT_EQ(page.rows[0].time, market::utf8ToGbk("即将下架") + " ");
    EXPECT_EQ(page.rows[1].id, "3");
    EXPECT_EQ(page.rows[1].time, market::utf8ToGbk("即将下架") + " ");
}

TEST_F(Showcase, WrongTokenIsRefusedAndEveryRequestIsRecorded) {
    // A wrong token gets a page with no rows and the failure text, but it is still logged as a
    // refused request.
    const Reply refused = listPost(listBody("not-the-token", 2, false, ""));
    EXPECT_TRUE(readOnSale(refused.body).rows.empty());
    EXPECT_NE(refused.body.find(market::utf8ToGbk("操作失败")), std::string::npos);

    // The raw request sends exact header bytes. The log keeps Accept-Language, Expect, Referer and
    // User-Agent, and drops Host, Cookie and X-Other.
    const std::string raw =
        "GET /auction/goods/goods_on_sale.htm?page=2&title=x HTTP/1.1\r\nHost: " + client->host() +
        "\r\nCookie: cookie2=" + client->cookies()["cookie2"] +
        "\r\nAccept-Language: zh-cn\r\nReferer: http://r/\r\nExpect: 100-continue\r\n"
        "User-Agent: UA\r\nX-Other: 1\r\n\r\n";
    EXPECT_EQ(client->raw(raw).status, 200);

    // Only the two list requests are logged here; the login requests do not appear in
    // showcase.requests.
    const json requests = shop()["showcase"]["requests"];
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[0]["kind"], "onSalePost");
    EXPECT_EQ(requests[0]["page"], 2);
    EXPECT_EQ(requests[0]["token"], "not-the-token");
    EXPECT_EQ(requests[0]["outcome"], "refused");
    EXPECT_EQ(requests[1]["kind"], "onSaleGet");
    EXPECT_EQ(requests[1]["keyword"], "x");
    EXPECT_EQ(requests[1]["outcome"], "listed");
    // nlohmann::json objects compare by key regardless of insertion order.
    EXPECT_EQ(requests[1]["headers"], json({{"Accept-Language", "zh-cn"},
                                            {"Expect", "100-continue"},
                                            {"Referer", "http://r/"},
                                            {"User-Agent", "UA"}}));
}

TEST_F(Showcase, PageFailsOnceThenAnswers) {
    json scenario = showcaseScenario();
    // Page 2 fails only on its first request. The retry and the request for page 1 answer
    // normally, and all three are logged in order.
    scenario["accounts"][0]["showcase"]["failPagesOnce"] = {2};
    start(scenario);
    EXPECT_EQ(listPost(listBody("", 2, false, "")).status, 500);
    EXPECT_EQ(listPost(listBody("", 2, false, "")).status, 200);
    EXPECT_EQ(listPost(listBody("", 1, false, "")).status, 200);
    const json requests = shop()["showcase"]["requests"];
    std::vector<std::string> outcomes;
    for (const auto& r : requests)
        outcomes.push_back(r["outcome"]);
    EXPECT_EQ(outcomes, (std::vector<std::string>{"failed", "listed", "listed"}));
}

TEST_F(Showcase, CountPageTellsAllowedAndUsedSlots) {
    const std::string allowed = market::utf8ToGbk("目前系统允许您最多拥有");
    const std::string used = market::utf8ToGbk("您当前已经橱窗推荐了");
    const std::string piece = market::utf8ToGbk("件");
    // Cuts from the marker to the next 件, then takes the number between <em> and </em>.
    const auto number = [&](const std::string& page, const std::string& marker) {
        return market::textBetween(market::textBetween(page, marker, piece) + piece, "<em>", "</em>");
    };
    const Reply ok = counts();
    EXPECT_EQ(ok.status, 200);
    EXPECT_EQ(number(ok.body, allowed), "5");
    // Five slots are allowed and two are used by items 3 and 4.
    EXPECT_EQ(number(ok.body, used), "2");

    // The bad tokens are one digit short, a non-"=" character before the digits, and empty. Each
    // still gets status 200, but with no numbers.
    for (const char* bad : {"dmVuZHJlbHNob3djYQ==128944620000", "dmVuZHJlbHNob3djYQ=a1289446200000", ""}) {
        SCOPED_TRACE(bad);
        const Reply refused = counts(bad);
        EXPECT_EQ(refused.status, 200);
        EXPECT_EQ(number(refused.body, allowed), "");
        EXPECT_EQ(number(refused.body, used), "");
    }
    const json requests = shop()["showcase"]["requests"];
    // The accepted request is logged first, followed by the three refusals.
    EXPECT_EQ(requests[0]["token"], kToken);
    EXPECT_EQ(requests[0]["outcome"], "counted");
    EXPECT_EQ(requests[1]["outcome"], "refused");

    // failCountPage needs its own server, so start replaces the logged-in fixture.
    json failing = showcaseScenario();
    failing["accounts"][0]["showcase"]["failCountPage"] = true;
    start(failing);
    EXPECT_EQ(counts().status, 500);
}

TEST_F(Showcase, RecommendFillsFreeSlotsOnlyAndWithdrawEmptiesThem) {
    // Item 900 belongs to another shop, item 3 is in already, 99 does not exist.
    const Reply recommended = showcasePost("recommend", {"900", "45", "3", "99", "44", "43", "42"});
    EXPECT_EQ(recommended.status, 200);
    json state = shop();
    EXPECT_EQ(state["showcase"]["items"], json({"3", "4", "45", "44", "43"}));
    EXPECT_EQ(state["showcase"]["requests"][0]["kind"], "recommend");
    EXPECT_EQ(state["showcase"]["requests"][0]["changed"], json({"45", "44", "43"}));
    EXPECT_EQ(state["showcase"]["requests"][0]["outcome"], "full");
    EXPECT_TRUE(server->state()["accounts"][1]["showcase"]["items"].empty());

    // The showcase list shows the promoted items with promoted="1" boxes.
    const Reply list =
        client->post("/mytaobao/recommend/search_recommend_item.jhtml",
                     "page=1&pageSize=80&searchType=2&productTitle=&Submit3222=%CB%D1%CB%F7&pageNO=");
    // The promoted boxes list the showcase in its stored order.
    EXPECT_EQ(promotedIds(list.body), (std::vector<std::string>{"3", "4", "45", "44", "43"}));

    // Item 12 is not in the showcase, so only 4 and 44 come out. This withdraw is the third logged
    // request, after the recommend and the list post.
    showcasePost("withdraw", {"4", "44", "12"});
    state = shop();
    EXPECT_EQ(state["showcase"]["items"], json({"3", "45", "43"}));
    EXPECT_EQ(state["showcase"]["requests"][2]["changed"], json({"4", "44"}));
    const Reply counted = counts();
    EXPECT_NE(counted.body.find(market::utf8ToGbk("您当前已经橱窗推荐了 <em>3</em>")), std::string::npos);
}

// A failing recommend answers 500, leaves the showcase unchanged, and still logs the posted ids.
TEST_F(Showcase, FailingRecommendChangesNothing) {
    json scenario = showcaseScenario();
    scenario["accounts"][0]["showcase"]["failRecommend"] = true;
    start(scenario);
    EXPECT_EQ(showcasePost("recommend", {"45"}).status, 500);
    const json state = shop();
    EXPECT_EQ(state["showcase"]["items"], json({"3", "4"}));
    EXPECT_EQ(state["showcase"]["requests"][0]["outcome"], "failed");
    EXPECT_EQ(state["showcase"]["requests"][0]["ids"], json({"45"}));
}

TEST_F(Showcase, PagesNeedALogin) {
    // Without the session cookie every showcase address redirects to login, and nothing is logged.
    client->cookies().erase("cookie2");
    EXPECT_EQ(counts().status, 302);
    EXPECT_EQ(listPost(listBody("", 1, false, "")).status, 302);
    EXPECT_EQ(showcasePost("recommend", {"45"}).status, 302);
    EXPECT_TRUE(shop()["showcase"]["requests"].empty());
}

TEST(ShowcaseScenario, RefusesWhatTheMarketplaceCannotHold) {
    struct Case {
        const char* label;
        json showcase;
        json timeCell;
        const char* message;
    } cases[] = {
        {"item not on sale",
         {{"items", {"7", "nope"}}},
         nullptr,
         "accounts[0].showcase: item nope is not on sale"},
        {"item twice", {{"items", {"7", "7"}}}, nullptr, "accounts[0].showcase: item 7 occurs twice"},
        {"negative slots", {{"slots", -1}}, nullptr, "\"slots\" must be a whole number, 0 or more"},
        {"bad page list", {{"failPagesOnce", {"two"}}}, nullptr, "\"failPagesOnce\" must be an array"},
        {"bad flag", {{"failRecommend", 1}}, nullptr, "\"failRecommend\" must be true or false"},
        {"bad time cell", {{"slots", 1}}, "boxed", "accounts[0].onSale[6]: \"timeCell\" must be"},
    };
    // Each case must make fromJson throw a runtime_error whose message contains the expected text;
    // acceptance is a failure.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        json scenario = showcaseScenario(c.showcase);
        if (!c.timeCell.is_null())
            scenario["accounts"][0]["onSale"][6]["timeCell"] = c.timeCell;
        try {
            Scenario::fromJson(scenario);
            ADD_FAILURE() << "accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }
    // More items in the showcase than slots is a shop whose allowance shrank: accepted.
    EXPECT_EQ(Scenario::fromJson(showcaseScenario({{"slots", 1}, {"items", {"1", "2"}}}))
                  .accounts[0]
                  .showcase.items.size(),
              2u);
}

// The accepted forms are Base64 characters including + and /, then "==", then 13 digits.
TEST(ShowcaseToken, FormOfTheNekotValue) {
    EXPECT_TRUE(isShowcaseToken(kToken));
    EXPECT_TRUE(isShowcaseToken("ab+/cdefghijklmnop==0000000000000"));
    EXPECT_FALSE(isShowcaseToken("dmVuZHJlbHNob3djYQ==128944620000"));  // 12 digits
    EXPECT_FALSE(isShowcaseToken("dmVuZHJlbHNob3djYQ=x1289446200000")); // no "=="
    EXPECT_FALSE(isShowcaseToken("dmVuZHJlbHNob3dj-Q==1289446200000")); // not Base64
    EXPECT_FALSE(isShowcaseToken("dmVuZHJlbHNob3djYQ==12894462000a0")); // not a digit
}

} // namespace
} // namespace vendrel::sim::test
