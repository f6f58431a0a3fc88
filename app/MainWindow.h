#pragma once

#include "HomeSession.h"

#include <QMainWindow>
#include <QString>

#include <memory>
#include <optional>

class QLabel;
class QTabWidget;
class QTextBrowser;

namespace vendrel::store {
class Clock;
}

namespace vendrel::app {

class AccountActions;
class AccountGlance;
class ActivityPage;
class ExecLogPage;
class RunControl;
class RunLogView;
class SettingsPage;
class TrayNotifier;
class UpdateCheck;

// The main window: created once, it shows the pages of one home (HomeSession), holds the run
// control, the status bar and the tray (TrayNotifier), and lives until the program ends.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    static constexpr int StartWidth = 526;
    static constexpr int StartHeight = 587;

    // The home's options and the window's own.
    struct Options : HomeSession::Options {
        std::optional<bool> trayAvailable;   // unset: ask the desktop
        const store::Clock* clock = nullptr; // null: the system clock
    };

    MainWindow(std::unique_ptr<HomeSession> session, std::optional<bool> trayAvailable,
               const store::Clock* clock = nullptr, QWidget* parent = nullptr);
    // Makes the home's session itself.
    explicit MainWindow(const Options& options, QWidget* parent = nullptr);
    ~MainWindow() override;

    HomeSession& session() const { return *m_session; }
    RunLogView* runLog() const { return m_runLog; }
    TrayNotifier* notifier() const { return m_notifier; }
    SettingsPage* settingsPage() const { return m_settingsPage; }
    ExecLogPage* execLogPage() const { return m_execLogPage; }
    QTabWidget* pages() const { return m_pages; }
    RunControl* runControl() const { return m_runControl.get(); }
    AccountGlance* accountGlance() const { return m_accountGlance; }
    AccountActions* accountActions() const { return m_accountActions; }
    QString statusText() const;

    // The start-up's switch: running on or off, nothing while there is no account.
    void toggleRun();
    // Off while a pass works on the accounts: the controls that would move or re-query them.
    void setEditingEnabled(bool enabled);
    bool isBusy() const { return m_busy; }

    void minimiseToTray();
    void restoreFromTray();
    // "退出程序" and the tray's "退出": close without asking.
    void quitProgram();
    // The end of the program however it comes (closing, the end of the session, a stop signal):
    // the passes are stopped and joined, "程序关闭..." is logged and the run log saved. Only once.
    void finishClose();

signals:
    // After the account list and the execution log were first loaded.
    void startupFinished();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void buildUi(std::optional<bool> trayAvailable);
    void connectRunControl();
    void startUp();
    void onFirstShow();
    void applyAutoRunAtStartup();
    void showAutoRunState();
    void finishStartup();
    void growToSettingsForm();
    bool confirmClose();
    void onPageChanged(int index);
    void onStartRequested();
    void onRunOnceRequested();
    // Says why when the data file did not open; true when it is open.
    bool dataFileOpen();
    void showNewerVersion();

    std::unique_ptr<HomeSession> m_session;
    const store::Clock* m_clock = nullptr;

    bool m_quit = false; // exit was chosen: close without asking
    bool m_busy = false; // a pass is running and the editing controls are off
    bool m_shown = false;
    bool m_closed = false;
    // Start-up did not write the autostart entry only because the home had no account yet.
    bool m_autoRunWaitsForAccount = false;

    QTabWidget* m_pages = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    ExecLogPage* m_execLogPage = nullptr;
    ActivityPage* m_activityPage = nullptr;
    RunLogView* m_runLog = nullptr;
    QWidget* m_aboutPage = nullptr;
    QWidget* m_helpPage = nullptr;
    QWidget* m_upgradePage = nullptr;
    QTextBrowser* m_aboutBrowser = nullptr;
    QTextBrowser* m_helpBrowser = nullptr;
    QTextBrowser* m_upgradeBrowser = nullptr;
    QLabel* m_upgradeStatus = nullptr;
    QLabel* m_autoRunText = nullptr; // on the about page: whether this home starts with the session
    QLabel* m_statusText = nullptr;
    QLabel* m_progressText = nullptr;
    TrayNotifier* m_notifier = nullptr;
    UpdateCheck* m_update = nullptr;
    AccountGlance* m_accountGlance = nullptr;
    AccountActions* m_accountActions = nullptr;
    // Last, so that it goes first: its workers are stopped and joined while the window is whole.
    std::unique_ptr<RunControl> m_runControl;
};

} // namespace vendrel::app
