#pragma once

#include <string>
#include <variant>

namespace vendrel::store {

// A bound parameter or a column value. Values from outside (names, item texts) always travel as
// parameters, never inside SQL text.
using Value = std::variant<std::monostate, long long, double, std::string>;

} // namespace vendrel::store
