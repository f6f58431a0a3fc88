#include "Cli.h"
#include "LocaleText.h"
#include "base/StopSignalsAtStart.h"
#include "store/Home.h"

#include <iostream>

int main(int argc, char** argv) {
    // The stop signals are blocked since before main() (base/StopSignalsAtStart.h): one that comes
    // while the program starts waits for the command, and no thread made later takes one by the
    // default action.
    vendrel::store::keepNewFilesPrivate();
    vendrel::store::keepSecretsOutOfCoreDumps();
    return vendrel::cli::runCli(vendrel::cli::argumentsAsUtf8(argc, argv), std::cin, std::cout, std::cerr,
                                vendrel::store::SystemClock::instance(), vendrel::store::deliveredFolder());
}
