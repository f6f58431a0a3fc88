#include "RekeyCommand.h"

#include "CliContext.h"
#include "store/DataFile.h"
#include "store/KeySource.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <iostream>

namespace vendrel::cli {

int runRekeyCommand(CliContext& context, const std::vector<std::string>& args) {
    const bool toKeyring = args.size() == 1 && args.front() == "--keyring";
    if (!args.empty() && !toKeyring)
        return context.usageError(
            "rekey takes no arguments but --keyring: the new key is the first line of standard input");

    // The file is replaced under any other program working the home, and its rows would be lost.
    if (!context.lockHome())
        return ExitRefused;

    const auto& current = context.dataFileKey();
    if (!current)
        return ExitRefused;
    if (current->place == store::KeyPlace::Credential)
        return context.refuse("the data file's key comes from the systemd credential " + current->where +
                              ": run rekey without the credential (outside the service), then give the "
                              "service the new key; nothing was changed");
    const std::optional<std::string> typed = context.readSecret("new key");
    if (!typed)
        return ExitRefused;
    const std::string& key = *typed;
    if (const std::string problem = store::keyProblem(key); !problem.empty())
        return context.refuse(problem + "; nothing was changed");
    if (key == current->key)
        return context.refuse("the new key is the key in use; nothing was changed");

    // Opening first reports a file that will not open as every command does (and gives a new
    // home its data file); the connection is closed again before the file is re-encrypted.
    if (!context.openDataFile())
        return ExitRefused;
    const auto file = store::chooseDataFile(context.home());
    store::Settings settings(context.home() / store::Settings::FileName);
    // A key in the keyring stays there.
    const bool keyring = toKeyring || current->place == store::KeyPlace::Keyring;
    store::rekeyDataFile(file, settings, current->key, key, keyring);
    if (keyring)
        context.out()
            << "re-encrypted " << file.string()
            << " with the new key and stored it in the desktop keyring; [Config] DatabasePassword in "
            << settings.file().string() << " is left empty\n";
    else
        context.out() << "re-encrypted " << file.string() << " with the new key and wrote it to "
                      << settings.file().string() << " ([Config] DatabasePassword)\n";
    return ExitOk;
}

int runKeyCommand(CliContext& context, const std::vector<std::string>& args) {
    const bool toIni = args.size() == 1 && args.front() == "--to-ini";
    if (!args.empty() && !toIni)
        return context.usageError("usage: key [--to-ini]");
    const auto& current = context.dataFileKey();
    if (!current)
        return ExitRefused;
    if (!toIni) {
        context.out() << store::describeKeyPlace(*current) << '\n';
        return ExitOk;
    }
    if (current->place != store::KeyPlace::Keyring)
        return context.refuse("the data file's key is not in the desktop keyring (" + current->where +
                              "); nothing was changed");
    if (!context.lockHome())
        return ExitRefused;
    // Only a key that opens the file is moved.
    if (!context.openDataFile())
        return ExitRefused;
    store::Settings settings(context.home() / store::Settings::FileName);
    if (!settings.set(store::Setting::DatabasePassword, current->key))
        return context.refuse("cannot write the key to " + settings.file().string() +
                              "; nothing was changed");
    std::error_code ec;
    std::filesystem::permissions(
        settings.file(), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, ec);
    // From here on the settings file holds the key; the keyring's item is no longer asked.
    store::keyring::remove(context.home());
    context.out() << "moved the data file's key from the desktop keyring to " << settings.file().string()
                  << " ([Config] DatabasePassword)\n";
    return ExitOk;
}

} // namespace vendrel::cli
