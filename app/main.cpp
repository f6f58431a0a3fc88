#include "HomeSession.h"
#include "MainWindow.h"
#include "RunControl.h"

#include "MessageBox.h"
#include "QtTranslations.h"
#include "StopSignals.h"
#include "WindowCall.h"

#include "base/StopSignalsAtStart.h"
#include "base/Version.h"
#include "store/Home.h"
#include "store/HomeLock.h"
#include "store/KeySource.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <QApplication>
#include <QCommandLineParser>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

struct CommandLine {
    std::vector<std::string> homeArgs; // "--home DIR" when given, for chooseHome
    bool runOnce = false;
};

// The command line, read before anything else: --help, --version and a wrong command line are
// answered here, without a display, a window or a home. Qt's own options of a window program
// (-platform, -style, -session and the like) are taken and left for QApplication.
std::optional<CommandLine> readCommandLine(int argc, char* argv[], int& status) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser.setApplicationDescription(QStringLiteral(
        "Vendrel: relists the items waiting in the warehouse, rates finished trades and fills the\n"
        "showcase of up to six shop accounts on a timetable. The home folder (the data file, the\n"
        "settings and the run log) is DIR when --home is given, otherwise the program's folder when\n"
        "it is a portable copy, otherwise $XDG_DATA_HOME/vendrel (~/.local/share/vendrel).\n"
        "vendrel-cli does the same work without a window."));
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("This text."));
    const QCommandLineOption version(QStringLiteral("version"), QStringLiteral("The program's version."));
    const QCommandLineOption home(QStringLiteral("home"), QStringLiteral("Work the home folder DIR."),
                                  QStringLiteral("DIR"));
    const QCommandLineOption runOnce(QStringLiteral("run-once"),
                                     QStringLiteral("Click \"执行一次\" (one forced pass) once started."));
    for (const QCommandLineOption* option : {&help, &version, &home, &runOnce})
        parser.addOption(*option);
    for (const char* name :
         {"platform", "platformpluginpath", "platformtheme", "plugin", "qwindowgeometry", "qwindowicon",
          "qwindowtitle", "session", "display", "geometry", "style", "stylesheet"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }
    for (const char* name : {"reverse", "widgetcount", "nograb", "dograb", "sync"}) {
        QCommandLineOption qtOption(QString::fromLatin1(name));
        qtOption.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qtOption);
    }

    const bool parsed = parser.parse(args);
    QString problem = parsed ? QString() : parser.errorText();
    if (parsed && !parser.positionalArguments().isEmpty())
        problem = QStringLiteral("unexpected argument: ") + parser.positionalArguments().constFirst();
    if (problem.isEmpty() && !parser.isSet(help) && !parser.isSet(version)) {
        CommandLine line;
        if (parser.isSet(home))
            line.homeArgs = {"--home", parser.value(home).toStdString()};
        line.runOnce = parser.isSet(runOnce);
        return line;
    }
    // The help names the program as it was started, which Qt takes from the application object.
    const QCoreApplication core(argc, argv);
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "vendrel: %s\n%s", problem.toLocal8Bit().constData(),
                     parser.helpText().toLocal8Bit().constData());
        status = 2;
    } else if (parser.isSet(help)) {
        std::fputs(parser.helpText().toLocal8Bit().constData(), stdout);
    } else {
        std::printf("vendrel %s\n", vendrel::VersionText);
    }
    return std::nullopt;
}

} // namespace

int main(int argc, char* argv[]) {
    // The stop signals are blocked since before main() (base/StopSignalsAtStart.h): one that comes
    // while the program starts waits for the stop handler, in this thread and every later one.
    vendrel::store::keepNewFilesPrivate();
    vendrel::store::keepSecretsOutOfCoreDumps();
    int status = 0;
    const std::optional<CommandLine> commandLine = readCommandLine(argc, argv, status);
    if (!commandLine)
        return status;
    vendrel::app::StopSignals::endAtOnceUntilReady();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vendrel"));
    QApplication::setApplicationVersion(QString::fromLatin1(vendrel::VersionText));
    // Ties the window to its menu entry, the desktop file named by the id (its icon and name on the
    // task bar).
    QGuiApplication::setDesktopFileName(QString::fromLatin1(vendrel::AppId));
    // The window closes itself; minimising it to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!vendrel::app::installQtTranslations(app))
        std::fprintf(stderr,
                     "vendrel: Qt's Chinese translations are not installed; standard buttons stay English\n");
    // SIGTERM, SIGINT and SIGHUP end the program without the close question; the run log is saved.
    const vendrel::app::StopSignals stopSignals;

    std::vector<std::string> args = commandLine->homeArgs;
    // --run-once: after start-up, "执行一次" is clicked once (the demo uses it).
    const bool clickRunOnce = commandLine->runOnce;
    vendrel::app::HomeSession::Options options;
    try {
        const vendrel::store::Home home = vendrel::store::chooseHome(args);
        options.home = home.folder;
        options.homeSource = home.source;
        options.deliveredFolder = vendrel::store::deliveredFolder();
        if (home.source == vendrel::store::Home::Source::Option) {
            std::vector<std::string> noOption;
            options.defaultHome = vendrel::store::chooseHome(noOption).folder;
        }
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "vendrel: %s\n", e.what());
        return 2;
    }
    // The lock file lives in the home, so a home not made yet is made here (its owner's alone).
    std::error_code homeError;
    std::filesystem::create_directories(options.home, homeError);
    // Held until the window is gone: a second window, or vendrel-cli once/run, on the same home
    // would sign the same accounts in at the same time.
    const vendrel::store::HomeLock homeLock(options.home);
    if (homeLock.state() != vendrel::store::HomeLock::State::Held) {
        // The window working the home comes forward; only one that does not answer is refused.
        if (homeLock.state() == vendrel::store::HomeLock::State::Busy &&
            vendrel::app::WindowCall::callWindow(options.home))
            return 0;
        const std::string message = homeLock.refusal(options.home);
        std::fprintf(stderr, "vendrel: %s\n", message.c_str());
        if (homeLock.state() == vendrel::store::HomeLock::State::Busy)
            vendrel::app::MessageBox::information(nullptr, QString::fromStdString(message));
        else // what it means in Chinese, the system's English reason behind 详情
            vendrel::app::MessageBox::critical(nullptr, QString::fromStdString(homeLock.advice(options.home)),
                                               QString::fromStdString(homeLock.error()));
        return 1;
    }
    // A change of the data file's key cut short is finished (or undone) before the key is read.
    try {
        if (const std::string note = vendrel::store::recoverRekey(options.home); !note.empty())
            std::fprintf(stderr, "vendrel: %s\n", note.c_str());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "vendrel: %s\n", e.what());
        vendrel::app::MessageBox::critical(nullptr, QString::fromUtf8(e.what()));
        return 1;
    }

    // A settings file that does not read stops the program before the window works the home with
    // defaults nobody chose (the default hosts are the marketplace's own).
    const vendrel::store::Settings settings(options.home / vendrel::store::Settings::FileName);
    if (settings.fileError()) {
        const std::string message = settings.fileErrorMessage();
        std::fprintf(stderr, "vendrel: %s\n", message.c_str());
        vendrel::app::MessageBox::critical(nullptr, QString::fromStdString(message));
        return 1;
    }

    // The key comes from the systemd credential, the desktop keyring or the settings file; when it
    // cannot be had the program stops, and the data file stays as it is.
    try {
        options.dataFileKey = vendrel::store::dataFileKey(options.home, settings);
    } catch (const vendrel::store::KeySourceError& e) {
        std::fprintf(stderr, "vendrel: %s\n", e.what());
        vendrel::app::MessageBox::critical(nullptr, QString::fromUtf8(e.what()));
        return 1;
    }

    // A stop signal during the start so far ends the program before the window opens the data file.
    if (vendrel::app::StopSignals::requested())
        return 0;

    // The home's start (first-start copy, data file, autostart entry) before the window shows it.
    vendrel::app::MainWindow window(std::make_unique<vendrel::app::HomeSession>(std::move(options)),
                                    std::nullopt);
    QObject::connect(&window, &vendrel::app::MainWindow::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    QObject::connect(&stopSignals, &vendrel::app::StopSignals::stopRequested, &window,
                     &vendrel::app::MainWindow::finishClose);
    if (clickRunOnce)
        QObject::connect(
            &window, &vendrel::app::MainWindow::startupFinished, &window,
            [&window] { window.runControl()->runOnce(); }, Qt::QueuedConnection);
    // A stop signal while a box of the start-up was open ended that box; the main loop never starts.
    if (vendrel::app::StopSignals::requested()) {
        window.finishClose();
        return 0;
    }
    window.show();
    return QApplication::exec();
}
