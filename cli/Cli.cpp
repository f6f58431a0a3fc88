#include "Cli.h"

#include "CliContext.h"
#include "CommandTable.h"
#include "Completion.h"
#include "StopSignals.h"
#include "base/Version.h"
#include "store/Autostart.h"
#include "store/Home.h"
#include "store/HomeLock.h"
#include "store/Rekey.h"

#include <iostream>
#include <stdexcept>

namespace vendrel::cli {

namespace {

const char* homeReason(store::Home::Source source) {
    switch (source) {
    case store::Home::Source::Option:
        return "--home";
    case store::Home::Source::Portable:
        return "the program's folder, a portable copy";
    case store::Home::Source::PerUser:
        return "per user";
    }
    return "";
}

// The window's autostart entry of this home, which the window's "开机自动运行" writes.
std::string autostartText(const store::Home& home) {
    std::vector<std::string> noOption;
    const bool homeIsDefault = home.source != store::Home::Source::Option ||
                               store::autostart::resolvedHome(store::chooseHome(noOption).folder) ==
                                   store::autostart::resolvedHome(home.folder);
    const store::autostart::State state = store::autostart::stateOf(home.folder, homeIsDefault);
    if (state.on)
        return "yes, " + state.file.string() + " runs " + state.program;
    if (state.program.empty())
        return "no (there is no " + state.file.string() + ")";
    return "no (" + state.file.string() + " starts another home)";
}

const char* const kUsage = "usage: vendrel-cli [--home DIR] <command> [arguments]\n";

void printHelp(std::ostream& out, const store::Home& home) {
    out << kUsage
        << "\n"
           "Works the accounts of the data file in the home folder: DIR when --home is given;\n"
           "otherwise the program's folder when it holds a data file or vendrel_Config.ini (a\n"
           "portable copy); otherwise $XDG_DATA_HOME/vendrel (default ~/.local/share/vendrel). The\n"
           "home also holds vendrel_Config.ini, whose [Config] DatabasePassword is the data file's\n"
           "key. A home without a data file gets a copy of the installed empty one at first use.\n"
           "\n"
           "home in use: "
        << home.folder.string() << " (" << homeReason(home.source)
        << ")\n"
           "starts with the desktop session: "
        << autostartText(home)
        << "\n"
           "\n"
           "options:\n"
           "  --home DIR               work the home folder DIR\n"
           "  -h, --help               this text\n"
           "  --version                the program's version\n"
           "\n"
           "commands:\n";
    for (const Command& command : commands())
        out << command.summary;
    out << "\n"
           "exit status: 0 done; 1 refused (the message says why): vendrel_Config.ini does not\n"
           "read, the data file could not be opened, another Vendrel has the home open or its lock\n"
           "file cannot be used; 2 the command line is wrong; 3 (once, preview; run after each pass)\n"
           "the pass ran but an account failed to sign in or a chore failed, (account test) the\n"
           "account failed to sign in; 4 (once, preview, run) an error cut the pass short, an\n"
           "execution-log row could not be written, or a stop signal cut an account short after it\n"
           "had done something (its row keeps what was done).\n";
}

// A change of key cut short is finished (or undone) before anything reads the key. False (the
// reason printed) when the home cannot be worked.
bool finishCutRekey(const std::filesystem::path& home, std::ostream& err) {
    if (!store::hasRekeyLeftovers(home))
        return true;
    const store::HomeLock lock(home);
    if (lock.state() == store::HomeLock::State::Busy &&
        !std::filesystem::exists(home / store::RekeyJournalName))
        return true; // the program working the home saw to the leftovers when it started
    if (lock.state() != store::HomeLock::State::Held) {
        err << lock.refusal(home) << '\n'; // with a journal: a change of key runs there now
        return false;
    }
    try {
        if (const std::string note = store::recoverRekey(home); !note.empty())
            err << "vendrel-cli: " << note << '\n';
    } catch (const std::exception& e) {
        err << "vendrel-cli: " << e.what() << '\n';
        return false;
    }
    return true;
}

} // namespace

int runCli(std::vector<std::string> args, std::istream& in, std::ostream& out, std::ostream& err,
           const store::Clock& clock, const std::filesystem::path& delivered) {
    // For the shell's completion: answered before anything looks for a home.
    if (!args.empty() && args.front() == CompleteOption) {
        for (const std::string& word : completions(std::vector<std::string>(args.begin() + 1, args.end())))
            out << word << '\n';
        return out.flush() ? ExitOk : ExitRefused;
    }
    store::Home home;
    try {
        home = store::chooseHome(args);
    } catch (const std::invalid_argument& e) {
        err << "vendrel-cli: " << e.what() << '\n';
        return ExitUsage;
    }
    if (args.empty()) {
        err << "vendrel-cli: no command given\n";
        printHelp(err, home);
        return ExitUsage;
    }
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "help") {
        printHelp(out, home);
        return ExitOk;
    }
    if (args.front() == "--version") {
        out << "vendrel-cli " << VersionText << '\n';
        return ExitOk;
    }
    const Command* command = findCommand(args.front());
    if (!command) {
        err << "vendrel-cli: unknown " << (args.front().rfind('-', 0) == 0 ? "option" : "command") << " \""
            << args.front() << "\"\n"
            << kUsage << "(vendrel-cli --help lists the commands)\n";
        return ExitUsage;
    }

    if (!command->takesStopSignals)
        releaseStopSignals();
    if (!finishCutRekey(home.folder, err))
        return ExitRefused;
    CliContext context(home.folder, in, out, err, clock, delivered);
    args.erase(args.begin());
    // Every command reads the settings (the data file's key at least); defaults in place of a file
    // that does not read would be values the user never chose.
    if (context.settings().fileError())
        return context.refuse("vendrel-cli: " + context.settings().fileErrorMessage());
    // Names the program does not know (a misspelt host role) are seen before any work.
    for (const std::string& warning : context.settings().warnings())
        err << "vendrel-cli: " << warning << '\n';
    int status = ExitOk;
    try {
        status = command->run(context, args);
    } catch (const std::exception& e) {
        // Engine errors carry the engine's own text.
        return context.refuse(e.what());
    }
    // What a command prints is what was asked for (a list, an export): output that did not reach
    // its file (a full disk, a closed output) is no success, although every write went to a buffer.
    if (!out.flush() && status == ExitOk)
        return context.refuse("vendrel-cli: the output could not be written (a full disk or a closed "
                              "output); what was asked for is incomplete");
    return status;
}

} // namespace vendrel::cli
