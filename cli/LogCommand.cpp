#include "LogCommand.h"

#include "CliContext.h"
#include "store/ExecLog.h"

#include <iostream>

namespace vendrel::cli {

int runLogCommand(CliContext& context, const std::vector<std::string>& args) {
    const bool all = args.size() == 1 && args.front() == "--all";
    if (!args.empty() && !all)
        return context.usageError("log takes only --all");
    return context.withDataFile([&](store::Database& db) -> int {
        store::ExecLog log(db);
        const auto rows = all ? log.allView() : log.executedView();
        for (const auto& row : rows)
            context.out() << row.id << '\t' << store::formatDateTime(row.executedAt) << '\t' << row.username
                          << '\t' << row.remark << '\n';
        context.out() << "当前共列出 " << rows.size() << " 条记录\n";
        return ExitOk;
    });
}

} // namespace vendrel::cli
