#include "Cli.h"
#include "LocaleText.h"
#include "StopSignals.h"
#include "store/Home.h"

#include <iostream>

int main(int argc, char** argv) {
    // First of all: a stop signal that comes while the program starts waits for it, and no thread
    // made later takes one by the default action.
    vendrel::cli::blockStopSignals();
    vendrel::store::keepNewFilesPrivate();
    vendrel::store::keepSecretsOutOfCoreDumps();
    return vendrel::cli::runCli(vendrel::cli::argumentsAsUtf8(argc, argv), std::cin, std::cout, std::cerr,
                                vendrel::store::SystemClock::instance(), vendrel::store::deliveredFolder());
}
