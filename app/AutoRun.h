#pragma once

#include <QString>

namespace vendrel::store {
class Settings;
}

namespace vendrel::app {

// Start with the system. On Windows this is the Run value "TBVendrel" under HKEY_LOCAL_MACHINE; on
// other systems an XDG autostart entry "TBVendrel.desktop" whose command is the program file. The
// entry counts as ours when its program names this program file, letter case ignored.
class AutoRun {
public:
    static constexpr const char* EntryName = "TBVendrel";

    // programFile: the full path the entry must name. autostartDir: where the entry lives
    // (ignored on Windows).
    AutoRun(QString programFile, QString autostartDir, store::Settings& settings);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or empty.
    static QString defaultAutostartDir();

    bool isEnabled() const;
    // On: writes the entry unless one exists (an existing entry is left alone, whatever it names).
    // Off: removes the entry and records AutoRun = "0". Failures are silent.
    void setEnabled(bool on);

    QString entryFile() const;

private:
    QString m_programFile;
    QString m_autostartDir;
    store::Settings& m_settings;
};

} // namespace vendrel::app
