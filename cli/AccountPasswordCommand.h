#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli account password NAME: a new password for the account, from standard input; every
// other column stays.
int runAccountPasswordCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
