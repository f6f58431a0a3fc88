#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

// Start with the desktop session, one XDG autostart entry per home folder, so that several homes of
// one user each start with the session. The entry's name carries a short hash of the home's full
// path; its command is the window's program file, followed by "--home DIR" unless the home is the
// one the program finds by itself.
namespace vendrel::store::autostart {

// The name an entry of one home carries before ".desktop" (and as the Run value on Windows):
// "vendrel-" and eight hex digits of a hash of the home's full path, links resolved. Stable across
// runs, builds and machines.
std::string entryId(const std::filesystem::path& home);
std::string entryFileName(const std::filesystem::path& home);
// The single entry older versions kept for every home.
inline constexpr const char* OldEntryFileName = "TBVendrel.desktop";

// $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset, empty or relative.
std::filesystem::path defaultFolder();

// The home folder with links resolved where it exists, so that two spellings of one home count as one.
std::filesystem::path resolvedHome(const std::filesystem::path& home);

// The words of the Exec key of an entry's [Desktop Entry] group, quoting and escapes removed;
// none when the file is missing or unreadable or the entry is hidden.
std::vector<std::string> entryCommand(const std::filesystem::path& file);

// The Exec value that runs program with arguments, quoted and escaped as desktop entries want.
std::string execValue(const std::vector<std::string>& words);

// The home a command starts: the folder after "--home" (or "--home=DIR"); with neither, nullopt
// (the program finds its home by itself).
std::optional<std::filesystem::path> namedHome(const std::vector<std::string>& command);

// Whether a command starts home: the home it names is home (links resolved), or it names none and
// home is the one the program finds by itself (homeIsDefault).
bool startsHome(const std::vector<std::string>& command, const std::filesystem::path& home,
                bool homeIsDefault);

// The command of home's entry: the program file, then "--home" and the home (links resolved) unless
// homeIsDefault.
std::vector<std::string> commandFor(const std::string& program, const std::filesystem::path& home,
                                    bool homeIsDefault);

// The text of an entry file that runs command with the session.
std::string entryText(const std::vector<std::string>& command);

// Whether this home starts with the session, as vendrel-cli tells it: the entry file and its command
// when the home's entry exists, names a program and starts this home.
struct State {
    bool on = false;
    std::filesystem::path file;
    std::string program;
};
State stateOf(const std::filesystem::path& home, bool homeIsDefault,
              const std::filesystem::path& folder = defaultFolder());

} // namespace vendrel::store::autostart
