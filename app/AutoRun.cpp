#include "AutoRun.h"

#include "Convert.h"

#include "base/AsciiCase.h"
#include "store/Settings.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QTextStream>

namespace vendrel::app {

namespace {

#ifdef Q_OS_WIN
const char* const kRunKey = "HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
#else
// Quotes an argument of a desktop entry's Exec key when it holds a reserved character, then escapes
// it for the entry's string type.
QString execArgument(const QString& arg) {
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    QString value = arg;
    bool quote = false;
    for (const QChar c : arg)
        if (reserved.contains(c))
            quote = true;
    if (quote) {
        value.clear();
        for (const QChar c : arg) {
            if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') ||
                c == QLatin1Char('\\'))
                value += QLatin1Char('\\');
            value += c;
        }
        value = QLatin1Char('"') + value + QLatin1Char('"');
    }
    value.replace(QLatin1Char('%'), QStringLiteral("%%"));
    value.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    return value;
}

QString unescapeString(const QString& value) {
    QString out;
    for (int i = 0; i < value.size(); ++i) {
        QChar c = value[i];
        if (c == QLatin1Char('\\') && i + 1 < value.size()) {
            const QChar n = value[++i];
            if (n == QLatin1Char('s'))
                c = QLatin1Char(' ');
            else if (n == QLatin1Char('n'))
                c = QLatin1Char('\n');
            else if (n == QLatin1Char('t'))
                c = QLatin1Char('\t');
            else if (n == QLatin1Char('r'))
                c = QLatin1Char('\r');
            else
                c = n;
        }
        out += c;
    }
    return out;
}

// The words of an Exec value, quotes removed.
QStringList execWords(const QString& exec) {
    const QString value = unescapeString(exec).trimmed();
    QStringList words;
    QString word;
    bool quoted = false;
    bool inWord = false;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < value.size())
                word += value[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                word += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            inWord = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            if (inWord)
                words << word.replace(QStringLiteral("%%"), QStringLiteral("%"));
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word.replace(QStringLiteral("%%"), QStringLiteral("%"));
    return words;
}

// The words of Exec in the [Desktop Entry] group; none when the entry is missing or hidden.
QStringList entryCommand(const QString& file) {
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QTextStream in(&f);
    bool inEntry = false;
    QString exec;
    while (!in.atEnd()) {
        const QString line = in.readLine().trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntry = line == QLatin1String("[Desktop Entry]");
            continue;
        }
        if (!inEntry)
            continue;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden") && base::equalsIgnoreAsciiCase(fromQ(value), "true"))
            return {};
    }
    return execWords(exec);
}
#endif

} // namespace

AutoRun::AutoRun(QString programFile, QStringList arguments, QString autostartDir, store::Settings& settings)
    : m_programFile(std::move(programFile)), m_arguments(std::move(arguments)),
      m_autostartDir(std::move(autostartDir)), m_settings(settings) {}

QString AutoRun::defaultAutostartDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString AutoRun::entryFile() const {
    return m_autostartDir + QLatin1Char('/') + QLatin1String(EntryName) + QStringLiteral(".desktop");
}

QString AutoRun::command() const {
    QStringList words;
    for (const QString& word : QStringList{m_programFile} + m_arguments)
#ifdef Q_OS_WIN
        words << (m_arguments.isEmpty()
                      ? QDir::toNativeSeparators(word)
                      : QLatin1Char('"') + QDir::toNativeSeparators(word) + QLatin1Char('"'));
#else
        words << execArgument(word);
#endif
    return words.join(QLatin1Char(' '));
}

bool AutoRun::namesThisProgram() const {
#ifdef Q_OS_WIN
    const QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    const QString named = run.value(QLatin1String(EntryName)).toString();
    return base::equalsIgnoreAsciiCase(fromQ(named), fromQ(command())) ||
           base::equalsIgnoreAsciiCase(fromQ(named), fromQ(QDir::toNativeSeparators(m_programFile)));
#else
    const QStringList words = entryCommand(entryFile());
    return !words.isEmpty() && base::equalsIgnoreAsciiCase(fromQ(words.front()), fromQ(m_programFile));
#endif
}

bool AutoRun::isEnabled() const {
#ifdef Q_OS_WIN
    const QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    const QString named = run.value(QLatin1String(EntryName)).toString();
    if (m_arguments.isEmpty())
        return base::equalsIgnoreAsciiCase(fromQ(named), fromQ(QDir::toNativeSeparators(m_programFile)));
    return base::equalsIgnoreAsciiCase(fromQ(named), fromQ(command()));
#else
    // The program's name may differ in letter case; the home it is started on may not.
    const QStringList words = entryCommand(entryFile());
    return !words.isEmpty() && base::equalsIgnoreAsciiCase(fromQ(words.front()), fromQ(m_programFile)) &&
           words.mid(1) == m_arguments;
#endif
}

void AutoRun::setEnabled(bool on) {
#ifdef Q_OS_WIN
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    if (on && (!run.contains(QLatin1String(EntryName)) || (namesThisProgram() && !isEnabled())))
        run.setValue(QLatin1String(EntryName), command());
    else if (!on)
        run.remove(QLatin1String(EntryName));
#else
    const QString file = entryFile();
    // An entry of this program for another home (or none) is ours to correct; another program's
    // entry is left alone.
    if (on && (!QFile::exists(file) || (namesThisProgram() && !isEnabled()))) {
        QDir().mkpath(m_autostartDir);
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            const QString entry = QStringLiteral("[Desktop Entry]\n"
                                                 "Type=Application\n"
                                                 "Name=Vendrel\n"
                                                 "Exec=%1\n"
                                                 "Terminal=false\n"
                                                 "X-GNOME-Autostart-enabled=true\n")
                                      .arg(command());
            out.write(entry.toUtf8());
            out.commit();
        }
    } else if (!on) {
        QFile::remove(file);
    }
#endif
    if (!on)
        m_settings.set(store::Setting::AutoRun, "0");
}

} // namespace vendrel::app
