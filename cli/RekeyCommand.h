#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli rekey: re-encrypts the home's data file with a new key read from standard input
// (never from the command line, which other users can see) and writes it to
// [Config] DatabasePassword. At a terminal the key is typed twice, without echo.
int runRekeyCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
