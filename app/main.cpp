#include "HomeSession.h"
#include "MainWindow.h"
#include "RunControl.h"

#include "MessageBox.h"
#include "QtTranslations.h"
#include "StopSignals.h"
#include "WindowCall.h"

#include "store/Home.h"
#include "store/HomeLock.h"
#include "store/KeySource.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <QApplication>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    // First of all: a stop signal that comes while the program starts waits for the stop handler,
    // in this thread and in every thread made later, instead of killing the program.
    vendrel::app::StopSignals::blockStopSignals();
    vendrel::store::keepNewFilesPrivate();
    vendrel::store::keepSecretsOutOfCoreDumps();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vendrel"));
    QApplication::setApplicationVersion(QStringLiteral("2.96"));
    // Ties the window to the menu entry vendrel.desktop (its icon and name on the task bar).
    QGuiApplication::setDesktopFileName(QStringLiteral("vendrel"));
    // The window closes itself; minimising it to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);
    if (!vendrel::app::installQtTranslations(app))
        std::fprintf(stderr,
                     "vendrel: Qt's Chinese translations are not installed; standard buttons stay English\n");
    // SIGTERM, SIGINT and SIGHUP end the program without the close question; the run log is saved.
    const vendrel::app::StopSignals stopSignals;

    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    // --run-once: after start-up, "执行一次" is clicked once (the demo uses it).
    const auto runOnce = std::find(args.begin(), args.end(), "--run-once");
    const bool clickRunOnce = runOnce != args.end();
    if (clickRunOnce)
        args.erase(runOnce);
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
        vendrel::app::MessageBox::information(nullptr, QString::fromStdString(message));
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
