#include "LogCommand.h"

#include "CliContext.h"
#include "store/ActivityCsv.h"
#include "store/ExecLog.h"

#include <iostream>

namespace vendrel::cli {

int runLogCommand(CliContext& context, const std::vector<std::string>& args) {
    bool all = false, csv = false;
    for (const std::string& arg : args) {
        bool& option = arg == "--all" ? all : csv;
        if ((arg != "--all" && arg != "--csv") || option)
            return context.usageError("log takes only --all and --csv");
        option = true;
    }
    return context.withDataFile([&](store::Database& db) -> int {
        store::ExecLog log(db);
        const auto rows = all ? log.allView() : log.executedView();
        if (csv) {
            context.out() << store::execLogCsv(rows);
            return ExitOk;
        }
        for (const auto& row : rows)
            context.out() << row.id << '\t' << store::formatDateTime(row.executedAt) << '\t' << row.username
                          << '\t' << row.remark << '\n';
        context.out() << "当前共列出 " << rows.size() << " 条记录\n";
        return ExitOk;
    });
}

} // namespace vendrel::cli
