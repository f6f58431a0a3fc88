#include "automation/Chore.h"

#include "market/StopSignal.h"

namespace vendrel::automation {

bool ChoreContext::stopRequested() const {
    return stop.requested();
}

} // namespace vendrel::automation
