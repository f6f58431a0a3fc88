#pragma once

#include <QString>
#include <QStringList>

namespace vendrel::store {
class Settings;
}

namespace vendrel::app {

// Start with the system. On Windows this is the Run value "TBVendrel" under HKEY_LOCAL_MACHINE; on
// other systems an XDG autostart entry "TBVendrel.desktop" whose command is the program file and the
// given arguments (the home, when it is not the one the program finds by itself). The entry counts
// as ours when its program names this program file, letter case ignored, with the same arguments.
class AutoRun {
public:
    static constexpr const char* EntryName = "TBVendrel";

    // programFile: the full path the entry must name; arguments: what follows it. autostartDir:
    // where the entry lives (ignored on Windows).
    AutoRun(QString programFile, QStringList arguments, QString autostartDir, store::Settings& settings);

    // $XDG_CONFIG_HOME/autostart, or ~/.config/autostart when the variable is unset or empty.
    static QString defaultAutostartDir();

    bool isEnabled() const;
    // On: writes the entry unless one exists; an existing entry is left alone unless it names this
    // program with other arguments (another home), which is corrected.
    // Off: removes the entry and records AutoRun = "0". Failures are silent.
    void setEnabled(bool on);

    QString entryFile() const;

private:
    QString command() const;
    bool namesThisProgram() const;

    QString m_programFile;
    QStringList m_arguments;
    QString m_autostartDir;
    store::Settings& m_settings;
};

} // namespace vendrel::app
