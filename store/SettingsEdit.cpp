/*
 * Works out what the settings page's controls now mean for one account. It compares the controls,
 * column by column, with what they held when shown, and only the columns the page saves take part.
 * merged copies just the changed columns onto the stored settings, so values the controls could
 * not show stay as stored. problem validates those same changes after setting each unchanged
 * number to its column's minimum and emptying each unchanged text. saved belongs after a
 * successful write: it makes the merged settings the stored ones and now the shown ones.
 */
#include "SettingsEdit.h"

#include "AccountValidation.h"

#include <type_traits>

namespace vendrel::store {

namespace {

bool same(const AccountSettings& a, const AccountSettings& b, const AccountColumn& column) {
    return columnValue(a, column) == columnValue(b, column);
}

void copySetting(AccountSettings& to, const AccountSettings& from, const AccountColumn& column) {
    withSetting(to, column, [&](auto& target) {
        withSetting(from, column, [&](const auto& source) {
            // Assigns only when target and source have the same type; any other pairing compiles
            // to nothing.
            if constexpr (std::is_same_v<std::decay_t<decltype(target)>, std::decay_t<decltype(source)>>)
                target = source;
        });
    });
}

// The categories that "every waiting item" takes in (goods_in_stock_0 itself aside).
constexpr std::size_t kTakenInByAllItems[] = {1, 2, 3, 4, 6};

} // namespace

bool SettingsEdit::dirty(const AccountSettings& now) const {
    for (const AccountColumn& column : accountColumns())
        if (column.savedByPage() && !same(now, m_shown, column))
            return true;
    return false;
}

AccountSettings SettingsEdit::merged(const AccountSettings& now) const {
    AccountSettings merged = m_stored;
    for (const AccountColumn& column : accountColumns())
        if (column.savedByPage() && !same(now, m_shown, column))
            copySetting(merged, now, column);
    return merged;
}

std::optional<std::string> SettingsEdit::problem(const AccountSettings& now) const {
    // Every unchanged value is replaced by one that passes the checks.
    AccountSettings changes = now;
    for (const AccountColumn& column : accountColumns()) {
        if (!column.savedByPage() || !same(now, m_shown, column))
            continue;
        withSetting(changes, column, [&](auto& value) {
            using T = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<T, long long>)
                value = column.min;
            else if constexpr (std::is_same_v<T, std::string>)
                value.clear();
        });
    }
    return validate(changes);
}

void SettingsEdit::saved(const AccountSettings& now) {
    m_stored = merged(now);
    m_shown = now;
}

AccountSettings SettingsEdit::withAllItemsRule(AccountSettings settings) {
    // Example: with category 0 ticked, categories 1, 2, 3, 4 and 6 are cleared while 5 keeps its
    // tick.
    if (settings.relistCategories[0])
        for (std::size_t category : kTakenInByAllItems)
            settings.relistCategories[category] = false;
    return settings;
}

} // namespace vendrel::store
