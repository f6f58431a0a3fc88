/*
 * Parses the remark written after an account's chores into three counts, and tells from the same
 * remark whether a failure is reported. A remark is cut at its earliest mark, then split on commas
 * into exactly three parts. Each part must match a fixed shape; anything else gives nullopt.
 */
#include "ChoreCounts.h"

#include <limits>
#include <vector>

namespace vendrel::store {

namespace {

constexpr std::string_view kRatingOff = "您没有使用自动评价功能";
constexpr std::string_view kPiece = " 件";

// The comma-separated parts; an empty text has one empty part.
std::vector<std::string_view> splitParts(std::string_view text) {
    std::vector<std::string_view> parts;
    for (std::size_t start = 0;;) {
        const std::size_t comma = text.find(',', start);
        // With no comma left, the length is npos and the rest is taken. "a,,b" gives three parts,
        // the middle one empty.
        parts.push_back(text.substr(start, comma == std::string_view::npos ? comma : comma - start));
        if (comma == std::string_view::npos)
            return parts;
        start = comma + 1;
    }
}

// "<label> <n> 件" exactly as the pass composes it: a decimal count within the pass's 32-bit counter.
std::optional<long long> countOf(std::string_view part, std::string_view label) {
    if (part.substr(0, label.size()) != label || part.size() < label.size() + 1 + kPiece.size() ||
        part[label.size()] != ' ' || part.substr(part.size() - kPiece.size()) != kPiece)
        return std::nullopt;
    // For "上架 12 件" the digits are "12"; "上架  件" leaves no digits and is rejected below.
    const std::string_view digits =
        part.substr(label.size() + 1, part.size() - label.size() - 1 - kPiece.size());
    if (digits.empty())
        return std::nullopt;
    long long value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
        // This is checked after each digit, so the value stays far below the long long limit;
        // leading zeros pass.
        if (value > std::numeric_limits<int>::max())
            return std::nullopt;
    }
    return value;
}

} // namespace

std::optional<ChoreCounts> ChoreCounts::fromRemark(std::string_view remark) {
    // The marks follow the counts; what failed may hold anything, commas too.
    for (const std::string_view mark :
         {kRemarkCutShort, kRemarkFailureSeparator, kRemarkFailureSeparatorBefore})
        if (const std::size_t at = remark.find(mark); at != std::string_view::npos)
            remark = remark.substr(0, at);
    // Cutting at each mark in turn leaves the text before whichever mark occurs first.
    const std::vector<std::string_view> parts = splitParts(remark);
    if (parts.size() != 3)
        return std::nullopt;
    const auto relisted = countOf(parts[0], "上架");
    const auto recommended = countOf(parts[1], "推荐");
    // Only the exact rating-off sentence reads as zero ratings.
    const auto rated = parts[2] == kRatingOff ? std::optional<long long>(0) : countOf(parts[2], "评价");
    if (!relisted || !recommended || !rated)
        return std::nullopt;
    return ChoreCounts{*relisted, *recommended, *rated};
}

ChoreCounts& ChoreCounts::operator+=(const ChoreCounts& other) {
    relisted += other.relisted;
    recommended += other.recommended;
    rated += other.rated;
    return *this;
}

bool ChoreCounts::operator==(const ChoreCounts& other) const {
    return relisted == other.relisted && recommended == other.recommended && rated == other.rated;
}

bool remarkTellsFailure(std::string_view remark) {
    // The separators are sought in the whole remark. A stop cut short with no failures after it is
    // no failure.
    return !ChoreCounts::fromRemark(remark) ||
           remark.find(kRemarkFailureSeparator) != std::string_view::npos ||
           remark.find(kRemarkFailureSeparatorBefore) != std::string_view::npos;
}

} // namespace vendrel::store
