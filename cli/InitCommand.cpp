#include "InitCommand.h"

#include "CliContext.h"
#include "store/DataFile.h"

#include <iostream>

namespace vendrel::cli {

int runInitCommand(CliContext& context, const std::vector<std::string>& args) {
    if (!args.empty())
        return context.usageError("init takes no arguments");
    // A change of key moves the data file aside for a moment: a new empty file made then would be
    // lost, or take the place of the accounts.
    if (!context.lockHome())
        return ExitRefused;
    const auto& home = context.home();
    const auto& key = context.dataFileKey();
    if (!key)
        return ExitRefused;
    if (!store::initDataFile(home, key->key)) {
        context.out() << "data file already exists, left unchanged: " << store::chooseDataFile(home).string()
                      << '\n';
        return ExitOk;
    }
    context.out() << "created data file " << store::chooseDataFile(home).string() << '\n';
    return ExitOk;
}

} // namespace vendrel::cli
