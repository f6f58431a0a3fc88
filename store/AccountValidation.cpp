/*
 * Checks settings and new-account input before anything is written. validate walks the column
 * table and tests each Integer column against its min..max, then tests the showcase keyword's
 * length in characters against its column's maxChars. The name and password checks only call text
 * helpers and map each failure to an AddOutcome.
 */
#include "AccountValidation.h"

#include "base/TextChecks.h"
#include "base/Utf8.h"

#include <type_traits>

namespace vendrel::store {

std::optional<std::string> validate(const AccountSettings& s) {
    for (const AccountColumn& column : accountColumns()) {
        if (column.kind != ColumnKind::Integer)
            continue;
        std::optional<std::string> problem;
        withSetting(s, column, [&](const auto& value) {
            // The lambda is compiled for every member type withSetting can pass, so the if
            // constexpr confines the comparison to long long members.
            if constexpr (std::is_same_v<std::decay_t<decltype(value)>, long long>)
                if (value < column.min || value > column.max)
                    problem = "设置超出范围：" + std::string(column.name) + " 应在 " +
                              std::to_string(column.min) + " 到 " + std::to_string(column.max) +
                              " 之间，请更正后再保存";
        });
        // The first column out of range in table order wins; for example, recommendCount = 101 is
        // refused because its max is 100.
        if (problem)
            return problem;
    }

    const AccountColumn& keyword = columnOf(&AccountSettings::recommendKeyword);
    // Counts UTF-8 characters, not bytes, so 50 Chinese characters (150 bytes) still fit a
    // maxChars of 50.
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
