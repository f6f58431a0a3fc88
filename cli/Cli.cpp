#include "Cli.h"

#include "CliContext.h"
#include "CommandTable.h"
#include "store/Home.h"

#include <iostream>
#include <stdexcept>

namespace vendrel::cli {

namespace {

void printHelp(std::ostream& out) {
    out << "usage: vendrel-cli [--home DIR] <command> [arguments]\n"
           "\n"
           "Works the accounts of the data file in DIR (default: the folder of the program), which\n"
           "also holds vendrel_Config.ini; its [Config] DatabasePassword is the data file's key.\n"
           "\n"
           "commands:\n";
    for (const Command& command : commands())
        out << command.summary;
    out << "\n"
           "exit status: 0 done; 1 refused (the message says why) or the data file could not be\n"
           "opened, or another Vendrel has the home open; 2 the command line is wrong; 3 (once) the\n"
           "pass ran but at least one account failed to sign in.\n";
}

} // namespace

int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const store::Clock& clock) {
    std::filesystem::path home;
    try {
        home = store::takeHomeOption(args);
    } catch (const std::invalid_argument& e) {
        err << "vendrel-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    if (args.empty()) {
        err << "vendrel-cli: no command given\n";
        printHelp(err);
        return ExitUsage;
    }
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
        printHelp(out);
        return ExitOk;
    }

    CliContext context(home, in, out, err, clock);
    const Command* command = findCommand(args.front());
    if (!command)
        return context.usageError("unknown command \"" + args.front() + "\"");
    args.erase(args.begin());
    try {
        return command->run(context, args);
    } catch (const std::exception& e) {
        // Engine errors carry the engine's own text.
        return context.refuse(e.what());
    }
}

} // namespace vendrel::cli
