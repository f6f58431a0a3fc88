#include "TFmMain.h"

#include "store/Home.h"

#include <QApplication>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <vector>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("vendrel"));
    QApplication::setApplicationVersion(QStringLiteral("2.96"));
    // The window closes itself; minimising it to the tray must not end the program.
    QApplication::setQuitOnLastWindowClosed(false);

    std::vector<std::string> args;
    for (const QString& arg : QApplication::arguments().mid(1))
        args.push_back(arg.toStdString());
    vendrel::app::TFmMain::Options options;
    try {
        options.home = vendrel::store::takeHomeOption(args);
    } catch (const std::invalid_argument& e) {
        std::fprintf(stderr, "vendrel: %s\n", e.what());
        return 2;
    }

    vendrel::app::TFmMain window(std::move(options));
    QObject::connect(&window, &vendrel::app::TFmMain::closed, &app, &QApplication::quit,
                     Qt::QueuedConnection);
    window.show();
    return QApplication::exec();
}
