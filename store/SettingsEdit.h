#pragma once

#include "AccountSettings.h"

#include <optional>
#include <string>
#include <utility>

namespace vendrel::store {

// The editing of one account's settings, apart from the controls that show them: the settings as
// stored, the settings as the controls held them right after showing them, and from those what
// the controls hold now means. Only the columns the settings page saves take part.
//
// The controls cannot show every stored value as it is (a date in front of a window's time, blanks
// around the keyword, a comment type of 2, a page budget of 3), so a save writes only what the user
// changed: every other value stays as stored, and a stored value that the checks would refuse does
// not stop the user from saving something else.
class SettingsEdit {
public:
    SettingsEdit() = default;
    SettingsEdit(AccountSettings stored, AccountSettings shown)
        : m_stored(std::move(stored)), m_shown(std::move(shown)) {}

    const AccountSettings& stored() const { return m_stored; }
    const AccountSettings& shown() const { return m_shown; }

    // The controls hold something else than they showed.
    bool dirty(const AccountSettings& now) const;
    // What a save writes: the stored settings with the values the user changed.
    AccountSettings merged(const AccountSettings& now) const;
    // The user-visible message of the first problem among the changed values (validate), or
    // nullopt when they may be saved.
    std::optional<std::string> problem(const AccountSettings& now) const;
    // now was saved into this account: it is what is stored and shown from here on.
    void saved(const AccountSettings& now);

    // The categories as a save takes them: with every waiting item ticked, the categories it takes
    // in are unticked; sold-out and expired items keep their ticks.
    static AccountSettings withAllItemsRule(AccountSettings settings);

private:
    AccountSettings m_stored;
    AccountSettings m_shown;
};

} // namespace vendrel::store
