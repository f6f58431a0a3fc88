#pragma once

#include "ExecLogPage.h"
#include "MainWindow.h"
#include "RunLogView.h"
#include "SettingsPage.h"
#include "TrayNotifier.h"

#include "store/Database.h"

#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>
#include <optional>

namespace vendrel::guitest {

// A throw-away home folder and XDG configuration folder for one window. Message boxes are answered
// by the test (unattended) and recorded.
class TestHome {
public:
    TestHome();

    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString xdg() const { return m_dir.path() + QStringLiteral("/xdg"); }
    // This home's autostart entry, and that of another home, in the test's XDG folder.
    QString autostartEntry() const { return autostartEntryOf(home()); }
    QString autostartEntryOf(const QString& home) const;
    // The single entry older versions wrote for whatever home.
    QString oldAutostartEntry() const { return xdg() + QStringLiteral("/autostart/TBVendrel.desktop"); }
    QString programFile() const { return m_dir.path() + QStringLiteral("/bin/vendrel"); }
    QString file(const QString& name) const { return home() + QLatin1Char('/') + name; }

    // Creates the delivered empty data file.
    void initDataFile() const;
    void addAccount(const QString& name, const QString& password = QStringLiteral("pw")) const;
    // A connection of the test's own on the data file, as the worker has one.
    std::unique_ptr<store::Database> openDb() const;
    // The account's row as stored now; fails the test run when there is none.
    store::Row account(const QString& name) const;
    QStringList accountNames() const;
    void writeFile(const QString& name, const QByteArray& bytes) const;
    QByteArray readFile(const QString& name) const;

    app::MainWindow::Options options(std::optional<bool> tray = false) const;

private:
    QTemporaryDir m_dir;
};

// Creates the window, shows it and waits until the start-up after the first show has run.
std::unique_ptr<app::MainWindow> startWindow(const app::MainWindow::Options& options);

// The texts of the message boxes shown since the last clear.
QStringList shownTexts();

// A child of the window by its object name; fails the test run when there is none.
template <class T> T* child(const QWidget& window, const char* name) {
    T* found = window.findChild<T*>(QString::fromLatin1(name));
    if (!found)
        qFatal("no control %s", name);
    return found;
}

// A mouse click on the window's button with this object name, as the user gives it.
void click(const QWidget& window, const char* button);

} // namespace vendrel::guitest
