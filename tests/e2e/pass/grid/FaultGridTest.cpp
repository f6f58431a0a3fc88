#include "FaultyServer.h"
#include "PassFixture.h"

#include "store/ActivityLog.h"
#include "store/ChoreCounts.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <tuple>

using namespace vendrel;
using namespace vendrel::e2e;
using nlohmann::json;
using store::Value;
using Columns = std::vector<std::pair<std::string, Value>>;

// Every request a pass sends meets every fault the stand-in server knows, once, in the first of two
// accounts. No case says what the pass should have done: each says only that the execution-log row,
// the activity record, the exit status and what the marketplace really did tell the same story, and
// that the second account did all its work.

namespace {

constexpr int kTimeoutMs = 1000;
// The drip feed ends only by the whole request's deadline.
constexpr int kDripDeadlineMs = 1500;
constexpr int kDeadlineMs = 60000;
constexpr int kDripMs = 300;

// Each shop: two items waiting in the warehouse, 25 on sale (two list pages; item 1 listed first),
// the two newest of them in a showcase of four slots, two finished trades the buyers have rated.
constexpr std::size_t kStock = 2;
constexpr int kOnSale = 25;
constexpr std::size_t kTrades = 2;
const std::set<std::string> kShowcaseBefore{"24", "25"};

std::string listedAt(int i) {
    char text[32];
    std::snprintf(text, sizeof text, "2024-10-%02d %02d:00:00", 1 + i / 24, i % 24);
    return text;
}

json gridShop(const std::string& name) {
    json s = shop(name, "pw-" + name,
                  json::array({stockItem(name + "w1", "宝贝BADGBK一号", 3, 1),
                               stockItem(name + "w2", "宝贝二号", 2, 1)}));
    for (int i = 1; i <= kOnSale; ++i)
        s["onSale"].push_back({{"id", std::to_string(i)},
                               {"title", "在售 " + std::to_string(i)},
                               {"quantity", 5},
                               {"listed", listedAt(i)},
                               {"timeCell", i % 3 == 0 ? "plain" : "marked"}});
    s["showcase"] = {{"slots", 4}, {"items", kShowcaseBefore}};
    for (std::size_t t = 1; t <= kTrades; ++t)
        s["sold"].push_back(
            {{"tradeId", name + "t" + std::to_string(t)},
             {"buyer", "买家"},
             {"buyerRated", true},
             {"items", {{{"id", std::to_string(t)}, {"title", "在售"}, {"price", "10.00"}}}}});
    return s;
}

Columns everyChore(bool checkMode) {
    Columns columns = relisting({1}, 5);
    columns.emplace_back("AutoComment", Value(1LL));
    columns.emplace_back("CommentType", Value(0LL));
    columns.emplace_back("Recommend_num_existing", Value(1LL));
    columns.emplace_back("Recommend_num", Value(0LL));
    columns.emplace_back("Recommend_Option", Value(checkMode ? 1LL : 0LL));
    columns.emplace_back("Recommend_CheckPageCount", Value(0LL));
    columns.emplace_back("RecommendTitle", Value(std::string()));
    return columns;
}

// What a whole pass does to a shop: both items relisted, both trades rated, the showcase holding the
// oldest items it can (filled up beside what it held; in check mode, the four oldest alone).
std::set<std::string> wholeShowcase(bool checkMode) {
    return checkMode ? std::set<std::string>{"1", "2", "3", "4"}
                     : std::set<std::string>{"1", "2", "24", "25"};
}

struct Place {
    const char* name;
    bool checkMode;
    FaultPlace place;
};

// Every request of a pass, in the order the pass sends them. Pages are read from the last: the
// first page the scan reads is page 2.
const Place kPlaces[] = {
    {"LoginPage", false, {"GET /member/login.jhtml", "", 1}},
    {"LoginPost", false, {"POST /member/login.jhtml", "", 1}},
    {"WarehousePage", false, {"GET /auction/goods/goods_in_stock.htm", "", 1}},
    {"RelistPost", false, {"POST /auction/goods/goods_in_stock.htm", "", 1}},
    {"WarehouseReread", false, {"GET /auction/goods/goods_in_stock.htm", "", 2}},
    {"SoldList", false, {"GET /trade/itemlist/list_sold_items.htm", "", 1}},
    {"RatePage", false, {"GET /remark_buyer.jhtml", "", 1}},
    {"RatePost", false, {"POST /remarkBuyer.jhtml", "", 1}},
    {"OnSaleFirstRead", false, {"POST /auction/goods/goods_on_sale.htm", "&page=0&", 1}},
    {"CountPage", false, {"GET /mytaobao/recommend/search_recommend_item.htm", "", 1}},
    {"OnSalePage2", false, {"POST /auction/goods/goods_on_sale.htm", "&page=2&", 1}},
    {"OnSalePage1", false, {"POST /auction/goods/goods_on_sale.htm", "&page=1&", 1}},
    {"RecommendPost",
     false,
     {"POST /mytaobao/recommend/search_recommend_item.jhtml", "event_submit_do_recommend=anything", 1}},
    {"CheckOnSaleFirstRead", true, {"POST /auction/goods/goods_on_sale.htm", "&page=0&", 1}},
    {"CheckOnSalePage2", true, {"GET /auction/goods/goods_on_sale.htm?page=2&", "", 1}},
    {"CheckOnSalePage1", true, {"GET /auction/goods/goods_on_sale.htm?page=1&", "", 1}},
    {"CheckShowcaseList", true, {"POST /mytaobao/recommend/search_recommend_item.jhtml", "Submit3222=", 1}},
    {"CheckWithdrawPost",
     true,
     {"POST /mytaobao/recommend/search_recommend_item.jhtml", "event_submit_do_unrecommend=anything", 1}},
    {"CheckRecommendPost",
     true,
     {"POST /mytaobao/recommend/search_recommend_item.jhtml", "event_submit_do_recommend=anything", 1}},
    {"CheckVerifyRead", true, {"POST /auction/goods/goods_on_sale.htm", "&page=0&", 2}},
};

struct FaultKind {
    const char* name;
    Fault fault;
};

const FaultKind kFaults[] = {
    {"ResetInHeader", Fault::ResetInHeader},
    {"ResetInBody", Fault::ResetInBody},
    {"Stall", Fault::Stall},
    {"Drip", Fault::Drip},
    {"ContinueThenOk", Fault::ContinueThenOk},
    {"ServerError", Fault::ServerError},
    {"ServiceUnavailable", Fault::ServiceUnavailable},
    {"MalformedChunk", Fault::MalformedChunk},
    {"OversizedWithLength", Fault::OversizedWithLength},
    {"OversizedUntilClose", Fault::OversizedUntilClose},
    {"HugeLength", Fault::HugeLength},
    {"InvalidGbk", Fault::InvalidGbk},
    {"NoMarkers", Fault::NoMarkers},
    {"ResetAfterPost", Fault::ResetAfterPost},
    {"HugeMaxPage", Fault::HugeMaxPage},
    {"LoginPage", Fault::LoginPage},
    {"EmptyOk", Fault::EmptyOk},
    {"RedirectToLogin", Fault::RedirectToLogin},
    {"RedirectToSelf", Fault::RedirectToSelf},
    {"ShortLength", Fault::ShortLength},
    {"Http10Cut", Fault::Http10Cut},
    {"EarlyLastChunk", Fault::EarlyLastChunk},
    {"BadGzip", Fault::BadGzip},
    {"LostAfterPost", Fault::LostAfterPost},
};

// The ids the marketplace moved by the showcase posts of one kind ("recommend", "withdraw").
std::multiset<std::string> changedBy(const json& shopState, const std::string& kind) {
    std::multiset<std::string> ids;
    for (const auto& request : shopState.at("showcase").at("requests"))
        if (request.at("kind") == kind && request.contains("changed"))
            for (const auto& id : request.at("changed"))
                ids.insert(id.get<std::string>());
    return ids;
}

bool namesAFailure(const std::string& remark) {
    return !store::ChoreCounts::fromRemark(remark) ||
           remark.find(store::kRemarkFailureSeparator) != std::string::npos;
}

// What one account's pass did, as the marketplace shows it.
struct Done {
    long long relisted = 0, rated = 0;
    std::multiset<std::string> recommended, withdrawn;
    std::set<std::string> showcase;
};

Done doneBy(const json& shopState) {
    Done done;
    done.relisted = static_cast<long long>(kStock - shopState.at("warehouse").size());
    for (const auto& trade : shopState.at("sold"))
        done.rated += trade.at("rated").get<bool>() ? 1 : 0;
    done.recommended = changedBy(shopState, "recommend");
    done.withdrawn = changedBy(shopState, "withdraw");
    for (const auto& id : shopState.at("showcase").at("items"))
        done.showcase.insert(id.get<std::string>());
    return done;
}

// What the activity record holds of one execution.
struct Recorded {
    long long relisted = 0, rated = 0;
    std::multiset<std::string> recommended, withdrawn;
};

Recorded recordedFor(const store::ActivityLog& activity, const store::ExecLogEntry& row) {
    store::ActivityFilter filter;
    filter.execLogId = row.id;
    Recorded recorded;
    for (const auto& entry : activity.list(filter)) {
        EXPECT_EQ(entry.account, row.username);
        switch (entry.kind) {
        case store::ActivityKind::Relist:
            ++recorded.relisted;
            break;
        case store::ActivityKind::Rate:
            ++recorded.rated;
            break;
        case store::ActivityKind::Recommend:
            recorded.recommended.insert(entry.itemId);
            break;
        case store::ActivityKind::Withdraw:
            recorded.withdrawn.insert(entry.itemId);
            break;
        }
    }
    return recorded;
}

using GridCase = std::tuple<Place, FaultKind>;

std::ostream& operator<<(std::ostream& out, const Place& place) {
    return out << place.name;
}

std::ostream& operator<<(std::ostream& out, const FaultKind& kind) {
    return out << kind.name;
}

} // namespace

class FaultGrid : public testing::TestWithParam<GridCase> {};

TEST_P(FaultGrid, TheRowTheRecordAndTheStatusTellWhatTheMarketplaceDid) {
    const auto& [where, kind] = GetParam();
    SimProgram sim(scenario({gridShop("alice"), gridShop("bob")}));
    PassHome home(sim.port());
    FaultPlace place = where.place;
    place.disarmedBy = "TPL_username=bob";
    FaultyServer faulty(kind.fault, sim.host(), kDripMs, place);
    for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST",
                             "TRADE_HOST", "RATE_HOST"})
        home.setHost(role, faulty.host());
    {
        store::Settings settings(home.dir() / store::Settings::FileName);
        ASSERT_TRUE(settings.set(store::Setting::TimeoutMs, std::to_string(kTimeoutMs)));
        const int deadline = kind.fault == Fault::Drip ? kDripDeadlineMs : kDeadlineMs;
        ASSERT_TRUE(settings.set(store::Setting::RequestDeadlineMs, std::to_string(deadline)));
    }
    home.addAccount("alice", "pw-alice", everyChore(where.checkMode));
    home.addAccount("bob", "pw-bob", everyChore(where.checkMode));

    ChildProcess once({VENDREL_CLI_PROGRAM, "--home", home.dir().string(), "once"});
    const int status = once.wait(240000);
    SCOPED_TRACE(once.out() + once.err());
    EXPECT_EQ(faulty.requests(), 1) << "the fault was met once";
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 2u);
    const store::ActivityLog activity(home.db());
    bool anyFailure = false;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.username + ": " + row.remark);
        const bool failed = namesAFailure(row.remark);
        anyFailure = anyFailure || failed;
        // Standard error names every failed account with why, and no other.
        EXPECT_EQ(once.err().find("  " + row.username + ": ") != std::string::npos, failed);

        const store::ChoreCounts counted =
            store::ChoreCounts::fromRemark(row.remark).value_or(store::ChoreCounts{});
        const Recorded recorded = recordedFor(activity, row);
        const Done done = doneBy(sim.account(row.username));
        // Counts, record and marketplace agree item by item.
        EXPECT_EQ(counted.relisted, recorded.relisted);
        EXPECT_EQ(recorded.relisted, done.relisted);
        EXPECT_EQ(counted.rated, recorded.rated);
        EXPECT_EQ(recorded.rated, done.rated);
        EXPECT_EQ(recorded.recommended, done.recommended);
        EXPECT_EQ(recorded.withdrawn, done.withdrawn);
        // Check mode rearranges the showcase and counts nothing; otherwise each item taken counts.
        EXPECT_EQ(counted.recommended, where.checkMode ? 0 : static_cast<long long>(done.recommended.size()));
        // Whatever the marketplace did short of a whole pass, the row names a failure.
        const bool whole = done.relisted == static_cast<long long>(kStock) &&
                           done.rated == static_cast<long long>(kTrades) &&
                           done.showcase == wholeShowcase(where.checkMode);
        if (!whole) {
            EXPECT_TRUE(failed) << "the marketplace did less than a whole pass";
        }
        // A showcase is never left emptier than the pass found it.
        EXPECT_GE(done.showcase.size(), kShowcaseBefore.size());
        if (row.username == "bob") {
            EXPECT_TRUE(whole) << "the second account did all its work";
            EXPECT_FALSE(failed);
        }
    }
    EXPECT_EQ(status, anyFailure ? 3 : 0);
    EXPECT_EQ(rows[0].username, "alice");
}

INSTANTIATE_TEST_SUITE_P(PlacesTimesFaults, FaultGrid,
                         testing::Combine(testing::ValuesIn(kPlaces), testing::ValuesIn(kFaults)),
                         [](const testing::TestParamInfo<GridCase>& caseInfo) {
                             return std::string(std::get<0>(caseInfo.param).name) + "_" +
                                    std::get<1>(caseInfo.param).name;
                         });
