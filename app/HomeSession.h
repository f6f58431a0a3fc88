#pragma once

#include "store/Home.h"
#include "store/KeySource.h"

#include <QString>

#include <filesystem>
#include <memory>
#include <optional>

namespace vendrel::automation {
struct PassConfig;
}

namespace vendrel::store {
class Clock;
class Database;
class Settings;
} // namespace vendrel::store

namespace vendrel::app {

class AutoRun;

// One home folder as the window works it: vendrel_Config.ini, the first start's copy of the empty
// data file, the Log folder, the window's data-file connection (upgraded) and the home's autostart
// entry. Made before the window, which only shows what it holds; lives as long as the window.
class HomeSession {
public:
    struct Options {
        std::filesystem::path home; // everything the program keeps lives here
        store::Home::Source homeSource = store::Home::Source::Option; // why, for the about page
        // Where the delivered empty data file lies (share/vendrel); a home without a data file gets
        // a copy of it at start. Empty: no copy is made.
        std::filesystem::path deliveredFolder;
        QString programFile; // the file the autostart entry names; empty: this program
        // The home the program finds without --home. When it differs from home, the autostart entry
        // names home. Empty: home is that one.
        std::filesystem::path defaultHome;
        QString autostartDir; // empty: AutoRun::defaultAutostartDir()
        // The data file's key and where it lives (store/KeySource.h), as main found it; unset:
        // [Config] DatabasePassword.
        std::optional<store::DataFileKey> dataFileKey;
    };

    // Does the work of a start: nothing here shows anything; what went wrong is kept for the window.
    explicit HomeSession(Options options);
    ~HomeSession();
    HomeSession(const HomeSession&) = delete;
    HomeSession& operator=(const HomeSession&) = delete;

    const std::filesystem::path& home() const { return m_options.home; }
    store::Home::Source homeSource() const { return m_options.homeSource; }
    // Where the data file's key lives; unset when main did not say.
    const std::optional<store::DataFileKey>& dataFileKey() const { return m_options.dataFileKey; }
    const std::filesystem::path& logPath() const { return m_logPath; }
    QString runLogFile() const;
    store::Settings& settings() const { return *m_settings; }
    // Null when the data file did not open; openError() then says why.
    store::Database* database() const { return m_db.get(); }
    const QString& openError() const { return m_openError; }
    // What the failed open means and what to do, in Chinese, and the engine's own reason.
    const QString& openAdvice() const { return m_openAdvice; }
    const QString& openReason() const { return m_openReason; }
    const store::FirstStart& firstStart() const { return m_firstStart; }
    AutoRun& autoRun() const { return *m_autoRun; }
    // What became of an older single autostart entry that starts this home; empty: nothing.
    const QString& oldEntryNote() const { return m_oldEntryNote; }

    // Start-up's autostart step: when this home's entry does not start this program here, the
    // configuration allows it (AutoRun; absent counts as on) and the home has an account, the entry
    // is written. Returns whether the entry now starts this program here. A home without an account
    // gets no entry: nothing would run at the session's start.
    bool applyAutoRun(bool hasAccounts);
    // The configuration asks for the entry (AutoRun is not "0").
    bool autoRunWanted() const;

    // What a pass of this home needs: its data file, its Log folder and its settings.
    automation::PassConfig passConfig(const store::Clock& clock) const;

private:
    // Where the data file's key comes from, in the words of an advice.
    std::string keyPlace() const;

    Options m_options;
    store::FirstStart m_firstStart;
    std::filesystem::path m_logPath;
    std::filesystem::path m_dataFile;
    std::unique_ptr<store::Settings> m_settings;
    std::unique_ptr<AutoRun> m_autoRun;
    std::unique_ptr<store::Database> m_db;
    QString m_openError;
    QString m_openAdvice;
    QString m_openReason;
    QString m_oldEntryNote;
};

} // namespace vendrel::app
