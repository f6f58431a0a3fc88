#pragma once

#include <QString>
#include <QStringList>

#include <filesystem>
#include <string>
#include <vector>

namespace vendrel::store {
class Settings;
}

namespace vendrel::app {

// Start with the session, one entry per home folder: on Windows a Run value under HKEY_LOCAL_MACHINE,
// elsewhere an XDG autostart entry, named "vendrel-" and a hash of the home's full path. The entry
// runs the program file, followed by "--home DIR" unless the home is the one the program finds by
// itself. It counts as on when it names this program file (letter case ignored) and this home.
class AutoRun {
public:
    // The single entry of older versions, named "TBVendrel" whatever home it starts.
    static constexpr const char* OldEntryName = "TBVendrel";

    // programFile: the full path the entry must name. homeIsDefault: the program finds home without
    // --home. autostartDir: where the entries live (ignored on Windows).
    AutoRun(QString programFile, std::filesystem::path home, bool homeIsDefault, QString autostartDir,
            store::Settings& settings);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or empty.
    static QString defaultAutostartDir();

    bool isEnabled() const;
    // On: writes this home's entry unless it exists; an existing one is left alone unless it names
    // this program with the wrong home, which is corrected. Off: removes this home's entry and
    // records AutoRun = "0". No other home's entry is touched; failures are silent.
    void setEnabled(bool on);

    // The older single entry, when it starts this home, becomes this home's entry (or goes, when
    // this home has one already). An old entry of another home is left for that home. Returns what
    // was done for the run log; empty when nothing was.
    QString takeOverOldEntry();

    // This home's entry exists and names another program file: start-up leaves it alone.
    QString otherProgram() const;

    QString entryFile() const;

private:
    std::vector<std::string> command() const;
    // The words of this home's entry (the Run value's command on Windows); none when there is none.
    std::vector<std::string> entryWords() const;
    bool namesThisProgram(const std::vector<std::string>& words) const;
    bool namesThisHome(const std::vector<std::string>& words) const;
    void write();

    QString m_programFile;
    std::filesystem::path m_home;
    bool m_homeIsDefault;
    QString m_autostartDir;
    store::Settings& m_settings;
};

} // namespace vendrel::app
