#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::cli {

class CliContext;

// Exit statuses shared by every command.
enum ExitStatus : int {
    ExitOk = 0,
    ExitRefused = 1,        // understood but refused, or the data file could not be opened
    ExitUsage = 2,          // the command line itself is wrong
    ExitAccountsFailed = 3, // once: the pass ran, but an account failed to sign in or a chore failed;
                            // account test: the trial login failed
    // once, preview, run: an error cut the pass short, an execution-log row could not be written,
    // or a stop cut an account's work short after something was done
    ExitPassFailed = 4,
};

struct Command {
    std::string name;    // first word after the options
    std::string summary; // lines for --help, already indented
    // Receives the words after the name; returns the exit status.
    int (*run)(CliContext&, const std::vector<std::string>&);
    // SIGINT, SIGTERM and SIGHUP stop its work cleanly; any other command ends by them at once.
    bool takesStopSignals = false;
    // The options it takes, as the summary writes them inside brackets (alone, or as one of the
    // choices "[A | B]"): "--csv", "--days N" (a value the user types; FILE: a file's name),
    // "--kind relist|recommend|withdraw|rate" (one value of the list). The shell's completion
    // offers them.
    std::vector<std::string> options = {};
    // Its second words ("account add", "account list", ...), when it has them.
    std::vector<std::string> subcommands = {};
};

// One option of Command::options, taken apart.
struct CommandOption {
    std::string name;                // "--kind"
    bool takesValue = false;         // a value follows as the next word
    std::string placeholder;         // what the value is: "N", "NAME", "FILE", ...; empty for a list
    std::vector<std::string> values; // the values to choose from; empty: any the user types
};
CommandOption parseCommandOption(std::string_view written);

// Every command of vendrel-cli, in the order --help lists them.
const std::vector<Command>& commands();
// The command with this name, or null.
const Command* findCommand(std::string_view name);

} // namespace vendrel::cli
