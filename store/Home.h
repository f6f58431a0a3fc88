#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vendrel::store {

// Everything the program keeps (data file, vendrel_Config.ini, RunLog.txt, Log) lives in one home
// folder. Both programs choose it the same way, so the window and vendrel-cli see the same data.
struct Home {
    enum class Source {
        Option,   // "--home DIR" was given
        Portable, // the program folder holds a data file or vendrel_Config.ini
        PerUser,  // $XDG_DATA_HOME/vendrel (default ~/.local/share/vendrel)
    };

    std::filesystem::path folder;
    Source source = Source::PerUser;
};

// From here on, every file and folder this process creates is its owner's alone (0600, 0700): the
// home holds the shop passwords, the data file's key and page captures with live session cookies.
// Both programs call it first thing in main.
void keepNewFilesPrivate();

// The user's own folder: $HOME, else the password database's entry.
std::filesystem::path userHomeDirectory();

// The folder that holds the running program file.
std::filesystem::path programFolder();

// $XDG_DATA_HOME/vendrel; ~/.local/share/vendrel when XDG_DATA_HOME is unset, empty or relative.
std::filesystem::path perUserHome();

// A folder is a portable copy when it holds a data file or vendrel_Config.ini. Whether it can be
// written decides nothing: for root, /usr/bin can be written too.
bool isPortableFolder(const std::filesystem::path& folder);

// "--home DIR" (or "--home=DIR") when given, and the words are removed from args; otherwise the
// program folder when it is a portable copy; otherwise the per-user home. Throws
// std::invalid_argument when --home lacks its folder.
Home chooseHome(std::vector<std::string>& args, const std::filesystem::path& programDir = programFolder());

// chooseHome(args).folder.
std::filesystem::path takeHomeOption(std::vector<std::string>& args);

// share/vendrel beside the program's bin folder: where installing puts the delivered empty data
// file. From a build tree that is build/share/vendrel.
std::filesystem::path deliveredFolder(const std::filesystem::path& programDir = programFolder());

struct FirstStart {
    bool copied = false;        // the delivered file was copied into the home
    std::filesystem::path file; // the file copied to, when copied
    std::filesystem::path from; // the delivered file, when copied or when the copy failed
    std::string error;          // why the copy failed; empty otherwise
};

// The per-user half of installing: a home that holds no data file at all gets a copy of the
// delivered empty data file (the home is made first, readable by its owner only). The delivered
// file carries the default key; when key (the home's configured one) differs, the copy is
// encrypted with key instead, so that it opens. Nothing happens when the home holds a data file,
// even one that will not open, or when there is no delivered file. Never throws; a failed copy
// leaves no partial file behind.
FirstStart provideDataFile(const std::filesystem::path& home, const std::filesystem::path& delivered,
                           const std::string& key);

} // namespace vendrel::store
