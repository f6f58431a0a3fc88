#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli account add|list|delete|set: the accounts of the data file with the same rules and
// messages as the settings page of the window.
int runAccountCommand(CliContext& context, const std::vector<std::string>& args);
// Its lines for --help; the columns and their ranges come from the column table.
std::string accountSummary();

} // namespace vendrel::cli
