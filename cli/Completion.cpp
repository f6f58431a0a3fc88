#include "Completion.h"

#include "CommandTable.h"
#include "store/AccountSettings.h"

#include <algorithm>

namespace vendrel::cli {

namespace {

// The options that come before the command, as --help lists them.
const std::vector<std::string>& programOptions() {
    static const std::vector<std::string> options = {"--home", "--help", "--version"};
    return options;
}

// typed without "--home DIR" and "--home=DIR", which may stand anywhere.
std::vector<std::string> withoutHome(const std::vector<std::string>& typed) {
    std::vector<std::string> rest;
    for (std::size_t i = 0; i < typed.size(); ++i) {
        if (typed[i] == "--home") {
            ++i;
            continue;
        }
        if (typed[i].rfind("--home=", 0) != 0)
            rest.push_back(typed[i]);
    }
    return rest;
}

// The columns `account set` takes that are not given yet, as "name=". The shell splits
// "name=value" at the "=", so a column given earlier may stand as a word of its own.
std::vector<std::string> columnsLeft(const std::vector<std::string>& given) {
    std::vector<const store::AccountColumn*> used;
    for (const std::string& word : given)
        if (const store::AccountColumn* col = store::findAccountColumn(word.substr(0, word.find('='))))
            used.push_back(col);
    std::vector<std::string> words;
    for (const store::AccountColumn& col : store::accountColumns())
        if (col.settable() && std::find(used.begin(), used.end(), &col) == used.end())
            words.push_back(std::string(col.name) + "=");
    return words;
}

std::vector<std::string> commandWords(const Command& command, const std::vector<std::string>& after) {
    if (!command.subcommands.empty()) {
        if (after.empty())
            return command.subcommands;
        // account set NAME COLUMN=VALUE ...: the columns once the name is there.
        if (command.name == "account" && after.front() == "set" && after.size() >= 2)
            return columnsLeft(std::vector<std::string>(after.begin() + 2, after.end()));
        return {};
    }
    if (!after.empty()) {
        for (const std::string& written : command.options) {
            const CommandOption option = parseCommandOption(written);
            if (option.takesValue && option.name == after.back()) {
                if (option.placeholder == "FILE")
                    return {FileWord};
                return option.values;
            }
        }
    }
    std::vector<std::string> words;
    for (const std::string& written : command.options) {
        const CommandOption option = parseCommandOption(written);
        if (std::find(after.begin(), after.end(), option.name) == after.end())
            words.push_back(option.name);
    }
    return words;
}

} // namespace

std::vector<std::string> completions(std::vector<std::string> typed) {
    if (!typed.empty() && typed.back() == "--home")
        return {DirectoryWord};
    typed = withoutHome(typed);
    if (typed.empty()) {
        std::vector<std::string> words;
        for (const Command& command : commands())
            words.push_back(command.name);
        words.insert(words.end(), programOptions().begin(), programOptions().end());
        return words;
    }
    const Command* command = findCommand(typed.front());
    if (!command)
        return {};
    return commandWords(*command, std::vector<std::string>(typed.begin() + 1, typed.end()));
}

} // namespace vendrel::cli
