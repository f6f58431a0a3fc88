/*
 * Keeps one start-with-session entry for this home folder: a value under the machine's Run
 * registry key on Windows, elsewhere an entry file in the autostart folder. entryWords reads the
 * stored command back as words, and namesThisProgram and namesThisHome test those words.
 * isEnabled, otherProgram and setEnabled all decide from that test. write builds the command and
 * stores it. takeOverOldEntry works out which home the older single entry starts and adopts or
 * removes it only when that home is this one.
 */
#include "AutoRun.h"

#include "Convert.h"

#include "base/AsciiCase.h"
#include "store/Autostart.h"
#include "store/Home.h"
#include "store/Settings.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#ifdef Q_OS_WIN
#include <QProcess>
#include <QSettings>
#endif

#include <vector>

namespace vendrel::app {

namespace {

namespace autostart = store::autostart;

#ifdef Q_OS_WIN
// QSettings in NativeFormat with this full key path reads and writes the registry directly; its
// status is never checked, so a write the account may not make goes unreported.
const char* const kRunKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";

// Splits the way QProcess does, so a double-quoted path with spaces stays one word; an absent Run
// value reads as an empty string and yields no words at all.
std::vector<std::string> splitCommand(const QString& command) {
    std::vector<std::string> out;
    for (const QString& word : QProcess::splitCommand(command))
        out.push_back(fromQ(word));
    return out;
}
#endif

std::filesystem::path pathOf(const QString& file) {
    return {fromQ(file)};
}

} // namespace

AutoRun::AutoRun(QString programFile, std::filesystem::path home, bool homeIsDefault, QString autostartDir,
                 store::Settings& settings)
    : m_programFile(std::move(programFile)), m_home(std::move(home)), m_homeIsDefault(homeIsDefault),
      m_autostartDir(std::move(autostartDir)), m_settings(settings) {}

QString AutoRun::defaultAutostartDir() {
    return toQ(autostart::defaultFolder().string());
}

// The file name comes from the home, so each home folder gets its own entry file in the same
// folder.
QString AutoRun::entryFile() const {
    return m_autostartDir + QLatin1Char('/') + toQ(autostart::entryFileName(m_home));
}

std::vector<std::string> AutoRun::command() const {
    return autostart::commandFor(fromQ(m_programFile), m_home, m_homeIsDefault);
}

// On Windows a missing value gives no words, which every caller treats as "no entry"; elsewhere
// the entry file's command is parsed.
std::vector<std::string> AutoRun::entryWords() const {
#ifdef Q_OS_WIN
    const QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    return splitCommand(run.value(toQ(autostart::entryId(m_home))).toString());
#else
    return autostart::entryCommand(pathOf(entryFile()));
#endif
}

// Both sides get forward slashes and only ASCII case is folded, so "C:\Vendrel\vendrel.exe"
// matches "c:/vendrel/VENDREL.EXE". An empty word list never matches.
bool AutoRun::namesThisProgram(const std::vector<std::string>& words) const {
    return !words.empty() &&
           base::equalsIgnoreAsciiCase(fromQ(QDir::fromNativeSeparators(toQ(words.front()))),
                                       fromQ(QDir::fromNativeSeparators(m_programFile)));
}

bool AutoRun::namesThisHome(const std::vector<std::string>& words) const {
    return autostart::startsHome(words, m_home, m_homeIsDefault);
}

bool AutoRun::isEnabled() const {
    const std::vector<std::string> words = entryWords();
    return namesThisProgram(words) && namesThisHome(words);
}

// Empty both when there is no entry and when the entry names this program; otherwise the first
// word as stored.
QString AutoRun::otherProgram() const {
    const std::vector<std::string> words = entryWords();
    return words.empty() || namesThisProgram(words) ? QString() : toQ(words.front());
}

// On Windows every word is wrapped in double quotes with native separators and joined by spaces,
// so splitCommand reads the same words back. Elsewhere QSaveFile replaces the file only on commit;
// an open that fails writes nothing.
void AutoRun::write() {
#ifdef Q_OS_WIN
    QStringList quoted;
    for (const std::string& word : command())
        quoted << QLatin1Char('"') + QDir::toNativeSeparators(toQ(word)) + QLatin1Char('"');
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    run.setValue(toQ(autostart::entryId(m_home)), quoted.join(QLatin1Char(' ')));
#else
    QDir().mkpath(m_autostartDir);
    QSaveFile out(entryFile());
    if (out.open(QIODevice::WriteOnly)) {
        const std::string entry = autostart::entryText(command());
        out.write(entry.data(), static_cast<qint64>(entry.size()));
        out.commit();
    }
#endif
}

// Turning on leaves a correct entry untouched. Turning off removes this home's entry whatever
// program it names, and then stores "0" even if the removal failed.
void AutoRun::setEnabled(bool on) {
    const std::vector<std::string> words = entryWords();
    // This home's entry naming this program with the wrong home is ours to correct; one naming
    // another program is left alone.
    if (on && (words.empty() || (namesThisProgram(words) && !namesThisHome(words)))) {
        write();
    } else if (!on) {
#ifdef Q_OS_WIN
        QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
        run.remove(toQ(autostart::entryId(m_home)));
#else
        QFile::remove(entryFile());
#endif
        m_settings.set(store::Setting::AutoRun, "0");
    }
}

// The old entry is adopted only when the home it starts resolves to this home. An entry with
// --home names that home. One naming this program without --home starts the default home. One
// naming another program starts whatever home that program would choose from its own folder.
QString AutoRun::takeOverOldEntry() {
#ifdef Q_OS_WIN
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    const QString old = run.value(QLatin1String(OldEntryName)).toString();
    const std::vector<std::string> oldWords = splitCommand(old);
    const QString oldName = QLatin1String(OldEntryName);
#else
    const QString oldFile = m_autostartDir + QLatin1Char('/') + QLatin1String(autostart::OldEntryFileName);
    const std::vector<std::string> oldWords = autostart::entryCommand(pathOf(oldFile));
    const QString& oldName = oldFile;
#endif
    if (oldWords.empty())
        return {};
    // Without --home the old entry starts the home its program finds by itself.
    std::filesystem::path startedHome;
    if (const auto named = autostart::namedHome(oldWords)) {
        startedHome = *named;
    } else if (namesThisProgram(oldWords)) {
        // The old entry starts the default home, and this home is not the default.
        if (!m_homeIsDefault)
            return {};
        startedHome = m_home;
    } else {
        std::vector<std::string> noOption;
        const QString program = QDir::fromNativeSeparators(toQ(oldWords.front()));
        startedHome = store::chooseHome(noOption, pathOf(QFileInfo(program).absolutePath())).folder;
    }
    if (autostart::resolvedHome(startedHome) != autostart::resolvedHome(m_home))
        return {};

    // Checked before the old entry moves, so an existing entry of this home is kept and the old
    // one is only dropped.
    const bool haveOwn = !entryWords().empty();
#ifdef Q_OS_WIN
    if (!haveOwn)
        run.setValue(toQ(autostart::entryId(m_home)), old);
    run.remove(oldName);
    const QString newName = toQ(autostart::entryId(m_home));
#else
    const QString newName = entryFile();
    // Either step failing returns empty, so no run-log line claims a change that did not happen.
    if (haveOwn ? !QFile::remove(oldFile) : !QFile::rename(oldFile, newName))
        return {};
#endif
    return haveOwn
               ? QCoreApplication::translate("AutoRun", "已删除旧的开机启动项 %1：本数据文件夹已有自己的 %2")
                     .arg(oldName, newName)
               : QCoreApplication::translate("AutoRun", "已把旧的开机启动项 %1 改名为本数据文件夹的 %2")
                     .arg(oldName, newName);
}

} // namespace vendrel::app
