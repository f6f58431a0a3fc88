#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli account test NAME: signs the account in and says whether the marketplace took it;
// writes nothing to the data file.
int runAccountTestCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
