#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli once: one forced pass over every account. Run-log lines go to standard output as
// they come, with their "MM-dd hh:mm:ss  " stamp; status lines, notices and execution-log rows
// are marked "[status]", "[tip]" and "[exec-log]". Exit status 0 when the pass ran (failed logins
// included), 1 when the data file cannot be opened. SIGINT or SIGTERM stop the pass cleanly.
int runOnceCommand(CliContext& context, const std::vector<std::string>& args);

// vendrel-cli preview: a forced pass that signs in and reads what the chores would read, posts
// nothing else and changes nothing (no execution-log row, no LastExcute); prints per account what
// the chores would relist, recommend and rate, in the run log. Exit statuses as for once.
int runPreviewCommand(CliContext& context, const std::vector<std::string>& args);

// vendrel-cli run: the window's schedule (automation::Scheduler) without the window: a first tick,
// then the pass interval from the first pass on; a tick that finds a pass running does nothing.
// Runs until SIGINT or SIGTERM, which stop the pass in progress (stop request, join); exit 0.
int runRunCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
