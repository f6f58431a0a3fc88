#pragma once

#include "store/DateTime.h"
#include "store/SystemClock.h"

#include <filesystem>
#include <iosfwd>
#include <string>
#include <vector>

namespace vendrel::cli {

// The whole command line after the program name: "[--home DIR] <command> [arguments]".
// delivered is the folder of the delivered empty data file (share/vendrel), copied into a home
// that has no data file; empty: nothing is copied. Returns the exit status.
int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const store::Clock& clock = store::SystemClock::instance(),
           const std::filesystem::path& delivered = {});

} // namespace vendrel::cli
