#pragma once

#include <optional>
#include <string_view>

namespace vendrel::store {

// What separates the counts of an execution-log remark from the failures the pass adds after them.
inline constexpr std::string_view kRemarkFailureSeparator = "；失败：";
// The same, as rows written by earlier versions have it; read, never written.
inline constexpr std::string_view kRemarkFailureSeparatorBefore = "；失败: ";
// What marks the remark of an execution a stop cut short; it follows the counts, before any failures.
inline constexpr std::string_view kRemarkCutShort = "；中途停止";

// What the chores did in one execution of an account, or summed over several.
struct ChoreCounts {
    long long relisted = 0;
    long long recommended = 0;
    long long rated = 0;

    // Reads the remark the pass writes after an account's chores: "上架 3 件,推荐 2 件,评价 1 件", or
    // with "您没有使用自动评价功能" in place of the rating part, either followed by the mark of a stop
    // ("；中途停止") and by what failed ("；失败：仓库(1)读取失败"), which are not read. Any other remark (a
    // failed login's, an empty or damaged one) is no summary and gives nullopt, so it never counts as work
    // done.
    static std::optional<ChoreCounts> fromRemark(std::string_view remark);

    ChoreCounts& operator+=(const ChoreCounts& other);
    long long total() const { return relisted + recommended + rated; }
    bool operator==(const ChoreCounts& other) const;
    bool operator!=(const ChoreCounts& other) const { return !(*this == other); }
};

// Whether an execution-log remark tells of a failure: a remark that is no summary (a failed login's) or a
// summary followed by what failed.
bool remarkTellsFailure(std::string_view remark);

} // namespace vendrel::store
