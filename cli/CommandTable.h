#pragma once

#include <functional>
#include <string>
#include <vector>

namespace vendrel::cli {

class CliContext;

// Exit statuses shared by every command.
enum ExitStatus : int {
    ExitOk = 0,
    ExitRefused = 1, // understood but refused, or the data file could not be opened
    ExitUsage = 2,   // the command line itself is wrong
};

struct Command {
    std::string name; // first word after the options
    std::string help; // lines for --help, already indented
    int rank = 0;     // place in --help, lowest first
    // Receives the words after the name.
    std::function<int(CliContext&, const std::vector<std::string>&)> run;
};

// Every command of vendrel-cli. Each command adds itself from its own source file through a
// CommandRegistration, so a new command is a new file and the dispatcher stays as it is.
class CommandTable {
public:
    static CommandTable& instance();

    void add(Command command);
    const Command* find(const std::string& name) const;
    // In the order of their ranks.
    std::vector<const Command*> ordered() const;

private:
    std::vector<Command> m_commands;
};

struct CommandRegistration {
    explicit CommandRegistration(Command command) { CommandTable::instance().add(std::move(command)); }
};

} // namespace vendrel::cli
