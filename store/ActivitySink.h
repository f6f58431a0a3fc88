#pragma once

#include "Activity.h"
#include "ChoreCounts.h"
#include "Clock.h"

#include <string>
#include <vector>

namespace vendrel::store {

// Where a chore reports each thing the marketplace took from it, at the point where it counts it.
class ActivitySink {
public:
    virtual ~ActivitySink() = default;
    virtual void record(ActivityEntry entry) = 0;
};

// The rows of one account's execution, kept until its execution-log row is written: they go to
// the data file together with it, so what the record holds and what the row counts agree.
class ActivityBuffer : public ActivitySink {
public:
    explicit ActivityBuffer(const Clock& clock) : m_clock(clock) {}

    // Drops what an earlier account left and stamps the rows that follow with this account.
    void start(const std::string& account);
    // Stamps the row with the account and the present moment.
    void record(ActivityEntry entry) override;
    // The rows so far, in the order recorded, leaving the buffer empty.
    std::vector<ActivityEntry> take();
    const std::vector<ActivityEntry>& entries() const { return m_entries; }
    // What the rows count in the execution log's summary.
    ChoreCounts counts() const;

private:
    const Clock& m_clock;
    std::string m_account;
    std::vector<ActivityEntry> m_entries;
};

} // namespace vendrel::store
