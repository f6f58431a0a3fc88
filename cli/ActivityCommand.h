#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli activity [--account NAME] [--since YYYY-MM-DD] [--until YYYY-MM-DD]
// [--kind relist|recommend|withdraw|rate] [--csv]: the activity record, newest first, one row per
// line (fields separated by tabs), or as CSV.
int runActivityCommand(CliContext& context, const std::vector<std::string>& args);
extern const char* const kActivitySummary;

// vendrel-cli stats [--days N] [--account NAME]: items relisted, recommended and rated per day and
// account, with the sums per account and of all.
int runStatsCommand(CliContext& context, const std::vector<std::string>& args);
extern const char* const kStatsSummary;

} // namespace vendrel::cli
