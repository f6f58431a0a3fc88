#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli log [--all] [--csv]: the execution log, one row per line (ID, time, name, remark,
// separated by tabs), newest first; without --all only the newest 100 rows of executions that did
// something. --csv writes the same rows as CSV with a header line.
int runLogCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
