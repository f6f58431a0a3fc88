/*
 * Helpers that chores call on their shared context, and the failure list each chore keeps.
 */
#include "automation/Chore.h"

#include "automation/PassConfig.h"
#include "market/StopSignal.h"
#include "store/ActivitySink.h"

#include <utility>

namespace vendrel::automation {

bool ChoreContext::stopRequested() const {
    return stop.requested();
}

// A preview has no sink, so its entries are dropped here.
void ChoreContext::record(store::ActivityEntry entry) const {
    if (activity)
        activity->record(std::move(entry));
}

const std::filesystem::path& ChoreContext::captureFolder() const {
    // An empty captures path falls back to the Log folder from the pass configuration.
    return captures.empty() ? config.logPath : captures;
}

// Each failure is tagged with the chore's own name().
void Chore::fail(std::string what, std::string reason) {
    m_failures.push_back({name(), std::move(what), std::move(reason)});
}

} // namespace vendrel::automation
