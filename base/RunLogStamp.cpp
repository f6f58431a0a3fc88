#include "base/RunLogStamp.h"

#include <cstdio>

namespace vendrel::base {

// Formats with snprintf; the 64-byte buffer also holds fields wider than two digits.
std::string runLogStamp(const CivilTime& t) {
    char stamp[64];
    std::snprintf(stamp, sizeof stamp, "%02d-%02d %02d:%02d:%02d", t.month, t.day, t.hour, t.minute,
                  t.second);
    return stamp;
}

} // namespace vendrel::base
