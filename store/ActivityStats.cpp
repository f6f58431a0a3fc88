#include "ActivityStats.h"

namespace vendrel::store {

ExecStats readActivityStats(const ExecLog& log, const ActivityLog& activity, DateTime today, int days) {
    ExecStats stats(today, days);
    const DateTime first = DateTime::fromDayNumber(stats.firstDay());
    const long long lastDay = stats.lastDay();
    // A pass with rows in the record is counted from them alone; its remark would count it twice.
    const std::set<long long> recorded = activity.passesSince(first);
    for (const ExecLogEntry& entry : log.since(first)) {
        if (entry.executedAt.dayNumber() > lastDay)
            continue;
        if (recorded.count(entry.id))
            stats.add(entry.executedAt, entry.username, ChoreCounts{});
        else
            stats.add(entry);
    }
    for (const ActivityDay& day : activity.countsPerDay(first))
        if (day.day <= lastDay)
            stats.add(DateTime::fromDayNumber(day.day), day.account, day.counts);
    return stats;
}

} // namespace vendrel::store
