/*
 * Holds every command of the program in one table, built once, with each command's name, its help
 * lines, the function that runs it, whether stop signals are left to it, and the options and
 * second words the shell's completion offers. findCommand looks a name up in that table.
 * parseCommandOption splits an option as the table writes it into its name and either a
 * placeholder or a list of choices. The account command is split here: password and test go to
 * their own functions, and every other word goes to runAccountCommand.
 */
#include "CommandTable.h"

#include "AccountCommands.h"
#include "AccountPasswordCommand.h"
#include "AccountTestCommand.h"
#include "ActivityCommand.h"
#include "CliContext.h"
#include "InitCommand.h"
#include "LogCommand.h"
#include "PassCommands.h"
#include "RekeyCommand.h"
#include "automation/Scheduler.h"

#include <algorithm>

namespace vendrel::cli {

namespace {

// Every account subcommand: those of runAccountCommand, then password and test.
std::vector<std::string> accountSubcommandNames() {
    // The order here is the order of the usage error's list and of the completion's second words
    // for account.
    std::vector<std::string> names = accountSubcommands();
    names.emplace_back("password");
    names.emplace_back("test");
    return names;
}

// account password and account test have files of their own; the other account commands go to
// runAccountCommand.
int runAccount(CliContext& context, const std::vector<std::string>& args) {
    if (args.empty()) {
        const std::vector<std::string> names = accountSubcommandNames();
        std::string list;
        // For names A, B, C this writes "A, B or C": the first name gets no separator, the last "
        // or ", the rest ", "; a single name stands alone.
        for (std::size_t i = 0; i < names.size(); ++i)
            list += (i == 0 ? "" : i + 1 == names.size() ? " or " : ", ") + names[i];
        return context.usageError("account needs " + list);
    }
    // args still starts with the subcommand word, so each handler receives it as its first
    // argument.
    if (args.front() == "password")
        return runAccountPasswordCommand(context, args);
    if (args.front() == "test")
        return runAccountTestCommand(context, args);
    return runAccountCommand(context, args);
}

std::string accountHelp() {
    return accountSummary() +
           "  account password NAME    a new password for the account, the first line of standard input\n"
           "                           (typed twice at a terminal); its settings and log stay\n"
           "  account test NAME        sign the account in as a pass does and say OK or why not; writes\n"
           "                           nothing but the login's page capture in Log; exit status 3 when\n"
           "                           the login fails\n";
}

// The entries are listed in the order --help prints them. The run summary divides the scheduler's
// millisecond constants by 1000 with integer division, so 1500 ms would print as 1 s.
std::vector<Command> makeCommands() {
    using automation::Scheduler;
    return {
        {"init",
         "  init                     create the empty data file in the home folder (and the folder);\n"
         "                           an existing data file is never touched: a note, exit status 0\n",
         runInitCommand},
        {"account", accountHelp(), runAccount, false, {}, accountSubcommandNames()},
        {"log",
         "  log [--all] [--csv]      the execution log, newest first: the newest 100 executions that did\n"
         "                           something, or with --all every row (ID, time, name, remark by tabs);\n"
         "                           --csv: the same as CSV with a header line\n",
         runLogCommand,
         false,
         {"--all", "--csv"}},
        {"activity",
         kActivitySummary,
         runActivityCommand,
         false,
         {"--account NAME", "--since YYYY-MM-DD", "--until YYYY-MM-DD",
          "--kind relist|recommend|withdraw|rate", "--csv"}},
        {"stats", kStatsSummary, runStatsCommand, false, {"--days N", "--account NAME"}},
        {"once",
         "  once                     one forced pass over every account (time windows and intervals\n"
         "                           ignored); prints the run log, status lines, notices and the\n"
         "                           execution-log rows as they come\n",
         runOnceCommand, true},
        {"preview",
         "  preview                  like once, but only signs in and reads: lists per account what\n"
         "                           would be relisted (titles, quantities), recommended and rated;\n"
         "                           sends no other form, writes no execution-log row\n",
         runPreviewCommand, true},
        {"run",
         "  run                      passes on the window's schedule (first after " +
             std::to_string(Scheduler::FirstTickMs / 1000) + " s, then every " +
             std::to_string(Scheduler::PassIntervalMs / 1000) +
             " s)\n"
             "                           until SIGINT, SIGTERM or SIGHUP, which stop the pass in progress\n"
             "                           at its next safe point, keeping the record of what it did\n",
         runRunCommand, true},
        {"rekey",
         "  rekey [--keyring]        re-encrypt the data file with a new key, read from the first line\n"
         "                           of standard input (typed twice at a terminal), and keep it where\n"
         "                           the key lives: [Config] DatabasePassword or the desktop keyring;\n"
         "                           --keyring moves it to the keyring. A crash at any step is finished\n"
         "                           or undone by the next command. Refused while another program has\n"
         "                           the home open\n",
         runRekeyCommand,
         false,
         {"--keyring"}},
        {"key",
         "  key [--to-ini]           say where the data file's key lives (systemd credential vendrel-key,\n"
         "                           desktop keyring, or vendrel_Config.ini); --to-ini moves it from the\n"
         "                           keyring back to [Config] DatabasePassword\n",
         runKeyCommand,
         false,
         {"--to-ini"}},
    };
}

} // namespace

const std::vector<Command>& commands() {
    // Built on the first call only; later calls return the same vector, so pointers from
    // findCommand stay valid until the program ends.
    static const std::vector<Command> table = makeCommands();
    return table;
}

CommandOption parseCommandOption(std::string_view written) {
    CommandOption option;
    const auto space = written.find(' ');
    option.name = std::string(written.substr(0, space));
    // With no space, as in "--csv", only the name is set and takesValue stays false.
    if (space == std::string_view::npos)
        return option;
    option.takesValue = true;
    const std::string_view value = written.substr(space + 1);
    // With a single value word, as in "--days N", the result is name "--days" and placeholder "N".
    if (value.find('|') == std::string_view::npos) {
        option.placeholder = std::string(value);
        return option;
    }
    std::size_t from = 0;
    // For "relist|recommend|withdraw|rate", the first bar at 6 gives "relist", and so on. For the
    // last piece find returns npos, and min caps it at the size, which yields "rate". from then
    // passes the size and the loop ends. Because of <=, a trailing bar adds an empty value.
    while (from <= value.size()) {
        const auto bar = std::min(value.find('|', from), value.size());
        option.values.emplace_back(value.substr(from, bar - from));
        from = bar + 1;
    }
    return option;
}

const Command* findCommand(std::string_view name) {
    // A linear, case-sensitive, exact comparison; the first matching entry is returned.
    for (const Command& command : commands())
        if (command.name == name)
            return &command;
    return nullptr;
}

} // namespace vendrel::cli
