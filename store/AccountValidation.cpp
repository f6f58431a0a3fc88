#include "AccountValidation.h"

#include "AccountColumns.h"
#include "base/TextChecks.h"
#include "base/Utf8.h"

#include <utility>

namespace vendrel::store {

std::optional<std::string> validate(const AccountSettings& s) {
    const std::pair<DateTime, DateTime> windows[] = {
        {s.window1Start, s.window1End}, {s.window2Start, s.window2End}, {s.window3Start, s.window3End}};
    for (const auto& [start, end] : windows)
        if (timeOfDayMs(end) < timeOfDayMs(start))
            return std::string("监视时间范围里，结束时间不能小于起始时间！请更正后再保存");

    const std::pair<const char*, long long> wholeNumbers[] = {
        {"goods_up_count", s.relistLimit},
        {"goods_up_timeout", s.intervalMinutes},
        {"goods_num", s.relistQuantity},
        {"Recommend_num", s.recommendCount},
        {"CommentType", s.commentType},
        {"Recommend_CheckPageCount", s.recommendPageBudget},
        {"Recommend_Option", s.recommendCheckMode},
    };
    for (const auto& [name, value] : wholeNumbers) {
        const AccountColumn& column = accountColumn(name);
        if (value < column.min || value > column.max)
            return "设置超出范围: " + std::string(name) + " 应在 " + std::to_string(column.min) + " 到 " +
                   std::to_string(column.max) + " 之间，请更正后再保存";
    }

    const AccountColumn& keyword = accountColumn("RecommendTitle");
    if (base::utf8Length(s.recommendKeyword) > static_cast<std::size_t>(keyword.maxChars))
        return "推荐关键字最多 " + std::to_string(keyword.maxChars) + " 个字，请更正后再保存";
    return std::nullopt;
}

std::optional<AddOutcome> checkAccountName(std::string_view name) {
    if (base::hasControlCharacter(name))
        return AddOutcome::NameHasControlCharacter;
    if (!base::encodesInGbk(name))
        return AddOutcome::NameOutsideGbk;
    return std::nullopt;
}

std::optional<AddOutcome> checkAccountPassword(std::string_view password) {
    if (!base::encodesInGbk(password))
        return AddOutcome::PasswordOutsideGbk;
    return std::nullopt;
}

} // namespace vendrel::store
