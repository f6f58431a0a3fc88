#pragma once

#include "store/ChoreCounts.h"
#include "store/DateTime.h"
#include "store/ExecLog.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vendrel::store {

// What the chores did on one day.
struct DayCounts {
    long long day = 0; // the date part of a DateTime (days since 1899-12-30)
    ChoreCounts counts;
};

// Items relisted, recommended and rated per day over the days that end today, as the execution
// log's remarks tell it, for all accounts together or for one. Rows whose remark is no chore
// summary (failed logins) count nothing but still name their account.
class ExecStats {
public:
    static constexpr int kDays = 30;

    // An empty tally of the given number of days (at least one) that ends on today's date.
    explicit ExecStats(DateTime today, int days = kDays);
    // The rows of the log that fall in the range; rows dated after today are left out.
    static ExecStats read(const ExecLog& log, DateTime today, int days = kDays);

    // Counts one row. A row dated before the range is left out; a row of a later day (a pass that
    // wrote past midnight) moves the range on to end on that day, so it keeps its length.
    void add(const ExecLogEntry& entry);
    // Counts what one account did at the moment, under the same rule.
    void add(DateTime at, const std::string& account, const ChoreCounts& counts);

    long long firstDay() const { return m_firstDay; }
    long long lastDay() const { return m_lastDay; }
    // One entry per day of the range, oldest first; a day without rows counts zero. An account that
    // has no row in the range gives zeros throughout.
    std::vector<DayCounts> perDay(const std::optional<std::string>& account = std::nullopt) const;
    // The sums of the whole range.
    ChoreCounts total(const std::optional<std::string>& account = std::nullopt) const;
    // The names of the accounts with rows in the range, as stored (names are matched whole and
    // with letter case respected), in byte order.
    std::vector<std::string> accounts() const;

private:
    long long m_firstDay;
    long long m_lastDay;
    std::map<std::string, std::vector<ChoreCounts>> m_byAccount; // per day, from m_firstDay
};

} // namespace vendrel::store
