#include "InitCommand.h"

#include "CliContext.h"
#include "store/DataFile.h"

#include <iostream>

namespace vendrel::cli {

int runInitCommand(CliContext& context, const std::vector<std::string>& args) {
    if (!args.empty())
        return context.usageError("init takes no arguments");
    const auto& home = context.home();
    if (!store::initDataFile(home, context.settings().text(store::Setting::DatabasePassword))) {
        context.out() << "data file already exists, left unchanged: " << store::chooseDataFile(home).string()
                      << '\n';
        return ExitOk;
    }
    context.out() << "created data file " << store::chooseDataFile(home).string() << '\n';
    return ExitOk;
}

namespace {

const CommandRegistration registration({
    "init",
    "  init                     create the empty data file in the home folder (and the folder);\n"
    "                           an existing data file is never touched: a note, exit status 0\n",
    10,
    runInitCommand,
});

} // namespace

} // namespace vendrel::cli
