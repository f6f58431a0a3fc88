// vendrel-market-sim: a stand-in marketplace on 127.0.0.1 for tests and the demo.

#include "Server.h"
#include "Simulator.h"
#include "base/Version.h"

#include <boost/asio/signal_set.hpp>

#include <csignal>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>

namespace {

const char* const kUsage = "usage: vendrel-market-sim [--port N] [--scenario FILE]\n"
                           "  --port N         port on 127.0.0.1 (0, the default, takes any free port)\n"
                           "  --scenario FILE  the marketplace's accounts and shops as JSON\n"
                           "  -h, --help       this text\n"
                           "  --version        the version of the program\n";

// Accepts one to five decimal digits only, so stoul can neither see a sign nor overflow; "65536"
// is then rejected by the range check, and "080" gives 80.
bool readPort(const std::string& text, unsigned short& port) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 5)
        return false;
    const unsigned long value = std::stoul(text);
    if (value > 65535)
        return false;
    port = static_cast<unsigned short>(value);
    return true;
}

} // namespace

int main(int argc, char** argv) {
    unsigned short port = 0;
    std::string scenario;
    // Exit status 0 follows help or version, 2 follows a bad command line, and 1 follows a failure
    // to load the scenario or start the server.
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            std::cout << kUsage;
            return 0;
        }
        if (arg == "--version") {
            std::cout << "vendrel-market-sim " << vendrel::VersionText << '\n';
            return 0;
        }
        // An option given as the last argument, with no value after it, falls through to the
        // unexpected-argument error. A repeated option keeps its last value.
        if ((arg == "--port" || arg == "--scenario") && i + 1 < argc) {
            const std::string value = argv[++i];
            if (arg == "--scenario") {
                scenario = value;
            } else if (!readPort(value, port)) {
                std::cerr << "vendrel-market-sim: not a port: " << value << "\n" << kUsage;
                return 2;
            }
            continue;
        }
        std::cerr << "vendrel-market-sim: unexpected argument: " << arg << "\n" << kUsage;
        return 2;
    }

    // An empty scenario path starts the simulator with an empty marketplace.
    try {
        vendrel::sim::Simulator simulator(scenario);
        vendrel::sim::Server server(simulator, port);
        boost::asio::signal_set signals(server.context(), SIGINT, SIGTERM);
        // The wait also completes with an error code when it is cancelled, and only a real signal
        // stops the server.
        signals.async_wait([&server](const boost::system::error_code& ec, int) {
            if (!ec)
                server.stop();
        });
        // Scripts and tests read the port from this line, so it must leave at once.
        std::cout << "listening on 127.0.0.1:" << server.port() << std::endl;
        server.run();
    } catch (const std::exception& e) {
        std::cerr << "vendrel-market-sim: " << e.what() << "\n";
        return 1;
    }
    return 0;
}
