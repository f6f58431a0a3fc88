#include "Cli.h"
#include "store/Home.h"

#include <iostream>

int main(int argc, char** argv) {
    vendrel::store::keepNewFilesPrivate();
    vendrel::store::keepSecretsOutOfCoreDumps();
    return vendrel::cli::runCli(std::vector<std::string>(argv + 1, argv + argc), std::cin, std::cout,
                                std::cerr, vendrel::store::SystemClock::instance(),
                                vendrel::store::deliveredFolder());
}
