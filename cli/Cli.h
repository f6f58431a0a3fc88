#pragma once

#include "store/DateTime.h"
#include "store/SystemClock.h"

#include <iosfwd>
#include <string>
#include <vector>

namespace vendrel::cli {

// The whole command line after the program name: "[--home DIR] <command> [arguments]".
// Returns the exit status.
int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const store::Clock& clock = store::SystemClock::instance());

} // namespace vendrel::cli
