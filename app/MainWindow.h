#pragma once

#include "store/Clock.h"
#include "store/ExecLog.h"
#include "store/Home.h"

#include <QMainWindow>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <memory>
#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QPlainTextEdit;
class QSystemTrayIcon;
class QTabWidget;
class QTextBrowser;
class QTimer;

namespace vendrel::store {
class Clock;
class Database;
class Settings;
} // namespace vendrel::store

namespace vendrel::app {

class ActivityPage;
class AutoRun;
class ExecLogPage;
class RunControl;
class SettingsPage;
class UpdateCheck;

// The main window: created once, it owns the window's data-file connection, the configuration, the
// pages, the run control, the tray icon with its menu, the status bar and the run log, and lives
// until the program ends.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int RunLogLimit = 5000;
    static constexpr int MinimumWidth = 526;
    static constexpr int MinimumHeight = 587;

    struct Options {
        std::filesystem::path home; // everything the program keeps lives here
        store::Home::Source homeSource = store::Home::Source::Option; // why, for the about page
        // Where the delivered empty data file lies (share/vendrel); a home without a data file gets
        // a copy of it at start. Empty: no copy is made.
        std::filesystem::path deliveredFolder;
        QString programFile; // the file start-with-the-system names; empty: this program
        // The home the program finds without --home. When it differs from home, start with the system
        // names home. Empty: home is that one.
        std::filesystem::path defaultHome;
        QString autostartDir;                // empty: AutoRun::defaultAutostartDir()
        std::optional<bool> trayAvailable;   // unset: ask the desktop
        const store::Clock* clock = nullptr; // null: the system clock
    };

    explicit MainWindow(Options options, QWidget* parent = nullptr);
    ~MainWindow() override;

    // The window's own connection; null when the data file did not open.
    store::Database* database() const { return m_db.get(); }

    // One line stamped "MM-dd hh:mm:ss" from the window's clock; the run log is emptied first when
    // it holds more than RunLogLimit lines.
    void addRunLog(const QString& text);
    QStringList runLogLines() const;
    QString statusText() const;
    void showTip(const QString& title, const QString& text, int hideMs);

    // Switches running on or off; does nothing while there is no account.
    void toggleRun();
    RunControl* runControl() const { return m_runControl.get(); }
    // Off while a pass works on the accounts: the controls that would move or re-query them.
    void setEditingEnabled(bool enabled);
    bool isBusy() const { return m_busy; }
    bool hasAccounts() const;

    void showExecLog(int mode);
    // A row the pass has written joins the end of the open execution-log list.
    void appendExecLogRow(const store::ExecLogEntry& entry);

    bool isAutoRun() const;

    void minimiseToTray();
    void restoreFromTray();
    // "退出程序" and the tray's "退出": close without asking.
    void quitProgram();
    // The end of the program however it comes (closing, the end of the session, a stop signal):
    // the passes are stopped and joined, "程序关闭..." is logged and the run log saved. Only once.
    void finishClose();

    bool tipShowing() const { return m_tipShowing; }
    QString shownTipTitle() const { return m_shownTipTitle; }
    QString shownTipText() const { return m_shownTipText; }
    QString lastTipTitle() const { return m_lastTipTitle; }
    QString lastTipText() const { return m_lastTipText; }

    QTabWidget* pages() const { return m_pages; }
    QSystemTrayIcon* trayIcon() const { return m_trayIcon; }
    QMenu* trayMenu() const { return m_trayMenu; }

signals:
    // After the account list and the execution log were first loaded.
    void startupFinished();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void connectRunControl();
    void createWindow();
    void openConfiguration();
    void prepareWindow();
    void onFirstShow();
    void applyAutoRunAtStartup();
    void finishStartup();
    bool confirmClose();
    void onPageChanged(int index);
    void onStartRequested();
    void setStatusText(const QString& text);
    void showInfo(const QString& text);
    void loadAccounts();
    void hideTip();
    void takeDownTip();
    void showLastNotice();
    void showNewerVersion();
    int runLogLineCount() const;
    void showNewestRunLogLine();

    Options m_options;
    const store::Clock* m_clock = nullptr;
    std::filesystem::path m_appPath;
    std::filesystem::path m_logPath;
    std::filesystem::path m_dataFile;
    std::unique_ptr<store::Settings> m_settings;
    std::unique_ptr<AutoRun> m_autoRun;
    std::unique_ptr<store::Database> m_db;
    QString m_openError;

    bool m_quit = false; // exit was chosen: close without asking
    bool m_busy = false; // a pass is running and the editing controls are off
    bool m_shown = false;
    bool m_closed = false;
    bool m_trayAvailable = false;

    QString m_lastTipTitle, m_lastTipText;
    QString m_shownTipTitle, m_shownTipText; // as cut for the notice
    bool m_tipShowing = false;

    QTabWidget* m_pages = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    ExecLogPage* m_execLogPage = nullptr;
    ActivityPage* m_activityPage = nullptr;
    QPlainTextEdit* m_runLog = nullptr;
    QWidget* m_runLogPage = nullptr;
    QWidget* m_aboutPage = nullptr;
    QWidget* m_helpPage = nullptr;
    QWidget* m_upgradePage = nullptr;
    QTextBrowser* m_aboutBrowser = nullptr;
    QTextBrowser* m_helpBrowser = nullptr;
    QTextBrowser* m_upgradeBrowser = nullptr;
    QLabel* m_upgradeStatus = nullptr;
    QLabel* m_homeText = nullptr; // on the about page: which home is in use
    QLabel* m_statusText = nullptr;
    QFrame* m_tipPanel = nullptr;
    QLabel* m_tipTitle = nullptr;
    QLabel* m_tipText = nullptr;
    QTimer* m_tipTimer = nullptr;
    QSystemTrayIcon* m_trayIcon = nullptr;
    QMenu* m_trayMenu = nullptr;
    QAction* m_trayStartAction = nullptr;
    QAction* m_trayRunOnceAction = nullptr;
    UpdateCheck* m_update = nullptr;
    // Last, so that it goes first: its workers are stopped and joined while the window is whole.
    std::unique_ptr<RunControl> m_runControl;
};

} // namespace vendrel::app
