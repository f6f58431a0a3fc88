#include "FaultyServer.h"
#include "PassFixture.h"

#include "store/ActivityLog.h"
#include "store/ChoreCounts.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <regex>
#include <sstream>

using namespace vendrel;
using namespace vendrel::e2e;
using store::Value;
using Columns = std::vector<std::pair<std::string, Value>>;

namespace {

constexpr int kTimeoutMs = 1000;
// Short for the drip feed, which only the whole-request deadline ends (each byte comes well inside
// the read time-out); long for the rest, so that 64 MiB are read whole on a busy machine.
constexpr int kDripDeadlineMs = 1500;
constexpr int kDeadlineMs = 60000;
constexpr int kDripMs = 300;

// A shop with something for every chore: one item waiting in the warehouse (its title holds the
// text the InvalidGbk fault corrupts), two items on sale and two free showcase slots, one finished
// trade the buyer has rated.
nlohmann::json fullShop(const std::string& name) {
    nlohmann::json s =
        shop(name, "pw-" + name, nlohmann::json::array({stockItem(name + "w1", "宝贝BADGBK一号", 3, 1)}));
    s["onSale"] = {{{"id", name + "s1"},
                    {"title", "在售一"},
                    {"quantity", 5},
                    {"listed", "2010-11-02 09:15:00"},
                    {"price", "10.00"}},
                   {{"id", name + "s2"},
                    {"title", "在售二"},
                    {"quantity", 5},
                    {"listed", "2010-11-03 10:00:00"},
                    {"price", "12.00"}}};
    s["showcase"] = {{"slots", 2}, {"items", nlohmann::json::array()}};
    s["sold"] = {{{"tradeId", name + "t1"},
                  {"buyer", "买家"},
                  {"buyerRated", true},
                  {"items", {{{"id", name + "s1"}, {"title", "在售一"}, {"price", "10.00"}}}}}};
    return s;
}

Columns everyChore() {
    Columns columns = relisting({1}, 5);
    columns.emplace_back("AutoComment", Value(1LL));
    columns.emplace_back("CommentType", Value(0LL));
    return columns;
}

// Where the fault sits: in front of the sign-in, or in front of every chore's host (all its
// requests, or those of one place).
enum class Target { Login, Chores };

// The places a chore's request can meet a fault.
const FaultPlace kWarehousePage{"GET /auction/goods/goods_in_stock.htm", ""};
const FaultPlace kRelistPost{"POST /auction/goods/goods_in_stock.htm", ""};
const FaultPlace kSoldList{"GET /trade/itemlist/list_sold_items.htm", ""};
const FaultPlace kRatePage{"GET /remark_buyer.jhtml", ""};
const FaultPlace kRatePost{"POST /remarkBuyer.jhtml", ""};
const FaultPlace kCountPage{"GET /mytaobao/recommend/search_recommend_item.htm", ""};
const FaultPlace kRecommendPost{"POST /mytaobao/recommend/search_recommend_item.jhtml",
                                "event_submit_do_recommend=anything"};

struct FaultCase {
    const char* name;
    std::optional<Fault> fault; // none: a host where nothing listens
    Target target;
    // Every failed request's reason holds this text.
    std::string reason;
    // The execution-log remark of each account (for a failed sign-in: how it begins).
    std::string remark;
    int exitStatus; // of vendrel-cli once
    FaultPlace place = {};
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.name;
}

const std::string kAllDone = "上架 1 件,推荐 2 件,评价 1 件";
const std::string kLoginFailed = "登录失败！请检查您的用户名、密码或网络: ";
// No answer from any chore's host: each chore could not read its first page, and says only that.
const std::string kNothingRead =
    "上架 0 件,推荐 0 件,评价 0 件；失败：仓库(1)读取失败，交易列表读取失败，出售中的宝贝读取失败";
// One chore's page or post met the fault; the others did all their work.
std::string onlyFailed(const std::string& counts, const std::string& failure) {
    return counts + "；失败：" + failure;
}
const std::string kSessionEnded = "登录已失效(读到的是登录页面)";

// The run-log lines of vendrel-cli's output, without their stamps; a text of several lines gives
// each line.
std::vector<std::string> runLogOf(const std::string& out) {
    static const std::regex stamped("^\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d  ");
    std::vector<std::string> lines;
    std::istringstream in(out);
    std::string line;
    while (std::getline(in, line)) {
        if (std::regex_search(line, stamped))
            lines.push_back(line.substr(16));
        else if (line.rfind('[', 0) != 0)
            lines.push_back(line);
    }
    return lines;
}

// The run-log lines between the account's first line and its last.
std::vector<std::string> linesOf(const std::vector<std::string>& log, const std::string& account) {
    const std::string first = "正在检查 " + account + " 的设置.";
    const auto begin = std::find(log.begin(), log.end(), first);
    if (begin == log.end())
        return {};
    auto end = std::find_if(begin + 1, log.end(), [](const std::string& line) {
        return line.rfind("正在检查 ", 0) == 0 && line.find(" 的设置.") != std::string::npos;
    });
    return {begin, end};
}

int countContaining(const std::vector<std::string>& lines, const std::string& part) {
    return static_cast<int>(std::count_if(lines.begin(), lines.end(), [&part](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

} // namespace

class FaultMatrix : public testing::TestWithParam<FaultCase> {};

// Whatever the marketplace does, `vendrel-cli once` ends, each account gets its execution-log row
// naming what failed after the counts, the reason of every failed request reaches the run log,
// and the exit status tells a pass with failures from one without.
TEST_P(FaultMatrix, EveryPassEndsWithARowPerAccountTheReasonAndItsStatus) {
    const FaultCase& c = GetParam();
    SimProgram sim(scenario({fullShop("alice"), fullShop("bob")}));
    PassHome home(sim.port());
    std::optional<FaultyServer> faulty;
    if (c.fault)
        faulty.emplace(*c.fault, sim.host(), kDripMs, c.place);
    const bool placed = !c.place.requestLine.empty();
    const std::string faultHost = faulty ? faulty->host() : "127.0.0.1:9";
    const std::vector<std::string> roles =
        c.target == Target::Login ? std::vector<std::string>{"LOGIN_HOST"}
                                  : std::vector<std::string>{"SELL_HOST", "TRADE_HOST", "RATE_HOST"};
    for (const std::string& role : roles)
        home.setHost(role, faultHost);
    {
        store::Settings settings(home.dir() / store::Settings::FileName);
        ASSERT_TRUE(settings.set(store::Setting::TimeoutMs, std::to_string(kTimeoutMs)));
        const int deadline = c.fault == Fault::Drip ? kDripDeadlineMs : kDeadlineMs;
        ASSERT_TRUE(settings.set(store::Setting::RequestDeadlineMs, std::to_string(deadline)));
    }
    home.addAccount("alice", "pw-alice", everyChore());
    home.addAccount("bob", "pw-bob", everyChore());

    ChildProcess once({VENDREL_CLI_PROGRAM, "--home", home.dir().string(), "once"});
    EXPECT_EQ(once.wait(240000), c.exitStatus) << once.err();
    if (faulty) {
        EXPECT_GT(faulty->requests(), 0) << "the fault was met";
    }
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 2u) << once.out();
    const std::vector<std::string> log = runLogOf(once.out());
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string account = i == 0 ? "alice" : "bob";
        SCOPED_TRACE(account + "\n" + once.out());
        EXPECT_EQ(rows[i].username, account);
        // Standard error names every failed account with why.
        EXPECT_EQ(once.err().find("  " + account + ": ") != std::string::npos, c.exitStatus != 0)
            << once.err();
        const std::vector<std::string> lines = linesOf(log, account);
        if (c.target == Target::Login) {
            EXPECT_EQ(rows[i].remark.rfind(c.remark, 0), 0u) << rows[i].remark;
            EXPECT_NE(rows[i].remark.find(c.reason), std::string::npos) << rows[i].remark;
            EXPECT_TRUE(rows[i].executed);
            EXPECT_EQ(countContaining(lines, account + " " + kLoginFailed), 1);
            continue;
        }
        EXPECT_EQ(rows[i].remark, c.remark);
        EXPECT_EQ(countContaining(lines, account + " 检查完毕."), 1);
        // The happy notice only for an account that went through, not for one that failed after
        // doing some of its work.
        EXPECT_EQ(once.out().find("[tip] 亲爱的 " + account + ": ") != std::string::npos,
                  c.remark == kAllDone);
        // The run log still says what an account did before it failed.
        if (c.remark != kAllDone && store::ChoreCounts::fromRemark(c.remark) &&
            store::ChoreCounts::fromRemark(c.remark)->relisted > 0) {
            EXPECT_EQ(countContaining(lines, account + " 本次上架 "), 1) << c.remark;
        }
        // Each chore was reached, and each met the fault and said why.
        for (const char* chore : {" 的上架设置.", " 的评价设置.", " 的推荐设置."})
            EXPECT_EQ(countContaining(lines, "正在检查 " + account + chore), 1) << chore;
        if (!c.reason.empty()) {
            EXPECT_GE(countContaining(lines, c.reason), placed ? 1 : 3);
        }
        // A chore that could not read its page says only that: never that there was nothing to do.
        if (c.remark != kAllDone) {
            EXPECT_EQ(countContaining(lines, "没有可上架的宝贝"), 0);
            EXPECT_EQ(countContaining(lines, "没有可推荐的宝贝或没有可用的推荐位"), 0);
            // The account's end names its failures, each with the reason.
            if (!placed) {
                ASSERT_EQ(countContaining(lines, account + " 本次失败：仓库(1)读取失败（"), 1);
            }
            if (!c.reason.empty()) {
                EXPECT_NE(std::find_if(lines.begin(), lines.end(),
                                       [&](const std::string& line) {
                                           return line.rfind(account + " 本次失败：", 0) == 0 &&
                                                  line.find(c.reason) != std::string::npos;
                                       }),
                          lines.end());
            }
        }
        // The title with bytes no GBK text holds is named with the rest of it intact.
        if (c.fault == Fault::InvalidGbk) {
            EXPECT_EQ(countContaining(lines, "一号"), 1);
        }
    }
    // The activity record holds exactly what each row counts: what the marketplace took, no more.
    const store::ActivityLog activity(home.db());
    for (const auto& row : rows) {
        store::ActivityFilter pass;
        pass.execLogId = row.id;
        store::ChoreCounts recorded;
        for (const auto& done : activity.list(pass)) {
            EXPECT_EQ(done.account, row.username);
            recorded.relisted += done.kind == store::ActivityKind::Relist;
            recorded.recommended += done.kind == store::ActivityKind::Recommend && !done.inCheck;
            recorded.rated += done.kind == store::ActivityKind::Rate;
        }
        const store::ChoreCounts counted =
            store::ChoreCounts::fromRemark(row.remark).value_or(store::ChoreCounts{});
        EXPECT_EQ(recorded.relisted, counted.relisted) << row.remark;
        EXPECT_EQ(recorded.recommended, counted.recommended) << row.remark;
        EXPECT_EQ(recorded.rated, counted.rated) << row.remark;
    }
    // ... and the marketplace holds what the rows count: the relisted item left the warehouse, the
    // recommended items are in the showcase, the rated trade is rated; nothing more.
    long long recordedInAll = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.username + ": " + row.remark);
        const store::ChoreCounts counted =
            store::ChoreCounts::fromRemark(row.remark).value_or(store::ChoreCounts{});
        recordedInAll += counted.total();
        const nlohmann::json shop = sim.account(row.username);
        EXPECT_EQ(shop.at("warehouse").size(), static_cast<std::size_t>(1 - counted.relisted));
        EXPECT_EQ(shop.at("showcase").at("items").size(), static_cast<std::size_t>(counted.recommended));
        EXPECT_EQ(shop.at("sold").at(0).at("rated").get<bool>(), counted.rated == 1);
    }
    EXPECT_EQ(activity.count({}), recordedInAll);
    if (c.remark == kAllDone) {
        EXPECT_EQ(recordedInAll, 8);
    }
}

// Every answer but the one that names the reason is a whole, valid answer of the simulator: the
// pass then does all its work.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix,
    testing::Values(
        FaultCase{"RefusedConnection", std::nullopt, Target::Chores, "Connection refused", kNothingRead, 3},
        FaultCase{"ResetDuringTheHeader", Fault::ResetInHeader, Target::Chores, "Connection reset by peer",
                  kNothingRead, 3},
        FaultCase{"ResetDuringTheBody", Fault::ResetInBody, Target::Chores, "Connection reset by peer",
                  kNothingRead, 3},
        FaultCase{"StallPastTheTimeout", Fault::Stall, Target::Chores, "timed out waiting for an answer",
                  kNothingRead, 3},
        FaultCase{"DripPastTheDeadline", Fault::Drip, Target::Chores,
                  "within " + std::to_string(kDripDeadlineMs) + " ms", kNothingRead, 3},
        FaultCase{"ContinueThenOk", Fault::ContinueThenOk, Target::Chores, "", kAllDone, 0},
        FaultCase{"ServerError", Fault::ServerError, Target::Chores, "HTTP/1.1 500 Internal Server Error",
                  kNothingRead, 3},
        FaultCase{"MalformedChunk", Fault::MalformedChunk, Target::Chores, "malformed answer", kNothingRead,
                  3},
        FaultCase{"OversizedBodyWithLength", Fault::OversizedWithLength, Target::Chores, "larger than 64 MiB",
                  kNothingRead, 3},
        FaultCase{"OversizedBodyUntilClose", Fault::OversizedUntilClose, Target::Chores, "larger than 64 MiB",
                  kNothingRead, 3},
        FaultCase{"HugeContentLength", Fault::HugeLength, Target::Chores, "larger than 64 MiB", kNothingRead,
                  3},
        FaultCase{"InvalidGbkBytes", Fault::InvalidGbk, Target::Chores, "", kAllDone, 0},
        FaultCase{"PagesWithoutMarkers", Fault::NoMarkers, Target::Chores, "读到的不是", kNothingRead, 3},
        FaultCase{"LoginPageInPlaceOfPages", Fault::LoginPage, Target::Chores, kSessionEnded, kNothingRead,
                  3},
        FaultCase{"EmptyPages", Fault::EmptyOk, Target::Chores, "读到的不是", kNothingRead, 3},
        FaultCase{"RedirectsToTheLoginPage", Fault::RedirectToLogin, Target::Chores, "302 Moved Temporarily",
                  kNothingRead, 3},
        FaultCase{"ContentLengthShorterThanThePage", Fault::ShortLength, Target::Chores, "页面不完整",
                  kNothingRead, 3},
        FaultCase{"Http10AnswerCutAtHalf", Fault::Http10Cut, Target::Chores, "页面不完整", kNothingRead, 3},
        FaultCase{"EarlyLastChunk", Fault::EarlyLastChunk, Target::Chores, "页面不完整", kNothingRead, 3},
        FaultCase{"WarehouseCutShort", Fault::EarlyLastChunk, Target::Chores, "页面不完整",
                  onlyFailed("上架 0 件,推荐 2 件,评价 1 件", "仓库(1)读取失败"), 3, kWarehousePage},
        FaultCase{"RelistPostAnsweredByTheLoginPage", Fault::LoginPage, Target::Chores, kSessionEnded,
                  onlyFailed("上架 0 件,推荐 2 件,评价 1 件", "仓库(1)上架失败"), 3, kRelistPost},
        // The marketplace acted, and its answer never came: what it shows afterwards counts.
        FaultCase{"RelistAnswerLostAfterActing", Fault::LostAfterPost, Target::Chores,
                  "Connection reset by peer", kAllDone, 0, kRelistPost},
        FaultCase{"RateAnswerLostAfterActing", Fault::LostAfterPost, Target::Chores,
                  "Connection reset by peer", kAllDone, 0, kRatePost},
        FaultCase{"RecommendAnswerLostAfterActing", Fault::LostAfterPost, Target::Chores,
                  "Connection reset by peer", kAllDone, 0, kRecommendPost},
        FaultCase{"SoldListIsTheLoginPage", Fault::LoginPage, Target::Chores, kSessionEnded,
                  onlyFailed("上架 1 件,推荐 2 件,评价 0 件", "交易列表读取失败"), 3, kSoldList},
        FaultCase{"SoldListRedirectsToTheLoginPage", Fault::RedirectToLogin, Target::Chores, kSessionEnded,
                  onlyFailed("上架 1 件,推荐 2 件,评价 0 件", "交易列表读取失败"), 3, kSoldList},
        FaultCase{"RatePageIsTheLoginPage", Fault::LoginPage, Target::Chores, kSessionEnded,
                  onlyFailed("上架 1 件,推荐 2 件,评价 0 件", "评价页面读取失败"), 3, kRatePage},
        FaultCase{"RatePageCutAtHalf", Fault::Http10Cut, Target::Chores, "页面不完整",
                  onlyFailed("上架 1 件,推荐 2 件,评价 0 件", "评价页面读取失败"), 3, kRatePage},
        FaultCase{"RatePostAnsweredByTheLoginPage", Fault::LoginPage, Target::Chores, kSessionEnded,
                  onlyFailed("上架 1 件,推荐 2 件,评价 0 件", "评价提交失败"), 3, kRatePost},
        FaultCase{"CountPageCutShort", Fault::ShortLength, Target::Chores, "页面不完整",
                  onlyFailed("上架 1 件,推荐 0 件,评价 1 件", "橱窗推荐位读取失败"), 3, kCountPage},
        FaultCase{"RecommendPostAnsweredByTheLoginPage", Fault::LoginPage, Target::Chores, kSessionEnded,
                  onlyFailed("上架 1 件,推荐 0 件,评价 1 件", "推荐提交失败"), 3, kRecommendPost},
        FaultCase{"RecommendPostRedirectsToTheLoginPage", Fault::RedirectToLogin, Target::Chores,
                  kSessionEnded, onlyFailed("上架 1 件,推荐 0 件,评价 1 件", "推荐提交失败"), 3,
                  kRecommendPost},
        FaultCase{"LoginRefusedConnection", std::nullopt, Target::Login, "Connection refused", kLoginFailed,
                  3},
        FaultCase{"LoginResetDuringTheBody", Fault::ResetInBody, Target::Login, "Connection reset by peer",
                  kLoginFailed, 3},
        FaultCase{"LoginStallPastTheTimeout", Fault::Stall, Target::Login, "timed out", kLoginFailed, 3},
        FaultCase{"LoginDripPastTheDeadline", Fault::Drip, Target::Login,
                  "within " + std::to_string(kDripDeadlineMs) + " ms", kLoginFailed, 3},
        FaultCase{"LoginServerError", Fault::ServerError, Target::Login, "HTTP/1.1 500", kLoginFailed, 3},
        FaultCase{"LoginHugeContentLength", Fault::HugeLength, Target::Login, "larger than 64 MiB",
                  kLoginFailed, 3}),
    [](const testing::TestParamInfo<FaultCase>& caseInfo) { return std::string(caseInfo.param.name); });
