#include "FaultyServer.h"
#include "PassFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>

using namespace vendrel;
using namespace vendrel::e2e;
using store::Value;

namespace {

// A function, not a constant: a namespace-scope value would be computed before the day-count
// conversion of the store is initialised.
store::DateTime passTime() {
    return store::makeDateTime(2024, 11, 15, 9, 30, 0);
}

nlohmann::json concat(std::initializer_list<nlohmann::json> parts) {
    nlohmann::json all = nlohmann::json::array();
    for (const auto& part : parts)
        for (const auto& item : part)
            all.push_back(item);
    return all;
}

std::vector<std::string> ids(const std::string& prefix, std::initializer_list<int> numbers) {
    std::vector<std::string> out;
    for (int n : numbers)
        out.push_back(prefix + std::to_string(n));
    return out;
}

std::vector<std::string> range(const std::string& prefix, int from, int downTo) {
    std::vector<std::string> out;
    for (int n = from; n >= downTo; --n)
        out.push_back(prefix + std::to_string(n));
    return out;
}

// One shop "s" with the warehouse, one account with the relisting columns; one forced pass.
struct RelistRun {
    RelistRun(const nlohmann::json& warehouse, const std::vector<std::pair<std::string, Value>>& columns,
              bool keepItems = false, bool failPost = false, bool failStockAfterPost = false)
        : sim(scenario({shop("s", "pw", warehouse)}, keepItems, failPost, failStockAfterPost)),
          home(sim.port()) {
        home.addAccount("s", "pw", columns);
    }
    void run() {
        TestClock clock(passTime());
        home.runPass(host, clock, true);
        shopState = sim.account("s");
    }
    std::string remark() {
        const auto rows = home.execLog();
        return rows.empty() ? std::string() : rows.back().remark;
    }

    SimProgram sim;
    PassHome home;
    RecordingHost host;
    nlohmann::json shopState;
};

} // namespace

TEST(Relist, LimitTable) {
    struct Case {
        const char* name;
        nlohmann::json warehouse;
        std::vector<int> categories;
        long long limit;
        std::vector<std::vector<std::string>> posts;
        std::array<int, 8> stockGets;
        const char* remark;
    } cases[] = {
        {"limit 0: no request at all", stockItems("a", 3, 1), {1, 2}, 0, {}, {}, "上架 0 件"},
        // The second category starts below the limit and takes up to the limit again; the third
        // does not start.
        {"limit 5 with 3 taken, then a second category",
         concat({stockItems("a", 3, 1), stockItems("b", 10, 2), stockItems("c", 4, 3)}),
         {1, 2, 3},
         5,
         {ids("a", {3, 2, 1}), ids("b", {10, 9, 8, 7, 6})},
         {0, 2, 2, 0, 0, 0, 0, 0},
         "上架 8 件"},
        {"limit 50 across full pages",
         stockItems("a", 45, 1),
         {1},
         50,
         {range("a", 20, 1), range("a", 40, 21), range("a", 45, 41)},
         {0, 4, 0, 0, 0, 0, 0, 0},
         "上架 45 件"},
        {"limit 50, the last full page followed by an empty one",
         stockItems("a", 40, 1),
         {1},
         50,
         {range("a", 20, 1), range("a", 40, 21)},
         {0, 3, 0, 0, 0, 0, 0, 0},
         "上架 40 件"},
        {"limit 5 on a full page",
         stockItems("a", 25, 1),
         {1},
         5,
         {range("a", 20, 16)},
         {0, 2, 0, 0, 0, 0, 0, 0},
         "上架 5 件"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelistRun r(c.warehouse, relisting(c.categories, c.limit));
        r.run();
        EXPECT_EQ(postedIds(r.shopState), c.posts);
        EXPECT_EQ(r.shopState.at("stockGets").get<std::vector<int>>(),
                  std::vector<int>(c.stockGets.begin(), c.stockGets.end()));
        EXPECT_EQ(r.remark().substr(0, std::string(c.remark).size()), c.remark);
        if (c.limit == 0) {
            EXPECT_EQ(r.host.countRunLog("仓库("), 0);
        }
        for (const auto& post : r.shopState.at("posts"))
            EXPECT_EQ(post.at("outcome"), "relisted");
    }
}

TEST(Relist, TakesTheLastRowFirstAndListsTitlesUnchanged) {
    RelistRun r(nlohmann::json::array(
                    {stockItem("701", "Blue shirt", 3, 1), stockItem("702", "红色 连衣裙  M码", 4, 1),
                     stockItem("703", "景德镇青花瓷茶具套装", 5, 1), stockItem("704", "last row", 6, 1),
                     stockItem("801", "羊毛围巾", 2, 2)}),
                relisting({1, 2}, 3));
    r.run();
    EXPECT_EQ(postedIds(r.shopState), (std::vector<std::vector<std::string>>{{"704", "703", "702"}}));
    const std::vector<std::string> expected = {
        "正在检查 s 的设置.",
        "正在检查 s 的上架设置.",
        "s 仓库(1)成功上架3件: \r\nlast row\r\n景德镇青花瓷茶具套装\r\n红色 连衣裙  M码\r\n",
        "正在检查 s 的推荐设置.",
        "s 没有可推荐的宝贝或没有可用的推荐位.", // the shop has no showcase slots
        "s 本次上架 3 件,推荐 0 件,评价 0 件.",  // a new account shows notices
        "s 检查完毕.\r\n",
    };
    EXPECT_EQ(r.host.runLog(), expected);
    EXPECT_EQ(r.host.countRunLog("Blue shirt"), 0);
    const auto statuses = r.host.statuses();
    EXPECT_NE(std::find(statuses.begin(), statuses.end(), "   s 仓库(1)成功上架 3 件."), statuses.end());
    EXPECT_EQ(r.remark(), "上架 3 件,推荐 0 件,您没有使用自动评价功能");
}

TEST(Relist, QuantityRules) {
    struct Case {
        const char* name;
        bool keepExisting;
        long long setQuantity;
        std::vector<std::string> quantities; // posted, in the order taken
        std::vector<std::string> listed;     // as the run log names them: "999" in place of 0 is marked
    } cases[] = {
        // Category 1: 7 and 0 on the page (last row first); category 5: 3 on the page.
        {"own quantity", true, 12, {"999", "7", "12"}, {"none，件数 999（原件数 0）", "seven", "sold out"}},
        {"own quantity, set quantity 0",
         true,
         0,
         {"999", "7", "999"},
         {"none，件数 999（原件数 0）", "seven", "sold out，件数 999（原件数 0）"}},
        {"set quantity", false, 12, {"12", "12", "12"}, {"none", "seven", "sold out"}},
        {"set quantity 0",
         false,
         0,
         {"999", "999", "999"},
         {"none，件数 999（原件数 0）", "seven，件数 999（原件数 0）", "sold out，件数 999（原件数 0）"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelistRun r(nlohmann::json::array({stockItem("11", "seven", 7, 1), stockItem("12", "none", 0, 1),
                                           stockItem("51", "sold out", 3, 5)}),
                    relisting({1, 5}, 10, c.keepExisting, c.setQuantity));
        r.run();
        std::vector<std::string> posted;
        for (const auto& post : r.shopState.at("posts"))
            for (const auto& q : post.at("quantities"))
                posted.push_back(q.get<std::string>());
        EXPECT_EQ(posted, c.quantities);
        std::vector<std::string> listed;
        for (const std::string& line : r.host.runLog()) {
            if (line.rfind("s 仓库(", 0) != 0 || line.find("成功上架") == std::string::npos)
                continue;
            for (std::size_t pos = line.find("\r\n"); pos != std::string::npos && pos + 2 < line.size();) {
                const std::size_t next = line.find("\r\n", pos + 2);
                listed.push_back(line.substr(pos + 2, next - pos - 2));
                pos = next;
            }
        }
        EXPECT_EQ(listed, c.listed);
        // Every item went on sale with a quantity the marketplace accepts.
        EXPECT_EQ(r.shopState.at("onSale").size(), 3u);
    }
}

TEST(Relist, CountsOnlyTheItemsThatLeftTheWarehouse) {
    struct Case {
        const char* name;
        nlohmann::json warehouse;
        bool keepItems;
        bool failStockAfterPost;
        std::vector<std::string> posted;
        std::vector<std::string> runLog; // the chore's lines, in order
        const char* remark;
        std::size_t onSale;
    } cases[] = {
        {"a marketplace that keeps the items",
         stockItems("a", 2, 1),
         true,
         false,
         ids("a", {2, 1}),
         {"s 仓库(1)上架未生效：2 件宝贝仍在仓库中。\r\nitem a2\r\nitem a1\r\n"},
         "上架 0 件",
         0},
        // The marketplace keeps back a quantity above 999999, whatever its answer says.
        {"one item of three kept",
         nlohmann::json::array({stockItem("11", "七件", 7, 1), stockItem("12", "太多", 2000000, 1),
                                stockItem("13", "三件", 3, 1)}),
         false,
         false,
         {"13", "12", "11"},
         {"s 仓库(1)成功上架2件: \r\n三件\r\n七件\r\n",
          "s 仓库(1)上架未生效：1 件宝贝仍在仓库中。\r\n太多\r\n"},
         "上架 2 件",
         2},
        {"the page cannot be read again",
         stockItems("a", 3, 1),
         false,
         true,
         ids("a", {3, 2, 1}),
         {"读取宝贝列表失败(1):HTTP/1.1 500 Internal Server Error",
          "s 仓库(1)提交上架3件已被接受，未能重新读取仓库核实：\r\nitem a3\r\nitem a2\r\nitem a1\r\n"},
         "上架 3 件",
         3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RelistRun r(c.warehouse, relisting({1}, 5), c.keepItems, false, c.failStockAfterPost);
        r.run();
        EXPECT_EQ(postedIds(r.shopState), std::vector<std::vector<std::string>>{c.posted});
        // The first page once more after the post, and nothing posted again.
        EXPECT_EQ(r.shopState.at("stockGets").at(1), 2);
        auto log = r.host.runLog();
        const auto from = std::find(log.begin(), log.end(), "正在检查 s 的上架设置.");
        ASSERT_NE(from, log.end());
        const auto to = std::find(log.begin(), log.end(), "正在检查 s 的推荐设置.");
        EXPECT_EQ(std::vector<std::string>(from + 1, to), c.runLog);
        EXPECT_EQ(r.remark().substr(0, std::string(c.remark).size()), c.remark);
        EXPECT_EQ(r.shopState.at("onSale").size(), c.onSale);
    }
}

TEST(Relist, RefusingMarketplaceEndsTheCategory) {
    RelistRun r(stockItems("a", 25, 1), relisting({1}, 50), /*keepItems=*/true);
    r.run();
    // One post; the next page shows the same twenty items again, so the category ends.
    EXPECT_EQ(postedIds(r.shopState), (std::vector<std::vector<std::string>>{range("a", 20, 1)}));
    EXPECT_EQ(r.shopState.at("warehouse").size(), 25u);
    EXPECT_EQ(r.host.countRunLog("s 仓库(1)上架未生效：20 件宝贝仍在仓库中。"), 1);
    EXPECT_EQ(r.remark(), "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：仓库(1)上架未生效");
    EXPECT_FALSE(r.home.execLog().back().executed);
}

TEST(Relist, FailedPostIsNotCounted) {
    RelistRun r(concat({stockItems("a", 25, 1), stockItems("b", 2, 2)}), relisting({1, 2}, 50), false,
                /*failPost=*/true);
    r.run();
    // Each category ends after its failed post; nothing is counted or called a success.
    EXPECT_EQ(postedIds(r.shopState),
              (std::vector<std::vector<std::string>>{range("a", 20, 1), ids("b", {2, 1})}));
    EXPECT_EQ(r.host.countRunLog("成功上架"), 0);
    EXPECT_EQ(r.host.countRunLog("s 仓库(1)上架失败：HTTP/1.1 500"), 1);
    EXPECT_EQ(r.host.countRunLog("s 仓库(2)上架失败：HTTP/1.1 500"), 1);
    const auto statuses = r.host.statuses();
    EXPECT_EQ(std::count_if(
                  statuses.begin(), statuses.end(),
                  [](const std::string& s) { return s.rfind("   s 仓库(1)上架失败：HTTP/1.1 500", 0) == 0; }),
              1);
    EXPECT_EQ(r.remark(),
              "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：仓库(1)上架失败，仓库(2)上架失败");
    EXPECT_FALSE(r.home.execLog().back().executed);
}

TEST(Relist, APostWhoseAnswerWasLostCountsWhatLeftTheWarehouse) {
    // The marketplace relists the items, but the connection is reset before its answer arrives.
    RelistRun r(stockItems("a", 3, 1), relisting({1}, 5));
    FaultyServer faulty(Fault::ResetAfterPost, r.sim.host());
    r.home.setHost("SELL_HOST", faulty.host());
    r.run();
    EXPECT_EQ(r.shopState.at("onSale").size(), 3u);
    EXPECT_EQ(r.host.countRunLog("s 仓库(1)上架失败："), 1);
    EXPECT_EQ(r.host.countRunLog("s 仓库(1)成功上架3件: "), 1);
    // No relisting failure: every item left. The showcase's listing is a post to the same host,
    // reset the same way, and is the only failure.
    EXPECT_EQ(r.remark(), "上架 3 件,推荐 0 件,您没有使用自动评价功能；失败：出售中的宝贝读取失败");
    EXPECT_TRUE(r.home.execLog().back().executed);
}

// A warehouse page that cannot be read is a failure of the chore, not an empty warehouse: only the
// failure is said, and the row, the run log's end of the account and the outcome name it.
TEST(Relist, UnreadableWarehousePageIsAFailureNotAnEmptyWarehouse) {
    RelistRun r(stockItems("a", 3, 1), relisting({1}, 5));
    r.home.setHost("SELL_HOST", "127.0.0.1:9"); // nothing listens there
    r.run();
    const auto log = r.host.runLog();
    const auto failed = std::find_if(
        log.begin(), log.end(), [](const std::string& l) { return l.rfind("读取宝贝列表失败(1):", 0) == 0; });
    ASSERT_NE(failed, log.end());
    EXPECT_NE(failed->find("Connection refused"), std::string::npos) << *failed; // the request's message
    EXPECT_EQ(r.host.countRunLog("没有可上架的宝贝"), 0);
    EXPECT_EQ(r.host.countRunLog("没有可推荐的宝贝或没有可用的推荐位"), 0);
    EXPECT_EQ(r.host.countRunLog("s 本次失败：仓库(1)读取失败（cannot connect to 127.0.0.1:9"), 1);
    EXPECT_EQ(r.remark(),
              "上架 0 件,推荐 0 件,您没有使用自动评价功能；失败：仓库(1)读取失败，出售中的宝贝读取失败");
    EXPECT_FALSE(r.home.execLog().back().executed);
    const auto outcomes = r.host.outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    EXPECT_EQ(outcomes[0].result, automation::AccountOutcome::Result::Failed);
    ASSERT_EQ(outcomes[0].failures.size(), 2u);
    EXPECT_EQ(outcomes[0].failures[0].chore, "上架");
    EXPECT_EQ(outcomes[0].failures[1].chore, "推荐");
    EXPECT_TRUE(r.shopState.at("posts").empty());
}
