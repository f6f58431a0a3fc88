/*
 * Tests the simulator's warehouse pages and relisting posts. WarehousePage shares one server and
 * logged-in client across all its tests, so those tests only read. Relisting starts a fresh server
 * per test because its posts move items. readPage parses a page the way the seller tool does, and
 * relistBody builds a post from that page's token and x_id, so each post follows a page read.
 * Checks compare the reply with the state the server exposes.
 */
#include "SimServer.h"
#include "SimSteps.h"
#include "TestClient.h"

#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"
#include "sim/Pages.h"

#include <gtest/gtest.h>

#include <regex>
#include <utility>
#include <vector>

namespace vendrel::sim::test {
namespace {

using nlohmann::json;

// Non-greedy and used with DotAll, so each match runs from one row's checkbox to that row's single
// relist event.
const char* const kRowPattern = "<input name=\"selectedIds\".*?event_submit_do_up_shelf_single";

// Shop "shop": 23 items in category 1 (ids 1001..1023), three in 2, two sold out in 6, none in 7.
// Shop "other" holds item 5001, which the first shop's posts must never move.
json stockScenario(bool keepItems = false, bool failPost = false) {
    json warehouse = json::array();
    for (int i = 1; i <= 23; ++i)
        warehouse.push_back({{"id", std::to_string(1000 + i)},
                             {"title", "羊毛围巾 " + std::to_string(i) + "号"},
                             {"quantity", i},
                             {"category", 1}});
    warehouse[4]["title"] = "特价 \"新款\" 手链 & 耳环"; // item 1005: characters the page must escape
    for (int i = 1; i <= 3; ++i)
        warehouse.push_back({{"id", std::to_string(2000 + i)},
                             {"title", "瓷器 " + std::to_string(i)},
                             {"quantity", 7},
                             {"category", 2}});
    warehouse.push_back({{"id", "6001"}, {"title", "售罄的茶具"}, {"quantity", 0}, {"category", 6}});
    warehouse.push_back({{"id", "6002"}, {"title", "售罄的花瓶"}, {"quantity", 0}, {"category", 6}});
    return {
        {"keepItems", keepItems},
        {"failPost", failPost},
        {"accounts",
         {{{"name", "shop"}, {"password", "pw"}, {"login", "home"}, {"warehouse", warehouse}},
          {{"name", "other"},
           {"password", "pw2"},
           {"login", "home"},
           {"warehouse", {{{"id", "5001"}, {"title", "别家的宝贝"}, {"quantity", 3}, {"category", 1}}}}}}}};
}

struct Row {
    std::string id;
    std::string title;
    std::string quantity;
};

// The page read the way the seller tool reads it: rows by the row pattern, the id and title from
// each row, the quantity looked up in the whole page.
struct ReadPage {
    std::vector<Row> rows;
    std::string xid;
    std::string token;
    std::string maxPage;
};

ReadPage readPage(const std::string& page) {
    ReadPage out;
    out.xid = market::textBetween(page, "<input type=hidden name=\"x_id\" value=\"", "\">");
    out.token = pageToken(page);
    out.maxPage = market::textBetween(page, "var max_page     = ", ";");
    const market::RegexPattern pattern(kRowPattern, market::RegexOption::DotAll);
    market::RegexWalker walker(pattern, page);
    std::string_view match;
    while (walker.next(match)) {
        Row row;
        row.id = market::textBetween(match, "id=\"goods_num:", "\"");
        row.title = market::textBetween(match, "title=\"", "\"");
        // The quantity is searched in the whole page rather than the row. The two spaces before
        // value must match the page exactly.
        row.quantity =
            market::textBetween(page, "onfocus=\"whenChangeGoodsNum('" + row.id + "')\"  value=\"", "\"");
        out.rows.push_back(row);
    }
    return out;
}

// Each item adds a selectedIds field and a goods_num:<id> field, with the colon encoded as %3A.
// Example: {"1020", "5"} gives "&selectedIds=1020&goods_num%3A1020=5".
std::string relistBody(const ReadPage& page, int banner,
                       const std::vector<std::pair<std::string, std::string>>& items) {
    std::string body =
        "_tb_token_=" + page.token + "&banner=" + std::to_string(banner) +
        "&page=1&orderField=0&orderBy=1&singleId=&singleIdNum=&singleIdMinNum=&x_id=" + page.xid +
        "&isarchive=false&recently=true&action=ViewPersonalSaleItemAction&distributionIds=&state=6"
        "&outerId=&title=";
    for (const auto& [id, quantity] : items)
        body += "&selectedIds=" + id + "&goods_num%3A" + id + "=" + quantity;
    return body + "&event_submit_do_delete=&event_submit_do_up_shelf=1&pageNO=";
}

std::vector<std::string> ids(const json& items) {
    std::vector<std::string> out;
    for (const auto& item : items)
        out.push_back(item["id"]);
    return out;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// Pages hold 20 rows. Banner 0 shows all 28 items, so page 2 has 8 rows starting at 1021. Banner 1
// has 23 items, which is 20 then 3. Banner 7 is empty but still reports max page 1.
struct PageCase {
    int banner;
    int page;
    int firstId; // id of the first row; the rows follow in scenario order
    std::size_t rows;
    const char* maxPage;
};

const PageCase kPages[] = {
    {0, 1, 1001, 20, "2"}, {0, 2, 1021, 8, "2"}, {1, 1, 1001, 20, "2"}, {1, 2, 1021, 3, "2"},
    {2, 1, 2001, 3, "1"},  {6, 1, 6001, 2, "1"}, {7, 1, 0, 0, "1"},
};

// Lets gtest print a failing parameter as its banner and page instead of raw bytes.
void PrintTo(const PageCase& c, std::ostream* out) {
    *out << "banner " << c.banner << " page " << c.page;
}

class WarehousePage : public testing::TestWithParam<PageCase> {
protected:
    // Built once for all parameter cases and for EscapedTitleStaysInsideItsAttribute, and deleted
    // after the last of them.
    static void SetUpTestSuite() {
        s_server = new SimServer(stockScenario());
        s_client = new TestClient(s_server->port());
        ASSERT_EQ(logIn(*s_client, "shop", "pw").status, 302);
    }
    static void TearDownTestSuite() {
        delete s_client;
        delete s_server;
    }
    static SimServer* s_server;
    static TestClient* s_client;
};
SimServer* WarehousePage::s_server = nullptr;
TestClient* WarehousePage::s_client = nullptr;

TEST_P(WarehousePage, CarriesEveryMarkerOfItsRows) {
    const PageCase& c = GetParam();
    const Reply reply = s_client->get("/auction/goods/goods_in_stock.htm?banner=" + std::to_string(c.banner) +
                                      (c.page > 1 ? "&page=" + std::to_string(c.page) : ""));
    ASSERT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Content-Type"), "text/html;charset=GBK");
    EXPECT_TRUE(
        contains(reply.body, "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />"));

    const ReadPage page = readPage(reply.body);
    EXPECT_FALSE(page.xid.empty());
    EXPECT_FALSE(page.token.empty());
    EXPECT_EQ(page.maxPage, c.maxPage);
    ASSERT_EQ(page.rows.size(), c.rows);

    const json warehouse = s_server->state()["accounts"][0]["warehouse"];
    std::size_t at = 0;
    // Finds the first row's place in the warehouse; the rows must then follow the scenario order.
    // For banner 7, id 0 matches nothing and no rows are checked.
    while (at < warehouse.size() && warehouse[at]["id"] != std::to_string(c.firstId))
        ++at;
    for (std::size_t i = 0; i < page.rows.size(); ++i, ++at) {
        SCOPED_TRACE(page.rows[i].id);
        ASSERT_LT(at, warehouse.size());
        const json& item = warehouse[at];
        EXPECT_EQ(page.rows[i].id, item["id"]);
        // The page holds HTML-escaped GBK, so the scenario title is escaped and converted before
        // comparing.
        EXPECT_EQ(page.rows[i].title, market::utf8ToGbk(htmlEscape(item["title"].get<std::string>())));
        EXPECT_EQ(page.rows[i].quantity, std::to_string(item["quantity"].get<long long>()));
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, WarehousePage, testing::ValuesIn(kPages),
                         [](const testing::TestParamInfo<PageCase>& caseInfo) {
                             // Names instances like "banner0_page2".
                             return "banner" + std::to_string(caseInfo.param.banner) + "_page" +
                                    std::to_string(caseInfo.param.page);
                         });

TEST_F(WarehousePage, EscapedTitleStaysInsideItsAttribute) {
    const ReadPage page = readPage(s_client->get("/auction/goods/goods_in_stock.htm?banner=1").body);
    ASSERT_GE(page.rows.size(), 5u);
    // Item 1005 is the fifth row of banner 1; its quotes and ampersand must come out as entities
    // so the title attribute is not cut short.
    EXPECT_EQ(page.rows[4].id, "1005");
    EXPECT_EQ(page.rows[4].title, market::utf8ToGbk("特价 &quot;新款&quot; 手链 &amp; 耳环"));
}

class Relisting : public testing::Test {
protected:
    void start(bool keepItems = false, bool failPost = false) {
        server = std::make_unique<SimServer>(stockScenario(keepItems, failPost));
        client = std::make_unique<TestClient>(server->port());
        ASSERT_EQ(logIn(*client, "shop", "pw").status, 302);
    }
    void SetUp() override { start(); }

    ReadPage page(int banner) {
        return readPage(
            client->get("/auction/goods/goods_in_stock.htm?banner=" + std::to_string(banner)).body);
    }
    Reply relist(const ReadPage& from, int banner,
                 const std::vector<std::pair<std::string, std::string>>& items) {
        return client->post("/auction/goods/goods_in_stock.htm", relistBody(from, banner, items));
    }
    json shop() { return server->state()["accounts"][0]; }

    std::unique_ptr<SimServer> server;
    std::unique_ptr<TestClient> client;
};

TEST_F(Relisting, MovesSelectedItemsOnSaleWithThePostedQuantity) {
    const ReadPage before = page(1);
    // The rows go on sale in posted order. 999 is accepted as a quantity, and each gets a
    // "YYYY-MM-DD hh:mm:ss" listing stamp.
    const Reply answer = relist(before, 1, {{"1020", "5"}, {"1019", "999"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_TRUE(contains(answer.body, market::utf8ToGbk("成功上架 2 件宝贝")));

    const json state = shop();
    const json& onSale = state["onSale"];
    ASSERT_EQ(onSale.size(), 2u);
    EXPECT_EQ(ids(onSale), (std::vector<std::string>{"1020", "1019"}));
    EXPECT_EQ(onSale[0]["title"], "羊毛围巾 20号");
    EXPECT_EQ(onSale[0]["quantity"], 5);
    EXPECT_EQ(onSale[1]["quantity"], 999);
    const std::regex stamp(R"(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)");
    EXPECT_TRUE(std::regex_match(onSale[0]["listed"].get<std::string>(), stamp)) << onSale[0]["listed"];
    EXPECT_EQ(state["warehouse"].size(), 28u - 2u);

    const json& post = state["posts"].at(0);
    EXPECT_EQ(post["banner"], 1);
    EXPECT_EQ(post["ids"], json({"1020", "1019"}));
    EXPECT_EQ(post["quantities"], json({"5", "999"}));
    EXPECT_EQ(post["outcome"], "relisted");

    // The first page now shows the items that followed: what lets the next cycle find new ones.
    const ReadPage after = page(1);
    ASSERT_EQ(after.rows.size(), 20u);
    EXPECT_EQ(after.rows[18].id, "1021");
    EXPECT_EQ(after.rows[19].id, "1022");
}

TEST_F(Relisting, IgnoresIdsThatAreNotInThisWarehouse) {
    // The unknown id and the other shop's 5001 are skipped. 1001 moves once, with the quantity
    // from its first occurrence (3).
    relist(page(1), 1, {{"999999", "5"}, {"5001", "5"}, {"1001", "3"}, {"1001", "4"}});
    const json state = server->state();
    EXPECT_EQ(state["accounts"][0]["posts"][0]["moved"], json({"1001"}));
    EXPECT_EQ(ids(state["accounts"][0]["onSale"]), std::vector<std::string>{"1001"});
    EXPECT_EQ(state["accounts"][0]["onSale"][0]["quantity"], 3);
    EXPECT_EQ(ids(state["accounts"][1]["warehouse"]), std::vector<std::string>{"5001"});
}

TEST_F(Relisting, RefusedPostsMoveNothing) {
    using Body = std::string (*)(ReadPage);
    struct Case {
        const char* label;
        const char* outcome;
        Body body;
    };
    const Case cases[] = {
        {"wrong token", "refused",
         [](ReadPage p) {
             p.token = "not-the-token";
             return relistBody(p, 1, {{"1001", "5"}});
         }},
        {"empty token", "refused",
         [](ReadPage p) {
             p.token.clear();
             return relistBody(p, 1, {{"1001", "5"}});
         }},
        {"wrong x_id", "refused",
         [](ReadPage p) {
             p.xid = "0";
             return relistBody(p, 1, {{"1001", "5"}});
         }},
        {"no relisting event", "ignored",
         // The table's one signature; the other cases change their copy.
         // NOLINTNEXTLINE(performance-unnecessary-value-param)
         [](ReadPage p) {
             std::string body = relistBody(p, 1, {{"1001", "5"}});
             const std::string event = "&event_submit_do_up_shelf=1";
             return body.replace(body.find(event), event.size(), "");
         }},
    };
    std::size_t posts = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Every case reads page 1 again, so each post carries current page values apart from the
        // one the case changes.
        const Reply answer = client->post("/auction/goods/goods_in_stock.htm", c.body(page(1)));
        EXPECT_EQ(answer.status, 200);
        EXPECT_TRUE(contains(answer.body, market::utf8ToGbk("操作失败")));
        const json state = shop();
        EXPECT_EQ(state["warehouse"].size(), 28u);
        EXPECT_TRUE(state["onSale"].empty());
        // Refused and ignored posts are still logged, one per case, while the 28 items stay in the
        // warehouse.
        ASSERT_EQ(state["posts"].size(), ++posts);
        EXPECT_EQ(state["posts"].back()["outcome"], c.outcome);
    }
}

TEST_F(Relisting, QuantityMustBeAPositiveWholeNumber) {
    const ReadPage from = page(1);
    relist(
        from, 1,
        {{"1001", "0"}, {"1002", ""}, {"1003", "abc"}, {"1004", "-3"}, {"1005", "1000000"}, {"1006", "1"}});
    const json state = shop();
    EXPECT_EQ(ids(state["onSale"]), std::vector<std::string>{"1006"});
    EXPECT_EQ(state["warehouse"].size(), 27u);
}

TEST_F(Relisting, RefusingMarketplaceAnswersButKeepsTheItems) {
    // With keepItems the post is answered and logged as "kept", but 1020 stays as the last row of
    // page 1.
    start(true, false);
    const ReadPage before = page(1);
    const Reply answer = relist(before, 1, {{"1020", "5"}});
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(shop()["posts"][0]["outcome"], "kept");
    EXPECT_TRUE(shop()["onSale"].empty());
    EXPECT_EQ(page(1).rows.size(), before.rows.size());
    EXPECT_EQ(page(1).rows.back().id, "1020");
}

TEST_F(Relisting, FailingPostAnswers500AndMovesNothing) {
    // failPost answers 500 and logs the posted ids as failed without moving anything.
    start(false, true);
    const Reply answer = relist(page(1), 1, {{"1020", "5"}});
    EXPECT_EQ(answer.status, 500);
    const json state = shop();
    EXPECT_EQ(state["posts"][0]["outcome"], "failed");
    EXPECT_EQ(state["posts"][0]["ids"], json({"1020"}));
    EXPECT_TRUE(state["onSale"].empty());
}

TEST_F(Relisting, PostWithoutSessionIsRedirectedAndNotRecorded) {
    const ReadPage from = page(1);
    // The page is read while logged in, then the session cookie is dropped so that only the post
    // is unauthenticated.
    client->cookies().erase("cookie2");
    const Reply answer = relist(from, 1, {{"1001", "5"}});
    EXPECT_EQ(answer.status, 302);
    EXPECT_TRUE(shop()["posts"].empty());
}

TEST_F(Relisting, StateCountsRequestsPagesAndPostsAndResetRestoresTheScenario) {
    page(1);
    page(1);
    page(6);
    relist(page(2), 2, {{"2003", "7"}});
    const json state = server->state();
    // Login page, login post, four warehouse pages and one post; the simulator's own
    // addresses are not counted.
    EXPECT_EQ(state["requests"], 7);
    EXPECT_EQ(state["accounts"][0]["logins"], 1);
    // Gets are counted per banner 0..7: banner 1 twice, and banners 2 and 6 once each.
    EXPECT_EQ(state["accounts"][0]["stockGets"], json({0, 2, 1, 0, 0, 0, 1, 0}));
    EXPECT_EQ(state["accounts"][1]["logins"], 0);

    TestClient admin(server->port());
    // A reset with an empty body reloads the scenario file, clearing items, posts, counters and
    // sessions.
    const Reply reset = admin.post("/__sim/reset", "");
    EXPECT_EQ(reset.status, 200);
    const json fresh = server->state();
    EXPECT_EQ(fresh["requests"], 0);
    EXPECT_EQ(fresh["accounts"][0]["warehouse"].size(), 28u);
    EXPECT_TRUE(fresh["accounts"][0]["onSale"].empty());
    EXPECT_TRUE(fresh["accounts"][0]["posts"].empty());
    // Sessions do not survive a reset.
    EXPECT_EQ(client->get("/auction/goods/goods_in_stock.htm?banner=1").status, 302);
}

} // namespace
} // namespace vendrel::sim::test
