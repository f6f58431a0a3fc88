#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli account add|list|delete|set: the accounts of the data file with the same rules and
// messages as the settings page of the window.
int runAccountCommand(CliContext& context, const std::vector<std::string>& args);
// The subcommands runAccountCommand works: add, list, delete, set.
const std::vector<std::string>& accountSubcommands();
// Its lines for --help; the columns and their ranges come from the column table.
std::string accountSummary();

} // namespace vendrel::cli
