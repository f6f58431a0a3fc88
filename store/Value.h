#pragma once

#include "DateTime.h"

#include <string>
#include <variant>

namespace vendrel::store {

// A bound parameter or a column value. Values from outside (names, item texts) always travel as
// parameters, never inside SQL text.
using Value = std::variant<std::monostate, long long, double, std::string>;

// A date-time as the data file stores it: its day count, a REAL.
inline Value toValue(DateTime value) {
    return value.days();
}

} // namespace vendrel::store
