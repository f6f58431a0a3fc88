#pragma once

#include "CommandTable.h"
#include "store/Clock.h"
#include "store/Database.h"
#include "store/DateTime.h"
#include "store/HomeLock.h"
#include "store/KeySource.h"
#include "store/Settings.h"

#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>

namespace vendrel::cli {

// What a command works with: the home folder, its settings, the three streams and the clock.
class CliContext {
public:
    // delivered: the folder of the empty data file copied into a home without one (empty: none).
    CliContext(std::filesystem::path home, std::istream& in, std::ostream& out, std::ostream& err,
               const store::Clock& clock, std::filesystem::path delivered = {});

    const std::filesystem::path& home() const { return m_home; }
    const store::Settings& settings() const { return m_settings; }
    std::istream& in() { return m_in; }
    std::ostream& out() { return m_out; }
    std::ostream& err() { return m_err; }
    const store::Clock& clock() const { return m_clock; }

    // The data file's key and where it lives (KeySource.h), found once; the failure's message is
    // printed and nullopt returned when it cannot be had.
    const std::optional<store::DataFileKey>& dataFileKey();

    // Opens the home's data file with its key (dataFileKey) and brings its schema up to date; a home
    // without a data file first gets the delivered one (a note on the error stream says so). When
    // it cannot be opened, prints the open-failure message and returns null.
    std::unique_ptr<store::Database> openDataFile();
    // Runs work on the opened data file and returns its exit status; ExitRefused (the open failure
    // printed) when the file cannot be opened.
    int withDataFile(const std::function<int(store::Database&)>& work);

    // Takes the home's lock for the rest of the command, as a pass holds it. Every command that
    // writes the data file holds it, so that no change is made beside a pass or lost under a change
    // of key that copies the file. False, after the refusal a second pass would print, when another
    // program has the home or its lock file cannot be used.
    bool lockHome();

    // A secret (a password, a key) from the first line of standard input, without its line end.
    // At a terminal it is typed twice with echo off, after prompts on the error stream that name
    // what; nullopt (a message printed) when the two differ. Never from the command line, which
    // other users of the machine can see.
    std::optional<std::string> readSecret(const std::string& what);

    // Runs write, which writes a spreadsheet to the file named; ExitOk, or ExitRefused with the
    // reason printed when the file could not be written.
    int writeSpreadsheet(const std::string& file,
                         const std::function<void(const std::filesystem::path&)>& write);

    // Print the message to the error stream and return the matching exit status.
    int usageError(const std::string& message);
    int refuse(const std::string& message);

private:
    std::filesystem::path m_home;
    store::Settings m_settings;
    std::istream& m_in;
    std::ostream& m_out;
    std::ostream& m_err;
    const store::Clock& m_clock;
    std::filesystem::path m_delivered;
    bool m_keyAsked = false;
    std::optional<store::DataFileKey> m_key;
    std::unique_ptr<store::HomeLock> m_lock;
};

} // namespace vendrel::cli
