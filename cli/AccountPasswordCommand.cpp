#include "AccountPasswordCommand.h"

#include "CliContext.h"
#include "base/Trim.h"
#include "store/Accounts.h"

#include <optional>

namespace vendrel::cli {

int runAccountPasswordCommand(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return context.usageError(
            "usage: account password NAME (the new password is read from standard input)");
    const std::string name(base::trimmed(args[1]));
    // Held from the look-up to the write: a pass or a change of key in between would lose the
    // new password.
    if (!context.lockHome())
        return ExitRefused;
    // An unknown name is refused before a password is asked for.
    {
        const auto db = context.openDataFile();
        if (!db)
            return ExitRefused;
        if (!store::Accounts(*db).find(name))
            return context.refuse("no such account: \"" + name + "\"");
    }
    const std::optional<std::string> password = context.readSecret("new password of " + name);
    if (!password)
        return ExitRefused;

    return context.withDataFile([&](store::Database& db) -> int {
        const store::PasswordOutcome outcome = store::Accounts(db).setPassword(name, *password);
        if (outcome == store::PasswordOutcome::NoSuchAccount)
            return context.refuse("no such account: \"" + name + "\"");
        if (outcome != store::PasswordOutcome::Changed)
            return context.refuse(std::string(store::passwordOutcomeMessage(outcome)) +
                                  "; nothing was changed");
        context.out() << "changed the password of \"" << name << "\"\n";
        return ExitOk;
    });
}

} // namespace vendrel::cli
