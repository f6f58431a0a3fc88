/*
 * ActivityBuffer gathers one account's activity rows. start resets the buffer and sets the
 * account, and record stamps each row with that account and the clock's time. take hands the rows
 * over and leaves the buffer empty. counts tallies the counted rows by kind.
 */
#include "ActivitySink.h"

namespace vendrel::store {

void ActivityBuffer::start(const std::string& account) {
    m_account = account;
    m_entries.clear();
}

void ActivityBuffer::record(ActivityEntry entry) {
    entry.account = m_account;
    entry.doneAt = m_clock.now();
    m_entries.push_back(std::move(entry));
}

std::vector<ActivityEntry> ActivityBuffer::take() {
    std::vector<ActivityEntry> taken;
    taken.swap(m_entries);
    return taken;
}

ChoreCounts ActivityBuffer::counts() const {
    ChoreCounts counts;
    for (const ActivityEntry& e : m_entries) {
        // Rows whose counted() is false add nothing, and kinds other than these three leave every
        // count unchanged.
        if (!e.counted())
            continue;
        if (e.kind == ActivityKind::Relist)
            ++counts.relisted;
        else if (e.kind == ActivityKind::Recommend)
            ++counts.recommended;
        else if (e.kind == ActivityKind::Rate)
            ++counts.rated;
    }
    return counts;
}

} // namespace vendrel::store
