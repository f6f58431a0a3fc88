#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// vendrel-cli rekey [--keyring]: re-encrypts the home's data file with a new key read from standard
// input (never from the command line, which other users can see) and keeps it where the key lives
// ([Config] DatabasePassword, or the desktop keyring); --keyring moves it to the keyring. At a
// terminal the key is typed twice, without echo.
int runRekeyCommand(CliContext& context, const std::vector<std::string>& args);

// vendrel-cli key [--to-ini]: says where the data file's key lives; --to-ini moves it from the
// desktop keyring back to [Config] DatabasePassword (for a machine without a keyring).
int runKeyCommand(CliContext& context, const std::vector<std::string>& args);

} // namespace vendrel::cli
