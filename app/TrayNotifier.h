#pragma once

#include <QObject>
#include <QString>

#include <optional>

class QAction;
class QFrame;
class QLabel;
class QMenu;
class QStatusBar;
class QSystemTrayIcon;
class QTimer;

namespace vendrel::app {

// The tray icon, its menu and the notices. Where the desktop has no tray, a notice shows in a panel
// over the window's status bar instead. What the menu asks for is signalled; the window decides.
class TrayNotifier : public QObject {
    Q_OBJECT
public:
    static constexpr int PassNoticeMs = 4000;
    static constexpr int LastNoticeMs = 5000;
    // Without a tray a notice stays at least this long: it shows in the window, where the eye may
    // not be.
    static constexpr int PanelLeastMs = 8000;

    // statusBar: where the panel goes without a tray. trayAvailable unset: ask the desktop.
    TrayNotifier(QStatusBar* statusBar, std::optional<bool> trayAvailable, QObject* parent = nullptr);

    // The file in the home folder that keeps the last notice across starts.
    static constexpr const char* LastNoticeFileName = "LastNotice.txt";

    bool trayAvailable() const { return m_trayAvailable; }
    // Reads the last notice a former start kept in the file, and keeps every later one there, so
    // that "显示上次提示" outlives a restart. UTF-8: the title on the first line, the text after it.
    void keepLastNoticeIn(const QString& file);
    // Shows the icon, with caption as its tooltip, when there is a tray.
    void showIcon(const QString& caption);
    void hideIcon();
    // The caption and, on a second line when not empty, where things stand.
    void setProgress(const QString& progress);

    // Shows a notice and keeps it as the last one; a notice still showing is replaced. It goes after
    // hideMs. In the tray, title and text are cut to what the system's balloon holds; without one,
    // the panel shows the text's lines on one line, elided where the bar ends, with the whole
    // notice in its tooltip, for at least PanelLeastMs.
    void showNotice(const QString& title, const QString& text, int hideMs = PassNoticeMs);
    // "显示上次提示": the last notice again, or "未有记录" when there was none.
    void showLastNotice();
    void hideNotice();

    bool noticeShowing() const { return m_showing; }
    QString shownTitle() const { return m_shownTitle; }
    QString shownText() const { return m_shownText; }
    QString lastTitle() const { return m_lastTitle; }
    QString lastText() const { return m_lastText; }

    QSystemTrayIcon* icon() const { return m_icon; }
    QMenu* menu() const { return m_menu; }
    // "开始运行" whenever running is off, "停止运行" while it is on.
    void setStartText(const QString& text);
    void setRunOnceEnabled(bool enabled);

signals:
    void openRequested();
    // A single click on the icon: the window is shown when hidden, hidden when shown.
    void toggleRequested();
    void minimiseRequested();
    void startRequested();
    void runOnceRequested();
    void quitRequested();
    // The last notice could not be kept in its file: why, for the run log.
    void keepFailed(const QString& reason);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void takeDown();
    // Over the status bar, short of its size grip.
    void placePanel();
    void elidePanelText();

    bool m_trayAvailable = false;
    QString m_caption;
    QString m_lastNoticeFile;
    QString m_lastTitle, m_lastText;
    QString m_shownTitle, m_shownText; // as cut for the notice
    bool m_showing = false;

    QSystemTrayIcon* m_icon = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_startAction = nullptr;
    QAction* m_runOnceAction = nullptr;
    QStatusBar* m_statusBar = nullptr;
    QFrame* m_panel = nullptr;
    QLabel* m_panelTitle = nullptr;
    QLabel* m_panelText = nullptr;
    QString m_panelLine; // the text on one line, before eliding
    QTimer* m_timer = nullptr;
};

} // namespace vendrel::app
