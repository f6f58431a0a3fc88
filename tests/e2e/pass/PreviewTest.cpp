// The preview ("预览"): a forced pass that signs in and reads what the chores read, posts nothing
// but the login (and the on-sale list's search form, which only reads), and changes nothing: not
// on the marketplace (the simulator's request record and state), not in the data file.
#include "PassFixture.h"

#include "automation/AccountPass.h"
#include "automation/AccountPreview.h"
#include "automation/Scheduler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

using namespace vendrel;
using namespace vendrel::e2e;
using nlohmann::json;
using store::Value;
using Columns = std::vector<std::pair<std::string, Value>>;

namespace {

store::DateTime passTime() {
    return store::makeDateTime(2024, 11, 15, 9, 30, 0);
}

// What a shop holds, without what the clients did: a preview must leave all of it as it was.
json holdings(const json& account) {
    json sold = json::array();
    for (const auto& trade : account.at("sold"))
        sold.push_back({{"tradeId", trade.at("tradeId")}, {"rated", trade.at("rated")}});
    return {{"warehouse", account.at("warehouse")},
            {"onSale", account.at("onSale")},
            {"showcase", account.at("showcase").at("items")},
            {"sold", sold}};
}

json shopWithEverything() {
    json s = shop("alice", "pw-a",
                  json::array({stockItem("11", "一号", 7, 1), stockItem("12", "二号", 7, 1),
                               stockItem("13", "三号", 7, 1), stockItem("21", "别类", 7, 2)}));
    s["onSale"] = json::array();
    const char* listed[] = {"2024-10-03 10:00:00", "2024-10-01 08:00:00", "2024-10-02 09:00:00"};
    for (int i = 0; i < 3; ++i)
        s["onSale"].push_back({{"id", "3" + std::to_string(i + 1)},
                               {"title", "在售 " + std::to_string(i + 1)},
                               {"quantity", 1},
                               {"listed", listed[i]}});
    s["showcase"] = {{"slots", 2}, {"items", json::array()}};
    s["sold"] = json::array();
    for (int i = 1; i <= 2; ++i)
        s["sold"].push_back(
            {{"tradeId", "8" + std::to_string(i)},
             {"buyer", "买家"},
             {"items", {{{"id", "4" + std::to_string(i)}, {"title", "售出 " + std::to_string(i)}}}}});
    return s;
}

Columns everythingOn() {
    Columns columns = relisting({1}, 2, false, 50);
    columns.emplace_back("AutoComment", Value(1LL));
    columns.emplace_back("CommentType", Value(1LL));
    return columns;
}

} // namespace

TEST(Preview, ListsWhatThePassWouldDoAndChangesNothing) {
    SimProgram sim(scenario({shopWithEverything(), shop("bob", "right")}));
    PassHome home(sim.port());
    home.addAccount("alice", "pw-a", everythingOn());
    home.addAccount("bob", "wrong", relisting({1}, 5));
    const store::DateTime aliceLast = home.account("alice").date("LastExcute");
    const store::DateTime bobLast = home.account("bob").date("LastExcute");
    const json before = holdings(sim.account("alice"));
    automation::Scheduler scheduler;
    TestClock clock(passTime());
    RecordingHost host;
    home.runPass(
        host, clock, false, [](automation::AccountPass& worker) { worker.setPreview(true); }, &scheduler);

    const auto previews = host.previews();
    ASSERT_EQ(previews.size(), 2u);
    const automation::AccountPreview& alice = previews[0];
    EXPECT_EQ(alice.account, "alice");
    EXPECT_FALSE(alice.loginFailure);
    // Relisting: the limit's worth of the ticked category, with the quantity set for relisting.
    ASSERT_EQ(alice.relist.size(), 2u);
    std::set<std::string> relisted;
    for (const auto& item : alice.relist) {
        EXPECT_EQ(item.category, 1);
        EXPECT_EQ(item.quantity, "50");
        relisted.insert(item.title);
    }
    EXPECT_TRUE(std::includes(std::set<std::string>{"一号", "二号", "三号"}.begin(),
                              std::set<std::string>{"一号", "二号", "三号"}.end(), relisted.begin(),
                              relisted.end()));
    // The showcase: its two free slots, the items listed longest ago first.
    ASSERT_EQ(alice.recommend.size(), 2u);
    EXPECT_EQ(alice.recommend[0].title, "在售 2");
    EXPECT_EQ(alice.recommend[1].title, "在售 3");
    // Rating: every trade waiting for the seller's rating, with its items.
    EXPECT_TRUE(alice.ratingOn);
    ASSERT_EQ(alice.rate.size(), 2u);
    EXPECT_EQ(alice.rate[0].titles, std::vector<std::string>{"售出 1"});
    EXPECT_EQ(alice.rate[1].titles, std::vector<std::string>{"售出 2"});
    EXPECT_EQ(host.countRunLog(alice.text()), 1);
    EXPECT_NE(alice.text().find("仓库(1) "), std::string::npos) << alice.text();

    EXPECT_EQ(previews[1].account, "bob");
    ASSERT_TRUE(previews[1].loginFailure);
    EXPECT_EQ(previews[1].loginFailure->rfind("登录失败！请检查您的用户名、密码或网络: ", 0), 0u);

    // Nothing changed hands: every post went to the login or the on-sale search, the shop holds
    // what it held, and no relisting, rating or showcase form was sent.
    const json state = json::parse(sim.state());
    int loginPosts = 0;
    for (const auto& request : state.at("requestLog")) {
        if (request.at("method") != "POST")
            continue;
        const std::string path = request.at("path");
        EXPECT_TRUE(path == "/member/login.jhtml" || path == "/auction/goods/goods_on_sale.htm") << path;
        loginPosts += path == "/member/login.jhtml" ? 1 : 0;
    }
    EXPECT_GE(loginPosts, 2); // bob, alice, and alice again before each rating page
    const json after = sim.account("alice");
    EXPECT_EQ(holdings(after), before);
    EXPECT_TRUE(after.at("posts").empty());
    EXPECT_TRUE(after.at("ratingPosts").empty());
    for (const auto& request : after.at("showcase").at("requests"))
        EXPECT_TRUE(request.at("kind") != "recommend" && request.at("kind") != "withdraw") << request;
    // Nor in the data file: no execution-log row, no stamp, and no wait after bob's failed login.
    EXPECT_TRUE(home.execLog().empty());
    EXPECT_TRUE(host.execLog().empty());
    EXPECT_TRUE(host.tips().empty());
    EXPECT_EQ(home.account("alice").date("LastExcute"), aliceLast);
    EXPECT_EQ(home.account("bob").date("LastExcute"), bobLast);
    EXPECT_FALSE(scheduler.loginRetryAt("bob"));
}

// In check mode the showcase is emptied before it is refilled: the preview names what would leave,
// and still sends neither the withdrawal nor the recommendation.
TEST(Preview, CheckModeNamesWhatWouldLeaveTheShowcase) {
    json s = shopWithEverything();
    s["showcase"]["items"] = json::array({"33"});
    SimProgram sim(scenario({s}));
    PassHome home(sim.port());
    Columns columns = relisting({}, 0);
    columns.emplace_back("Recommend_Option", Value(1LL));
    home.addAccount("alice", "pw-a", columns);
    TestClock clock(passTime());
    RecordingHost host;
    home.runPass(host, clock, true, [](automation::AccountPass& worker) { worker.setPreview(true); });

    ASSERT_EQ(host.previews().size(), 1u);
    const automation::AccountPreview preview = host.previews().front();
    EXPECT_EQ(preview.withdraw, std::vector<std::string>{"33"});
    ASSERT_EQ(preview.recommend.size(), 2u);
    EXPECT_TRUE(preview.relist.empty());
    EXPECT_FALSE(preview.ratingOn);
    const json after = sim.account("alice");
    EXPECT_EQ(after.at("showcase").at("items"), json::array({"33"}));
    for (const auto& request : after.at("showcase").at("requests"))
        EXPECT_TRUE(request.at("kind") != "recommend" && request.at("kind") != "withdraw") << request;
}

// What a preview cannot see is said: a full first page of trades (40 of 45 shown) may hide more,
// a shorter one does not; and an item that would go out with "999" in place of its own quantity
// is marked with the quantity it has.
TEST(Preview, NotesFullPagesAndMarksTheStandInQuantity) {
    for (const int trades : {45, 39}) {
        SCOPED_TRACE(std::to_string(trades) + " unrated trades");
        json s = shop("alice", "pw-a",
                      json::array({stockItem("11", "有货", 7, 1), stockItem("12", "无货", 0, 1)}));
        s["sold"] = json::array();
        for (int i = 1; i <= trades; ++i)
            s["sold"].push_back({{"tradeId", "T" + std::to_string(i)},
                                 {"buyer", "买家"},
                                 {"items", {{{"id", "4" + std::to_string(i)}, {"title", "售出"}}}}});
        SimProgram sim(scenario({s}));
        PassHome home(sim.port());
        Columns columns = relisting({1}, 5, true);
        columns.emplace_back("AutoComment", Value(1LL));
        columns.emplace_back("CommentType", Value(1LL));
        home.addAccount("alice", "pw-a", columns);
        TestClock clock(passTime());
        RecordingHost host;
        home.runPass(host, clock, true, [](automation::AccountPass& worker) { worker.setPreview(true); });

        ASSERT_EQ(host.previews().size(), 1u);
        const automation::AccountPreview preview = host.previews().front();
        EXPECT_EQ(preview.rate.size(), static_cast<std::size_t>(std::min(trades, 40)));
        const std::string note = "待评价的交易第一页已满，评价后可能还有更多交易。";
        EXPECT_EQ(std::count(preview.notes.begin(), preview.notes.end(), note), trades >= 40 ? 1 : 0);
        const std::string text = preview.text();
        EXPECT_NE(text.find("    仓库(1) 无货，件数 999（原件数 0）"), std::string::npos) << text;
        EXPECT_NE(text.find("    仓库(1) 有货，件数 7\r\n"), std::string::npos) << text;
        EXPECT_EQ(host.countRunLog("件数 999（原件数 0）"), 1); // the listing in the run log
        EXPECT_TRUE(sim.account("alice").at("ratingPosts").empty());
    }
}
