#include "FaultyServer.h"
#include "PassFixture.h"

#include "store/ActivityLog.h"
#include "store/ChoreCounts.h"
#include "store/Settings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

using namespace vendrel;
using namespace vendrel::e2e;
using store::Value;
using Columns = std::vector<std::pair<std::string, Value>>;

namespace {

store::DateTime passTime() {
    return store::makeDateTime(2024, 11, 15, 9, 30, 0);
}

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

// Where the fault sits: in front of the sign-in, or in front of every chore's host.
enum class Target { Login, Chores };

struct FaultCase {
    const char* name;
    std::optional<Fault> fault; // none: a host where nothing listens
    Target target;
    // Every failed request's reason holds this text.
    std::string reason;
    // The execution-log remark of each account (for a failed sign-in: how it begins).
    std::string remark;
};

std::ostream& operator<<(std::ostream& out, const FaultCase& c) {
    return out << c.name;
}

const std::string kNothingDone = "上架 0 件,推荐 0 件,评价 0 件";
const std::string kAllDone = "上架 1 件,推荐 2 件,评价 1 件";
const std::string kLoginFailed = "登录失败！请检查您的用户名、密码或网络: ";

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

// Whatever the marketplace does, a pass ends, each account gets its execution-log row, and the
// reason of every failed request reaches the run log (the remark, for a failed sign-in).
TEST_P(FaultMatrix, EveryPassEndsWithARowPerAccountAndTheReason) {
    const FaultCase& c = GetParam();
    SimProgram sim(scenario({fullShop("alice"), fullShop("bob")}));
    PassHome home(sim.port());
    std::optional<FaultyServer> faulty;
    if (c.fault)
        faulty.emplace(*c.fault, sim.host(), kDripMs);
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
    TestClock clock(passTime());

    RecordingHost host;
    home.runPass(host, clock, true);

    EXPECT_EQ(host.passDoneCount(), 1);
    if (faulty) {
        EXPECT_GT(faulty->requests(), 0) << "the fault was met";
    }
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 2u);
    const std::vector<std::string> log = host.runLog();
    std::string shown;
    for (const auto& line : log)
        shown += line + "\n";
    for (std::size_t i = 0; i < 2; ++i) {
        const std::string account = i == 0 ? "alice" : "bob";
        SCOPED_TRACE(account + "\n" + shown);
        EXPECT_EQ(rows[i].username, account);
        const std::vector<std::string> lines = linesOf(log, account);
        if (c.target == Target::Login) {
            EXPECT_EQ(rows[i].remark.rfind(c.remark, 0), 0u) << rows[i].remark;
            EXPECT_NE(rows[i].remark.find(c.reason), std::string::npos) << rows[i].remark;
            EXPECT_TRUE(rows[i].executed);
            continue;
        }
        EXPECT_EQ(rows[i].remark, c.remark);
        EXPECT_EQ(countContaining(lines, account + " 检查完毕."), 1);
        // Each chore was reached, and each met the fault and said why.
        for (const char* chore : {" 的上架设置.", " 的评价设置.", " 的推荐设置."})
            EXPECT_EQ(countContaining(lines, "正在检查 " + account + chore), 1) << chore;
        if (!c.reason.empty()) {
            EXPECT_GE(countContaining(lines, c.reason), 3);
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
    EXPECT_EQ(activity.count({}), c.remark == kAllDone ? 8 : 0);
    if (c.remark == kAllDone) {
        for (const std::string account : {"alice", "bob"})
            EXPECT_EQ(sim.account(account).at("warehouse").size(), 0u) << account;
    }
}

// Every answer but the one that names the reason is a whole, valid answer of the simulator: the
// pass then does all its work.
INSTANTIATE_TEST_SUITE_P(
    Faults, FaultMatrix,
    testing::Values(
        FaultCase{"RefusedConnection", std::nullopt, Target::Chores, "Connection refused", kNothingDone},
        FaultCase{"ResetDuringTheHeader", Fault::ResetInHeader, Target::Chores, "Connection reset by peer",
                  kNothingDone},
        FaultCase{"ResetDuringTheBody", Fault::ResetInBody, Target::Chores, "Connection reset by peer",
                  kNothingDone},
        FaultCase{"StallPastTheTimeout", Fault::Stall, Target::Chores, "timed out waiting for an answer",
                  kNothingDone},
        FaultCase{"DripPastTheDeadline", Fault::Drip, Target::Chores,
                  "within " + std::to_string(kDripDeadlineMs) + " ms", kNothingDone},
        FaultCase{"ContinueThenOk", Fault::ContinueThenOk, Target::Chores, "", kAllDone},
        FaultCase{"ServerError", Fault::ServerError, Target::Chores, "HTTP/1.1 500 Internal Server Error",
                  kNothingDone},
        FaultCase{"MalformedChunk", Fault::MalformedChunk, Target::Chores, "malformed answer", kNothingDone},
        FaultCase{"OversizedBodyWithLength", Fault::OversizedWithLength, Target::Chores, "larger than 64 MiB",
                  kNothingDone},
        FaultCase{"OversizedBodyUntilClose", Fault::OversizedUntilClose, Target::Chores, "larger than 64 MiB",
                  kNothingDone},
        FaultCase{"HugeContentLength", Fault::HugeLength, Target::Chores, "larger than 64 MiB", kNothingDone},
        FaultCase{"InvalidGbkBytes", Fault::InvalidGbk, Target::Chores, "", kAllDone},
        FaultCase{"PagesWithoutMarkers", Fault::NoMarkers, Target::Chores, "", kNothingDone},
        FaultCase{"LoginRefusedConnection", std::nullopt, Target::Login, "Connection refused", kLoginFailed},
        FaultCase{"LoginResetDuringTheBody", Fault::ResetInBody, Target::Login, "Connection reset by peer",
                  kLoginFailed},
        FaultCase{"LoginStallPastTheTimeout", Fault::Stall, Target::Login, "timed out", kLoginFailed},
        FaultCase{"LoginDripPastTheDeadline", Fault::Drip, Target::Login,
                  "within " + std::to_string(kDripDeadlineMs) + " ms", kLoginFailed},
        FaultCase{"LoginServerError", Fault::ServerError, Target::Login, "HTTP/1.1 500", kLoginFailed},
        FaultCase{"LoginHugeContentLength", Fault::HugeLength, Target::Login, "larger than 64 MiB",
                  kLoginFailed}),
    [](const testing::TestParamInfo<FaultCase>& caseInfo) { return std::string(caseInfo.param.name); });
