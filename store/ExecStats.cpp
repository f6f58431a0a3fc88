/*
 * Tallies ChoreCounts per account and per day over a sliding range of day numbers. read pulls the
 * log's rows from the first day on and feeds them to add. add places each count in the account's
 * vector at its offset from m_firstDay and slides the range forward when a later day arrives.
 * perDay, total and accounts read the tallies back.
 */
#include "ExecStats.h"

#include <algorithm>
#include <cmath>

namespace vendrel::store {

namespace {

long long dayOf(DateTime value) {
    return value.dayNumber();
}

} // namespace

// A range of max(days, 1) days ending today: day 45000 and 30 days give 44971 to 45000.
ExecStats::ExecStats(DateTime today, int days)
    : m_firstDay(dayOf(today) - std::max(days, 1) + 1), m_lastDay(dayOf(today)) {}

ExecStats ExecStats::read(const ExecLog& log, DateTime today, int days) {
    ExecStats stats(today, days);
    // Rows dated after today (the clock was set back since) stay out rather than move the range.
    for (const auto& entry : log.since(DateTime::fromDayNumber(stats.m_firstDay)))
        if (dayOf(entry.executedAt) <= stats.m_lastDay)
            stats.add(entry);
    return stats;
}

void ExecStats::add(const ExecLogEntry& entry) {
    // A remark that does not parse adds zero counts, but the account still gets an entry, so it
    // shows in accounts().
    add(entry.executedAt, entry.username, ChoreCounts::fromRemark(entry.remark).value_or(ChoreCounts{}));
}

void ExecStats::add(DateTime at, const std::string& account, const ChoreCounts& counts) {
    const long long day = dayOf(at);
    if (day < m_firstDay)
        return;
    // Taken before any shift; both ends move by the same amount, so the length stays.
    const auto length = static_cast<std::size_t>(m_lastDay - m_firstDay + 1);
    if (day > m_lastDay) {
        // Range 44971–45000 and a row on 45002: shift 2, each vector loses its first two days and
        // is padded with zeros back to 30, and the range becomes 44973–45002. A shift at least the
        // vector's size empties it first.
        const auto shift = static_cast<std::size_t>(day - m_lastDay);
        for (auto& [name, days] : m_byAccount) {
            days.erase(days.begin(),
                       days.begin() + static_cast<std::ptrdiff_t>(std::min(shift, days.size())));
            days.resize(length);
        }
        m_firstDay += static_cast<long long>(shift);
        m_lastDay = day;
    }
    auto& days = m_byAccount[account];
    // Zero-filled for a new account; an existing vector already has this length.
    days.resize(length);
    days[static_cast<std::size_t>(day - m_firstDay)] += counts;
}

std::vector<DayCounts> ExecStats::perDay(const std::optional<std::string>& account) const {
    std::vector<DayCounts> result;
    for (long long day = m_firstDay; day <= m_lastDay; ++day)
        result.push_back({day, {}});
    // Each account's vector starts at m_firstDay like result, so index i is the same day; the
    // account name must match whole.
    for (const auto& [name, days] : m_byAccount) {
        if (account && name != *account)
            continue;
        for (std::size_t i = 0; i < days.size(); ++i)
            result[i].counts += days[i];
    }
    return result;
}

ChoreCounts ExecStats::total(const std::optional<std::string>& account) const {
    ChoreCounts sum;
    for (const auto& day : perDay(account))
        sum += day.counts;
    return sum;
}

std::vector<std::string> ExecStats::accounts() const {
    std::vector<std::string> names;
    for (const auto& entry : m_byAccount)
        names.push_back(entry.first);
    return names;
}

} // namespace vendrel::store
