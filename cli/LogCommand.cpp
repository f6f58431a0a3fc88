/*
 * Runs the log command. It reads the flags first, then opens the data file through
 * context.withDataFile. It writes the execution log's rows in one of three forms: a spreadsheet
 * file, CSV on standard output, or tab-separated lines followed by a count.
 */
#include "LogCommand.h"

#include "CliContext.h"
#include "store/ActivityCsv.h"
#include "store/ActivityXlsx.h"
#include "store/ExecLog.h"

#include <iostream>
#include <optional>

namespace vendrel::cli {

int runLogCommand(CliContext& context, const std::vector<std::string>& args) {
    bool all = false, csv = false;
    std::optional<std::string> xlsx;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A second --xlsx, or one with no word after it, falls through to the check below and is a
        // usage error.
        if (arg == "--xlsx" && !xlsx && i + 1 < args.size()) {
            xlsx = args[++i];
            continue;
        }
        // The reference picks the flag to set; any word but --all or --csv, or one given twice
        // ("--all --all"), is refused.
        bool& option = arg == "--all" ? all : csv;
        if ((arg != "--all" && arg != "--csv") || option)
            return context.usageError("log takes only --all and one of --csv and --xlsx FILE");
        option = true;
    }
    if (csv && xlsx)
        return context.usageError("log takes only --all and one of --csv and --xlsx FILE");
    return context.withDataFile([&](store::Database& db) -> int {
        store::ExecLog log(db);
        // Without --all, executedView is used.
        const auto rows = all ? log.allView() : log.executedView();
        if (xlsx)
            return context.writeSpreadsheet(*xlsx,
                                            [&](const auto& path) { store::writeExecLogXlsx(rows, path); });
        if (csv) {
            context.out() << store::execLogCsv(rows);
            return ExitOk;
        }
        for (const auto& row : rows)
            context.out() << row.id << '\t' << store::formatDateTime(row.executedAt) << '\t' << row.username
                          << '\t' << row.remark << '\n';
        // The count line follows the rows.
        context.out() << "当前共列出 " << rows.size() << " 条记录\n";
        return ExitOk;
    });
}

} // namespace vendrel::cli
