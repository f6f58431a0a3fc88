#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli init: creates the delivered empty data file when the home folder has none. An
// existing data file is left as it is (a note, exit 0), so an installer may run it every time.
int runInitCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
