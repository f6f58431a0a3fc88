// The window's memory when idle against a bare Qt window: a QMainWindow holding a tab widget with
// as many empty pages, and a tray icon (bench_bare_window, linked with Qt Widgets alone). Each is
// started as a process of its own (the window: this program again, with --window), shown, left idle
// for a second, and its resident set size read from /proc/self/status. Prints both, and the window's
// as a multiple of the bare one; the goal is at most 1.5.
//
// Usage: bench_window_memory [runs] (default 3; the least of each is taken). Runs offscreen unless
// QT_QPA_PLATFORM says otherwise.

#include "MainWindow.h"
#include "MessageBox.h"
#include "ResidentSize.h"

#include "store/DataFile.h"

#include <QApplication>
#include <QEventLoop>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

using namespace vendrel;

constexpr int kIdleMs = 1000;

int vendrelWindow() {
    QTemporaryDir dir;
    const std::string home = dir.path().toStdString() + "/home";
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/xdg")).toLocal8Bit());
    std::filesystem::create_directories(home);
    store::initDataFile(home, "mirrowfenbak");
    std::ofstream(home + "/vendrel_Config.ini") << "[Config]\nAutoRun=0\n";
    app::MessageBox::setUnattended(true);
    app::MainWindow::Options options;
    options.home = home;
    app::MainWindow window(options);
    // Waits with a plain event loop: Qt Test would be one more library in the process measured.
    QEventLoop loop;
    bool started = false;
    QObject::connect(&window, &app::MainWindow::startupFinished, &loop, [&] {
        started = true;
        QTimer::singleShot(kIdleMs, &loop, &QEventLoop::quit);
    });
    QTimer::singleShot(10000, &loop, [&] {
        if (!started)
            loop.quit();
    });
    window.show();
    loop.exec();
    if (!started)
        return 1;
    std::printf("%ld\n", residentKb());
    window.quitProgram();
    return 0;
}

long measure(const QString& program, const QStringList& args) {
    QProcess child;
    child.start(program, args);
    if (!child.waitForFinished(60000) || child.exitCode() != 0)
        return -1;
    return child.readAllStandardOutput().trimmed().toLong();
}

} // namespace

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    if (args.value(1) == QLatin1String("--window"))
        return vendrelWindow();

    const int runs = std::max(1, args.value(1, QStringLiteral("3")).toInt());
    long bare = -1, window = -1;
    for (int i = 0; i < runs; ++i) {
        const long b =
            measure(QCoreApplication::applicationDirPath() + QStringLiteral("/bench_bare_window"), {});
        const long w = measure(QCoreApplication::applicationFilePath(), {QStringLiteral("--window")});
        if (b <= 0 || w <= 0) {
            std::fprintf(stderr, "a measuring run failed\n");
            return 1;
        }
        bare = bare < 0 ? b : std::min(bare, b);
        window = window < 0 ? w : std::min(window, w);
    }
    std::printf("platform %s, least of %d runs, resident set when idle:\n",
                qgetenv("QT_QPA_PLATFORM").constData(), runs);
    std::printf("  bare Qt window (tab widget, tray icon): %6.1f MB\n", static_cast<double>(bare) / 1024.0);
    std::printf("  Vendrel window:                         %6.1f MB\n", static_cast<double>(window) / 1024.0);
    std::printf("  ratio: %.2f (goal: at most 1.50)\n",
                static_cast<double>(window) / static_cast<double>(bare));
    return 0;
}
