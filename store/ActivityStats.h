#pragma once

#include "ActivityLog.h"
#include "ExecLog.h"
#include "ExecStats.h"

namespace vendrel::store {

// Items relisted, recommended and rated per day and account, from the activity record where it
// holds the pass, and from the execution log's remarks for the passes it does not hold (those
// before the record existed, or older than it keeps). Ranges as ExecStats::read.
ExecStats readActivityStats(const ExecLog& log, const ActivityLog& activity, DateTime today,
                            int days = ExecStats::kDays);

} // namespace vendrel::store
