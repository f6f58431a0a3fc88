#pragma once

#include "base/CivilDays.h"

#include <string>

namespace vendrel::base {

// The stamp in front of every run-log line: "MM-dd hh:mm:ss" (no year, no milliseconds).
std::string runLogStamp(const CivilTime& time);

} // namespace vendrel::base
