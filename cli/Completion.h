#pragma once

#include <string>
#include <vector>

namespace vendrel::cli {

// The words the shell may offer next on a vendrel-cli command line, given the words typed before
// the one being completed (without the program's name): commands and the program's options first,
// then a command's subcommands or options, an option's values from its list, and the columns of
// `account set` as "name=". Where a folder or a file comes (--home DIR, an option's FILE), the one
// word DirectoryWord or FileWord, for the shell to offer the folders or files there; nothing where
// the user types a value of their own (a name, a number). Taken from the command table and the
// column table, so the completion names what the program takes; the shell filters them by what is
// already typed of the word.
std::vector<std::string> completions(std::vector<std::string> typed);
inline constexpr const char* DirectoryWord = ":dir";
inline constexpr const char* FileWord = ":file";

// The option that gives them: `vendrel-cli --complete WORD...` prints completions(WORD...), one a
// line. Not in --help: it is for the completion script (packaging/vendrel-cli.bash-completion).
inline constexpr const char* CompleteOption = "--complete";

} // namespace vendrel::cli
