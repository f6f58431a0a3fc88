#pragma once

#include "ActivityLog.h"
#include "ExecLog.h"

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

namespace vendrel::store {

// A spreadsheet that could not be written; what() names the file and the reason.
class XlsxError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The same lists as the CSV, as an Excel workbook for people who open them in a spreadsheet: one
// sheet, a bold header row that stays in view and carries the filter buttons, and typed cells.
// The marketplace's item and trade ids are text (a spreadsheet would round a 19-digit number),
// times are date-time cells, record numbers, warehouse categories and quantities are numbers (a
// quantity that is not a whole number stays text). The file is written whole or not at all: the
// workbook goes to a temporary name next to path and replaces path once complete.

// The activity record, the filter applied, newest first. Throws DbError or XlsxError.
void writeActivityXlsx(const ActivityLog& activity, const ActivityFilter& filter,
                       const std::filesystem::path& path);
// Execution-log rows in the order given. Throws XlsxError.
void writeExecLogXlsx(const std::vector<ExecLogEntry>& rows, const std::filesystem::path& path);

} // namespace vendrel::store
