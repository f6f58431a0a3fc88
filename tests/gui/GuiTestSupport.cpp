/*
 * Sets up the GUI tests' throw-away home and drives the window as a user would. The constructor
 * makes the folders, points the XDG configuration at the test's own folder and switches message
 * boxes to recorded, unattended answers. The data-file helpers all use one fixed key. Each account
 * helper opens a fresh connection for that call alone.
 */
#include "GuiTestSupport.h"

#include "MessageBox.h"

#include "store/Accounts.h"
#include "store/Autostart.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/SystemClock.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>

namespace vendrel::guitest {

namespace {
// The same key is passed to both initDataFile and openDataFile, so a file made here opens again
// later.
const char* const kKey = "mirrowfenbak";
}

TestHome::TestHome() {
    QDir().mkpath(home());
    QDir().mkpath(xdg());
    // Autostart entries then land under the test's folder and not the user's.
    qputenv("XDG_CONFIG_HOME", xdg().toLocal8Bit());
    app::MessageBox::setUnattended(true);
    // Clearing here means shownTexts reports only boxes shown during this test.
    app::MessageBox::clearShown();
}

void TestHome::initDataFile() const {
    store::initDataFile(home().toStdString(), kKey);
}

void TestHome::addAccount(const QString& name, const QString& password) const {
    auto db = openDb();
    store::Accounts accounts(*db);
    // Any outcome but Added, such as a name already present, stops the whole run.
    if (accounts.add(name.toStdString(), password.toStdString(), store::SystemClock::instance().now()) !=
        store::AddOutcome::Added)
        qFatal("account %s not added", qPrintable(name));
}

std::unique_ptr<store::Database> TestHome::openDb() const {
    auto opened = store::openDataFile(home().toStdString(), kKey);
    if (!opened.db)
        qFatal("data file: %s", opened.error.c_str());
    return std::move(opened.db);
}

store::Row TestHome::account(const QString& name) const {
    auto db = openDb();
    auto row = store::Accounts(*db).find(name.toStdString());
    if (!row)
        qFatal("no account %s", qPrintable(name));
    return *row;
}

QStringList TestHome::accountNames() const {
    auto db = openDb();
    QStringList names;
    for (const auto& row : store::Accounts(*db).list())
        names << QString::fromStdString(row.text("username"));
    return names;
}

QString TestHome::autostartEntryOf(const QString& home) const {
    return xdg() + QStringLiteral("/autostart/") +
           QString::fromStdString(store::autostart::entryFileName(home.toStdString()));
}

void TestHome::writeFile(const QString& name, const QByteArray& bytes) const {
    QFile f(file(name));
    // A short write counts as a failure, so a half-written file never reaches the test.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write %s", qPrintable(file(name)));
}

QByteArray TestHome::readFile(const QString& name) const {
    QFile f(file(name));
    // A missing or unreadable file reads as an empty array and does not fail.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

app::MainWindow::Options TestHome::options(std::optional<bool> tray) const {
    app::MainWindow::Options o;
    o.home = home().toStdString();
    o.programFile = programFile();
    o.trayAvailable = tray;
    return o;
}

std::unique_ptr<app::MainWindow> startWindow(const app::MainWindow::Options& options) {
    auto window = std::make_unique<app::MainWindow>(options);
    // The spy is attached before show(), so a startupFinished emitted during or right after
    // showing is not missed.
    QSignalSpy started(window.get(), &app::MainWindow::startupFinished);
    window->show();
    if (!started.wait(5000))
        qFatal("the window did not finish its start-up");
    return window;
}

void click(const QWidget& window, const char* button) {
    QTest::mouseClick(child<QAbstractButton>(window, button), Qt::LeftButton);
}

QStringList shownTexts() {
    QStringList texts;
    for (const auto& shown : app::MessageBox::shown())
        texts << shown.text;
    return texts;
}

} // namespace vendrel::guitest
