#pragma once

#include "AccountSettings.h"
#include "Accounts.h"

#include <optional>
#include <string>
#include <string_view>

namespace vendrel::store {

// Whether the settings may be saved: the user-visible message of the first problem, or nullopt.
// No side effects. The settings page and `vendrel-cli account set` both ask it before they write.
// Checked: the whole numbers keep the ranges of accountColumns(), and the showcase keyword keeps
// its column's length. The daily windows need no check: an end before its start runs past
// midnight, as the scheduler reads it.
std::optional<std::string> validate(const AccountSettings& settings);

// Whether a name (already trimmed) may become an account: the outcome that refuses it, or nullopt.
// Refused: a control character inside it, and a character GBK lacks (the login sends the name
// GBK-encoded, so two names differing only there would sign in as one account). Emptiness, the
// limit and duplicates are Accounts::add's own checks; add asks this one too.
std::optional<AddOutcome> checkAccountName(std::string_view name);

// Whether a password (already trimmed) can sign in: PasswordOutsideGbk when it holds a character
// GBK lacks (the login sends it GBK-encoded, where that character becomes "?"), or nullopt.
std::optional<AddOutcome> checkAccountPassword(std::string_view password);

} // namespace vendrel::store
