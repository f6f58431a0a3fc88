#include "automation/Chore.h"

#include "market/StopSignal.h"
#include "store/ActivitySink.h"

namespace vendrel::automation {

bool ChoreContext::stopRequested() const {
    return stop.requested();
}

void ChoreContext::record(store::ActivityEntry entry) const {
    if (activity)
        activity->record(std::move(entry));
}

} // namespace vendrel::automation
