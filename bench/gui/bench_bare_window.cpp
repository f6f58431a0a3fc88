// The yardstick of bench_window_memory: a bare Qt window (a tab widget with six empty pages, 526 by
// 587 pixels) and a tray icon, linked with Qt Widgets alone. Prints its resident set size in kB
// after a second of idling.

#include "ResidentSize.h"

#include <QApplication>
#include <QMainWindow>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QMainWindow window;
    auto* pages = new QTabWidget(&window);
    for (const char* caption : {"用户设置", "执行记录", "运行日志", "关于作者", "使用说明", "软件升级"})
        pages->addTab(new QWidget, QString::fromUtf8(caption));
    window.setCentralWidget(pages);
    window.resize(526, 587);
    QSystemTrayIcon tray(QApplication::style()->standardIcon(QStyle::SP_ComputerIcon));
    tray.show();
    window.show();
    QTimer::singleShot(1000, &app, [] {
        std::printf("%ld\n", residentKb());
        QApplication::quit();
    });
    return QApplication::exec();
}
