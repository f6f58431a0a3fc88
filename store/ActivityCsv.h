#pragma once

#include "ActivityLog.h"
#include "ExecLog.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

// The kind as the lists show it: the check's recommendations are "推荐(核对)".
std::string activityKindText(const ActivityEntry& entry);
// The warehouse category of a relisting as a number, else empty.
std::string activityCategoryText(const ActivityEntry& entry);

// The columns of the activity record's listings, and one row's fields under them.
std::vector<std::string> activityHeader();
std::vector<std::string> activityFields(const ActivityEntry& entry);

// The rows the filter keeps, newest first, handed over a page at a time. Throws DbError.
void forEachActivityPage(const ActivityLog& activity, const ActivityFilter& filter,
                         const std::function<void(const std::vector<ActivityEntry>&)>& page);

// The columns of the execution log's listings, and one row's fields under them.
std::vector<std::string> execLogHeader();
std::vector<std::string> execLogFields(const ExecLogEntry& row);

// The activity record as CSV (byte-order mark, header line, one line per row, newest first), the
// filter applied. The text goes to out a page at a time, so a year of rows never sits in memory.
// Throws DbError.
void writeActivityCsv(const ActivityLog& activity, const ActivityFilter& filter,
                      const std::function<void(std::string_view)>& out);
// Execution-log rows as CSV, in the order given: byte-order mark, header, one line per row.
std::string execLogCsv(const std::vector<ExecLogEntry>& rows);

} // namespace vendrel::store
