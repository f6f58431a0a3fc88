#pragma once

#include "AccountSettings.h"

#include <optional>
#include <string>

namespace vendrel::store {

// Whether the settings may be saved: the user-visible message of the first problem, or nullopt.
// No side effects. The settings page and `vendrel-cli account set` both ask it before they write.
// Checked: every daily window ends at or after its start (whole values compared, as the settings
// page holds them), the whole numbers keep the ranges of the column table, and the showcase
// keyword keeps its column's length.
std::optional<std::string> validate(const AccountSettings& settings);

} // namespace vendrel::store
