#pragma once

#include "store/ExecLog.h"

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
class QStatusBar;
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

class AutoRun;
class ExecLogPage;
class RunControl;
class SettingsPage;
class UpdateCheck;

// The main window: created once, it owns the window's data-file connection, the configuration, the
// pages, the tray icon with its menu, the status bar and the run log, and lives until the program
// ends.
class TFmMain : public QMainWindow {
    Q_OBJECT
public:
    static constexpr const char* Caption = "Vendrel v2.96";
    static constexpr int RunLogLimit = 5000;

    struct Options {
        std::filesystem::path home;          // AppPath: everything the program keeps lives here
        QString programFile;                 // the file start-with-the-system names; empty: this program
        QString autostartDir;                // empty: AutoRun::defaultAutostartDir()
        std::optional<bool> trayAvailable;   // unset: ask the desktop
        const store::Clock* clock = nullptr; // null: the system clock
    };

    explicit TFmMain(Options options, QWidget* parent = nullptr);
    ~TFmMain() override;

    const std::filesystem::path& appPath() const { return m_appPath; }
    const std::filesystem::path& logPath() const { return m_logPath; }
    store::Settings& settings() const { return *m_settings; }
    const std::filesystem::path& dataFilePath() const { return m_dataFile; }
    // The window's own connection; null when the data file did not open.
    store::Database* database() const { return m_db.get(); }
    const store::Clock& clock() const { return *m_clock; }

    void AddRunLog(const QString& text);
    QStringList runLogLines() const;
    void setStatusText(const QString& text);
    QString statusText() const;
    void ShowTip(const QString& title, const QString& text, int hideMs);
    void ShowInfo(const QString& text);

    // Run control plugs in here.
    void ToggleRun();
    RunControl* runControl() const { return m_runControl.get(); }
    void EnableEditing(bool enabled);
    bool isBusy() const { return m_busy; }
    bool hasAccounts() const;

    void LoadUserList();
    void ShowExcLog(int mode);
    // UI thread only: a row the pass has written joins the end of the open execution-log list.
    void appendExcLogRow(const store::ExecLogEntry& entry);

    bool IsAutoRun() const;
    void SetAutoRun(bool on);

    bool trayAvailable() const { return m_trayAvailable; }
    void minimiseToTray();
    void restoreFromTray();
    // "退出程序" and the tray's "退出": close without asking.
    void quitProgram();

    bool tipShowing() const { return m_tipShowing; }
    QString shownTipTitle() const { return m_shownTipTitle; }
    QString shownTipText() const { return m_shownTipText; }
    QString lastTipTitle() const { return m_lastTipTitle; }
    QString lastTipText() const { return m_lastTipText; }

    SettingsPage* settingsPage() const { return m_settingsPage; }
    ExecLogPage* execLogPage() const { return m_execLogPage; }
    QTabWidget* pages() const { return m_pc; }
    QSystemTrayIcon* trayIcon() const { return m_tic; }
    QMenu* trayMenu() const { return m_pm; }

signals:
    // After the account list and the execution log were first loaded.
    void startupFinished();
    // The window is closing for good: emitted before "程序关闭..." is added and the run log saved.
    void aboutToClose();
    void closed();

protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void buildUi();
    void FormCreate();
    void FormShow();
    void afterFirstShow();
    bool FormCloseQuery();
    void FormClose();
    void InitPaths();
    void InitWindow();
    void InitAutoRun();
    void pcChange(int index);
    void tmrBalloonTimer();
    void takeDownTip();
    void mniN5Click();
    void showNewerVersion();
    int runLogLineCount() const;

    Options m_options;
    const store::Clock* m_clock = nullptr;
    std::filesystem::path m_appPath;
    std::filesystem::path m_logPath;
    std::filesystem::path m_dataFile;
    std::unique_ptr<store::Settings> m_settings;
    std::unique_ptr<AutoRun> m_autoRun;
    std::unique_ptr<store::Database> m_db;
    QString m_openError;

    bool m_quit = false; // FQuit
    bool m_busy = false; // FBusy
    bool m_shown = false;
    bool m_closed = false;
    bool m_trayAvailable = false;

    QString m_lastTipTitle, m_lastTipText;   // FLastTipTitle, FLastTipText
    QString m_shownTipTitle, m_shownTipText; // as cut for the notice
    bool m_tipShowing = false;

    QTabWidget* m_pc = nullptr;
    SettingsPage* m_settingsPage = nullptr;
    ExecLogPage* m_execLogPage = nullptr;
    QPlainTextEdit* m_mmoRunLog = nullptr;
    QTextBrowser* m_wbAbout = nullptr;
    QTextBrowser* m_wbHelp = nullptr;
    QTextBrowser* m_wb = nullptr;
    QLabel* m_stat2 = nullptr;
    QLabel* m_stat = nullptr;
    QFrame* m_pnlTip = nullptr;
    QLabel* m_tipTitle = nullptr;
    QLabel* m_tipText = nullptr;
    QTimer* m_tmrBalloon = nullptr;
    QSystemTrayIcon* m_tic = nullptr;
    QMenu* m_pm = nullptr;
    UpdateCheck* m_update = nullptr;
    // Last, so that it goes first: its workers are stopped and joined while the window is whole.
    std::unique_ptr<RunControl> m_runControl;
};

} // namespace vendrel::app
