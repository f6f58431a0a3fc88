#pragma once

#include <cstdint>

namespace vendrel::test {

// A listening TCP socket on 127.0.0.1, at a port the system picks, for the tests' own servers.
// Returns the descriptor and sets port; throws std::runtime_error when it cannot be made.
int listenOnLoopback(std::uint16_t& port);

// A port that was free a moment ago on 127.0.0.1 (for a server program that must be told its port),
// and whether something accepts connections there.
int freePort();
bool accepts(int port);

} // namespace vendrel::test
