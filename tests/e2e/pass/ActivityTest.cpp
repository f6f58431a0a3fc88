/*
 * Runs whole passes against the simulated marketplace and checks that the activity record names
 * exactly what the marketplace shows as changed. The first test drives vendrel-cli as child
 * processes in order: `once` does the pass, `activity` prints the record as tab-separated lines,
 * and `stats` totals it. The helpers build those argument lists and pull single fields out of the
 * output. The expected ids come from comparing the simulator's account snapshot taken before the
 * pass with the one taken after it. The second test runs the pass in-process, once as a preview
 * and once where the marketplace keeps the items, and expects no activity rows in either case.
 */
#include "PassFixture.h"

#include "automation/AccountPass.h"
#include "store/ActivityLog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <set>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

std::vector<std::string> cli(const PassHome& home, std::vector<std::string> args) {
    // Puts the program and `--home` in front of the subcommand, so each command reads and writes
    // this test's home.
    args.insert(args.begin(), {VENDREL_CLI_PROGRAM, "--home", home.dir().string()});
    return args;
}

// The n-th tab-separated field of each line that has one.
std::vector<std::string> column(const std::string& text, std::size_t n) {
    std::vector<std::string> values;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> fields;
        for (std::size_t start = 0;;) {
            const std::size_t tab = line.find('\t', start);
            // A length of npos takes the rest of the line. For example, "a\tb" gives "a" (start 0,
            // tab 1, length 1), then "b" (start 2, no tab).
            fields.push_back(line.substr(start, tab == std::string::npos ? tab : tab - start));
            if (tab == std::string::npos)
                break;
            start = tab + 1;
        }
        // Lines with too few fields are skipped. The per-line indices of two columns therefore
        // match only when every line has both fields.
        if (fields.size() > n)
            values.push_back(fields[n]);
    }
    return values;
}

std::set<std::string> idsOf(const nlohmann::json& list, const char* key) {
    std::set<std::string> ids;
    for (const auto& entry : list)
        ids.insert(entry.is_string() ? entry.get<std::string>() : entry.at(key).get<std::string>());
    return ids;
}

} // namespace

// The demo's pass through vendrel-cli: the record names the 17 items relisted, the 6 recommended and
// the 4 trades rated, the very ones the marketplace shows as done, and the statistics agree.
TEST(Activity, TheDemoPassIsRecordedItemByItem) {
    std::ifstream demo(VENDREL_DEMO_SCENARIO);
    SimProgram sim(nlohmann::json::parse(demo));
    PassHome home(sim.port());
    // Taken before the pass, so the warehouse, showcase and sold lists can be compared with the
    // snapshot taken after it.
    const auto before = sim.account("demo_shop");
    home.addAccount("demo_shop", "demo-secret",
                    {{"goods_in_stock_1", store::Value(1LL)},
                     {"goods_in_stock_2", store::Value(1LL)},
                     {"goods_in_stock_6", store::Value(1LL)},
                     {"goods_up_count", store::Value(10LL)},
                     {"goods_num_existing", store::Value(1LL)},
                     {"goods_num", store::Value(20LL)},
                     {"AutoComment", store::Value(1LL)},
                     {"CommentType", store::Value(1LL)},
                     {"CommentText", store::Value(std::string("谢谢惠顾，欢迎再来！"))}});
    ChildProcess once(cli(home, {"once"}));
    // The demo pass is given up to 60 seconds, far longer than the default wait.
    ASSERT_EQ(once.wait(60000), 0) << once.err();
    ASSERT_EQ(home.execLog().size(), 1u);
    EXPECT_EQ(home.execLog().front().remark, "上架 17 件,推荐 6 件,评价 4 件");

    ChildProcess activity(cli(home, {"activity"}));
    ASSERT_EQ(activity.wait(), 0) << activity.err();
    const std::vector<std::string> kinds = column(activity.out(), 4);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "上架"), 17);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "推荐"), 6);
    EXPECT_EQ(std::count(kinds.begin(), kinds.end(), "评价"), 4);
    // 17 + 6 + 4 = 27, so the record holds no row of any other kind.
    EXPECT_EQ(kinds.size(), 27u);

    const auto after = sim.account("demo_shop");
    std::set<std::string> relisted, recommended, rated;
    // Item ids are field 6. Rating rows are matched on field 10, their trade id, instead.
    const auto ids = column(activity.out(), 6);
    const auto trades = column(activity.out(), 10);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == "上架")
            relisted.insert(ids[i]);
        else if (kinds[i] == "推荐")
            recommended.insert(ids[i]);
        else
            rated.insert(trades[i]);
    }
    std::set<std::string> left;
    const std::set<std::string> stayed = idsOf(after.at("warehouse"), "id");
    // An item was relisted when it was in the warehouse before the pass and is not there after it.
    for (const std::string& id : idsOf(before.at("warehouse"), "id"))
        if (!stayed.count(id))
            left.insert(id);
    EXPECT_EQ(relisted, left);
    // Recommended items are the showcase items that were not in the showcase before the pass.
    std::set<std::string> added = idsOf(after.at("showcase").at("items"), "id");
    for (const std::string& id : idsOf(before.at("showcase").at("items"), "id"))
        added.erase(id);
    EXPECT_EQ(recommended, added);
    std::set<std::string> ratedTrades;
    for (const auto& trade : after.at("sold"))
        if (trade.at("rated").get<bool>())
            ratedTrades.insert(trade.at("tradeId").get<std::string>());
    EXPECT_EQ(rated, ratedTrades);
    // Each rating names the comment as it was sent.
    const auto comments = column(activity.out(), 11);
    for (std::size_t i = 0; i < kinds.size(); ++i) {
        if (kinds[i] == "评价") {
            EXPECT_EQ(comments[i], "谢谢惠顾，欢迎再来！");
        }
    }

    ChildProcess stats(cli(home, {"stats"}));
    ASSERT_EQ(stats.wait(), 0) << stats.err();
    // The leading newline ties the totals row to the start of a line, so a longer label cannot
    // match it.
    EXPECT_NE(stats.out().find("\n合计\tdemo_shop\t17\t6\t4\n"), std::string::npos) << stats.out();
    EXPECT_NE(stats.out().find("\n合计\t全部\t17\t6\t4\n"), std::string::npos) << stats.out();
}

// A preview does nothing to the shop, so the record stays empty; items the marketplace kept in the
// warehouse were not relisted, so neither the count nor the record has them.
TEST(Activity, NothingIsRecordedThatTheMarketplaceDidNotTake) {
    for (const bool preview : {true, false}) {
        SCOPED_TRACE(preview ? "preview" : "items kept");
        SimProgram sim(scenario({shop("alice", "pw-a", stockItems("a", 3, 1))}, !preview));
        PassHome home(sim.port());
        home.addAccount("alice", "pw-a", relisting({1}, 5));
        RecordingHost host;
        TestClock clock(store::makeDateTime(2024, 11, 15, 9, 30));
        home.runPass(host, clock, true,
                     [preview](automation::AccountPass& pass) { pass.setPreview(preview); });
        // An empty filter counts every activity row, of any account and any kind.
        EXPECT_EQ(store::ActivityLog(home.db()).count({}), 0);
        // Only the non-preview pass writes an execution-log row. Its remark still reports zero
        // relisted items, because the marketplace kept them.
        if (!preview) {
            ASSERT_EQ(home.execLog().size(), 1u);
            EXPECT_EQ(home.execLog().front().remark.rfind("上架 0 件", 0), 0u)
                << home.execLog().front().remark;
        }
    }
}
