#include "Cli.h"
#include "StopSignals.h"
#include "store/Home.h"

#include <iostream>

int main(int argc, char** argv) {
    // First of all: a stop signal that comes while the program starts waits for it, and no thread
    // made later takes one by the default action.
    vendrel::cli::blockStopSignals();
    vendrel::store::keepNewFilesPrivate();
    vendrel::store::keepSecretsOutOfCoreDumps();
    return vendrel::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                                std::cerr, vendrel::store::SystemClock::instance(),
                                vendrel::store::deliveredFolder());
}
