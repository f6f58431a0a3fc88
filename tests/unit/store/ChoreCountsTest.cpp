#include "store/ChoreCounts.h"

#include <gtest/gtest.h>

#include <optional>
#include <ostream>
#include <string>

using vendrel::store::ChoreCounts;

namespace {

struct RemarkCase {
    const char* label;
    std::string remark;
    std::optional<ChoreCounts> counts;
};

void PrintTo(const RemarkCase& c, std::ostream* out) {
    *out << c.label;
}

const std::string kLoginFailed = "登录失败！请检查您的用户名、密码或网络: ";

const RemarkCase kRemarks[] = {
    // What the pass writes.
    {"rating_on", "上架 3 件,推荐 2 件,评价 1 件", ChoreCounts{3, 2, 1}},
    {"rating_off", "上架 12 件,推荐 0 件,您没有使用自动评价功能", ChoreCounts{12, 0, 0}},
    {"nothing_done", "上架 0 件,推荐 0 件,评价 0 件", ChoreCounts{0, 0, 0}},
    {"nothing_done_rating_off", "上架 0 件,推荐 0 件,您没有使用自动评价功能", ChoreCounts{0, 0, 0}},
    {"largest_counter", "上架 2147483647 件,推荐 40 件,评价 7 件", ChoreCounts{2147483647, 40, 7}},
    // A pass with failures names them after the counts; whatever they say, the counts read.
    {"with_failures", "上架 0 件,推荐 6 件,评价 4 件；失败：仓库(1)读取失败", ChoreCounts{0, 6, 4}},
    {"with_failures_as_written_before", "上架 0 件,推荐 6 件,评价 4 件；失败: 仓库(1)读取失败",
     ChoreCounts{0, 6, 4}},
    {"with_failures_holding_commas",
     "上架 2 件,推荐 0 件,您没有使用自动评价功能；失败：仓库(1)读取失败，交易列表读取失败（2 次）",
     ChoreCounts{2, 0, 0}},
    {"with_failures_looking_like_counts",
     "上架 1 件,推荐 1 件,评价 1 件；失败：上架 9 件,推荐 9 件,评价 9 件", ChoreCounts{1, 1, 1}},
    // A stop cut the execution short: the mark follows the counts, before any failures.
    {"cut_short", "上架 120 件,推荐 0 件,评价 1 件；中途停止", ChoreCounts{120, 0, 1}},
    {"cut_short_with_failures", "上架 0 件,推荐 3 件,您没有使用自动评价功能；中途停止；失败：橱窗(1)读取失败",
     ChoreCounts{0, 3, 0}},
    {"cut_short_after_two_parts", "上架 3 件,推荐 2 件；中途停止", std::nullopt},
    // The failures never make a summary of what is not one.
    {"failures_after_two_parts", "上架 3 件,推荐 2 件；失败：评价 1 件", std::nullopt},
    {"failures_only", "；失败：仓库(1)读取失败", std::nullopt},
    {"ascii_semicolon", "上架 0 件,推荐 6 件,评价 4 件;失败：仓库(1)读取失败", std::nullopt},
    // Failed logins name no counts, even when the login's error text looks like a summary.
    {"login_failed", kLoginFailed + "连接超时", std::nullopt},
    {"login_failed_bare", kLoginFailed, std::nullopt},
    {"login_failed_summary_text", kLoginFailed + "上架 1 件,推荐 1 件,评价 1 件", std::nullopt},
    // Damaged or foreign remarks.
    {"empty", "", std::nullopt},
    {"two_parts", "上架 3 件,推荐 2 件", std::nullopt},
    {"trailing_comma", "上架 3 件,推荐 2 件,评价 1 件,", std::nullopt},
    {"four_parts", "上架 3 件,推荐 2 件,评价 1 件,评价 1 件", std::nullopt},
    {"balloon_line_breaks", "上架 3 件\r\n推荐 2 件\r\n评价 1 件", std::nullopt},
    {"parts_swapped", "推荐 2 件,上架 3 件,评价 1 件", std::nullopt},
    {"rating_off_in_wrong_place", "上架 3 件,您没有使用自动评价功能,推荐 2 件", std::nullopt},
    {"no_digits", "上架 件,推荐 2 件,评价 1 件", std::nullopt},
    {"negative", "上架 -1 件,推荐 2 件,评价 1 件", std::nullopt},
    {"double_space", "上架  3 件,推荐 2 件,评价 1 件", std::nullopt},
    {"no_space_before_unit", "上架 3件,推荐 2 件,评价 1 件", std::nullopt},
    {"trailing_blank", "上架 3 件,推荐 2 件,评价 1 件 ", std::nullopt},
    {"full_width_digit", "上架 ３ 件,推荐 2 件,评价 1 件", std::nullopt},
    {"full_width_comma", "上架 3 件，推荐 2 件，评价 1 件", std::nullopt},
    {"beyond_the_counter", "上架 2147483648 件,推荐 0 件,评价 0 件", std::nullopt},
    {"twenty_digits", "上架 99999999999999999999 件,推荐 0 件,评价 0 件", std::nullopt},
};

class RemarkCounts : public testing::TestWithParam<RemarkCase> {};

TEST_P(RemarkCounts, ReadsOnlyTheSummaryThePassWrites) {
    const RemarkCase& c = GetParam();
    const std::optional<ChoreCounts> counts = ChoreCounts::fromRemark(c.remark);
    ASSERT_EQ(counts.has_value(), c.counts.has_value()) << c.remark;
    if (counts) {
        EXPECT_EQ(counts->relisted, c.counts->relisted);
        EXPECT_EQ(counts->recommended, c.counts->recommended);
        EXPECT_EQ(counts->rated, c.counts->rated);
    }
}

INSTANTIATE_TEST_SUITE_P(Store, RemarkCounts, testing::ValuesIn(kRemarks),
                         [](const testing::TestParamInfo<RemarkCase>& caseInfo) {
                             return std::string(caseInfo.param.label);
                         });

// The list marks the rows of executions that failed: a failed login, or counts followed by failures. A stop
// alone is no failure.
TEST(RemarkFailure, MarksFailedLoginsAndFailuresNotStops) {
    const std::pair<std::string, bool> cases[] = {
        {"上架 3 件,推荐 2 件,评价 1 件", false},
        {"上架 0 件,推荐 0 件,您没有使用自动评价功能", false},
        {"上架 120 件,推荐 0 件,评价 1 件；中途停止", false},
        {"上架 0 件,推荐 6 件,评价 4 件；失败：仓库(1)读取失败", true},
        // as earlier versions wrote it
        {"上架 0 件,推荐 6 件,评价 4 件；失败: 仓库(1)读取失败", true},
        {"上架 0 件,推荐 3 件,您没有使用自动评价功能；中途停止；失败：橱窗(1)读取失败", true},
        {kLoginFailed + "连接超时", true},
        {kLoginFailed + "上架 1 件,推荐 1 件,评价 1 件", true},
    };
    for (const auto& [remark, failed] : cases)
        EXPECT_EQ(vendrel::store::remarkTellsFailure(remark), failed) << remark;
}

} // namespace
