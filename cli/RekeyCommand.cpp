#include "RekeyCommand.h"

#include "CliContext.h"
#include "store/DataFile.h"
#include "store/HomeLock.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <iostream>

namespace vendrel::cli {

int runRekeyCommand(CliContext& context, const std::vector<std::string>& args) {
    if (!args.empty())
        return context.usageError(
            "rekey takes no arguments: the new key is the first line of standard input");

    // The file is replaced under any other program working the home, and its rows would be lost.
    const store::HomeLock lock(context.home());
    if (lock.state() != store::HomeLock::State::Held)
        return context.refuse(lock.refusal(context.home()));

    const std::optional<std::string> typed = context.readSecret("new key");
    if (!typed)
        return ExitRefused;
    const std::string& key = *typed;
    if (const std::string problem = store::keyProblem(key); !problem.empty())
        return context.refuse(problem + "; nothing was changed");
    if (key == context.settings().text(store::Setting::DatabasePassword))
        return context.refuse("the new key is the key in use; nothing was changed");

    // Opening first reports a file that will not open as every command does (and gives a new
    // home its data file); the connection is closed again before the file is re-encrypted.
    if (!context.openDataFile())
        return ExitRefused;
    const auto file = store::chooseDataFile(context.home());
    store::Settings settings(context.home() / store::Settings::FileName);
    store::rekeyDataFile(file, settings, key);
    context.out() << "re-encrypted " << file.string() << " with the new key and wrote it to "
                  << settings.file().string() << " ([Config] DatabasePassword)\n";
    return ExitOk;
}

} // namespace vendrel::cli
