#pragma once

#include "automation/AccountOutcome.h"

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli once: one forced pass over every account. Run-log lines go to standard output as
// they come, with their "MM-dd hh:mm:ss  " stamp; status lines, notices and execution-log rows
// are marked "[status]", "[tip]" and "[exec-log]". Exit status 0 when the pass ran and every
// account it worked ended without a failure, 3 when an account failed to sign in or a chore could
// not read a page or post a form (standard error names them, failureReport), 1 when the data file
// cannot be opened. SIGINT or SIGTERM stop the pass cleanly.
int runOnceCommand(CliContext& context, const std::vector<std::string>& args);

// vendrel-cli preview: a forced pass that signs in and reads what the chores would read, posts
// nothing else and changes nothing (no execution-log row, no LastExcute); prints per account what
// the chores would relist, recommend and rate, in the run log. Exit statuses as for once.
int runPreviewCommand(CliContext& context, const std::vector<std::string>& args);

// vendrel-cli run: the window's schedule (automation::Scheduler) without the window: a first tick,
// then the pass interval from the first pass on; a tick that finds a pass running does nothing.
// Runs until SIGINT, SIGTERM or SIGHUP, which stop the pass in progress (stop request, join); exit 0,
// or 4 when that pass was cut short after it had done something, as for once. The failed accounts
// of each pass go to standard error as it ends, as once reports them.
int runRunCommand(CliContext& context, const std::vector<std::string>& args);

// The failed accounts of a pass: how many failed to sign in, how many had a chore fail, then one
// line per failed account with why ("  shop: 失败：仓库(1)读取失败（HTTP/1.1 503 ...）"). Empty when
// none failed.
std::string failureReport(const std::vector<automation::AccountOutcome>& outcomes);

} // namespace vendrel::cli
