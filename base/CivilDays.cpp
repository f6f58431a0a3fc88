/*
 * Turns a day count from 1970-01-01 back into year, month and day, the inverse of daysFromCivil.
 */
#include "base/CivilDays.h"

namespace vendrel::base {

CivilDate civilFromDays(long long days) {
    // Days counted from 0000-03-01, so that the leap day ends each 400-year era.
    const long long z = days + 719468;
    // Floor division keeps negative days in the right era. Trace: days 0 gives z 719468, era 4,
    // doe 135080, yoe 369, doy 306 and mp 10, which is 1970-01-01.
    const long long era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long yy = static_cast<long long>(yoe) + era * 400;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDate date;
    date.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    date.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    date.year = yy + (date.month <= 2);
    return date;
}

} // namespace vendrel::base
