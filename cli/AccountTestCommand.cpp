#include "AccountTestCommand.h"

#include "CliContext.h"
#include "automation/LoginCheck.h"
#include "automation/PassConfig.h"
#include "base/Trim.h"
#include "store/Account.h"
#include "store/Accounts.h"
#include "store/HomeLock.h"

#include <filesystem>
#include <iostream>
#include <optional>

namespace vendrel::cli {

int runAccountTestCommand(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return context.usageError("usage: account test NAME");
    // Held as `once` holds it: a login beside a running pass would sign the same account in twice
    // and the marketplace throws one of the two sessions out.
    const store::HomeLock lock(context.home());
    if (lock.state() == store::HomeLock::State::Busy)
        return context.refuse(store::HomeLock::busyMessage(context.home()));

    const std::string name(base::trimmed(args[1]));
    std::optional<store::Account> account;
    {
        const auto db = context.openDataFile();
        if (!db)
            return ExitRefused;
        if (const auto row = store::Accounts(*db).find(name))
            account = store::Account::fromRow(*row);
    }
    if (!account)
        return context.refuse("no such account: \"" + name + "\"");
    // The login keeps its answer in the Log folder, as in a pass.
    std::error_code ignored;
    std::filesystem::create_directories(context.home() / "Log", ignored);

    const automation::LoginCheck check =
        automation::checkLogin(automation::passConfigFor(context.home(), context.settings(), context.clock()),
                               account->name, account->password);
    if (!check.ok) {
        context.err() << name << " " << check.text << '\n';
        return ExitAccountsFailed;
    }
    context.out() << name << " " << check.text << "\n";
    return ExitOk;
}

} // namespace vendrel::cli
