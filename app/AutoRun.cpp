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

// The program an Exec value runs: its first argument, quotes removed.
QString execProgram(const QString& exec) {
    const QString value = unescapeString(exec).trimmed();
    QString program;
    bool quoted = false;
    for (int i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (quoted) {
            if (c == QLatin1Char('\\') && i + 1 < value.size())
                program += value[++i];
            else if (c == QLatin1Char('"'))
                quoted = false;
            else
                program += c;
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(' ') || c == QLatin1Char('\t')) {
            break;
        } else {
            program += c;
        }
    }
    return program.replace(QStringLiteral("%%"), QStringLiteral("%"));
}

// Exec of the [Desktop Entry] group; empty when the entry is missing or hidden.
QString entryProgram(const QString& file) {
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
        const int eq = line.indexOf(QLatin1Char('='));
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key == QLatin1String("Exec"))
            exec = value;
        else if (key == QLatin1String("Hidden") && base::equalsIgnoreAsciiCase(fromQ(value), "true"))
            return {};
    }
    return execProgram(exec);
}
#endif

} // namespace

AutoRun::AutoRun(QString programFile, QString autostartDir, store::Settings& settings)
    : m_programFile(std::move(programFile)), m_autostartDir(std::move(autostartDir)), m_settings(settings) {}

QString AutoRun::defaultAutostartDir() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/autostart");
}

QString AutoRun::entryFile() const {
    return m_autostartDir + QLatin1Char('/') + QLatin1String(EntryName) + QStringLiteral(".desktop");
}

bool AutoRun::isEnabled() const {
#ifdef Q_OS_WIN
    const QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    const QString named = run.value(QLatin1String(EntryName)).toString();
#else
    const QString named = entryProgram(entryFile());
#endif
    return base::equalsIgnoreAsciiCase(fromQ(named), fromQ(m_programFile));
}

void AutoRun::setEnabled(bool on) {
#ifdef Q_OS_WIN
    QSettings run(QString::fromLatin1(kRunKey), QSettings::NativeFormat);
    if (on && !run.contains(QLatin1String(EntryName)))
        run.setValue(QLatin1String(EntryName), QDir::toNativeSeparators(m_programFile));
    else if (!on)
        run.remove(QLatin1String(EntryName));
#else
    const QString file = entryFile();
    if (on && !QFile::exists(file)) {
        QDir().mkpath(m_autostartDir);
        QSaveFile out(file);
        if (out.open(QIODevice::WriteOnly)) {
            const QString entry = QStringLiteral("[Desktop Entry]\n"
                                                 "Type=Application\n"
                                                 "Name=Vendrel\n"
                                                 "Exec=%1\n"
                                                 "Terminal=false\n"
                                                 "X-GNOME-Autostart-enabled=true\n")
                                      .arg(execArgument(m_programFile));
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
