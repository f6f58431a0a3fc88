#include "TrayNotifier.h"

#include "Convert.h"
#include "Icons.h"

#include <QAction>
#include <QEvent>
#include <QFile>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSizeGrip>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTimer>

#include <algorithm>

namespace vendrel::app {

namespace {

// The limits of the system's balloon, in GBK bytes without the terminating zero.
constexpr std::size_t kTitleBytes = 63;
constexpr std::size_t kTextBytes = 255;
constexpr int kDisplayMs = 10000;

// The notice's lines on one line, as the panel shows them.
QString oneLine(const QString& text) {
    QStringList lines = text.split(QRegularExpression(QStringLiteral("[\\r\\n]+")), Qt::SkipEmptyParts);
    for (QString& line : lines)
        line = line.trimmed();
    return lines.join(QStringLiteral("  "));
}

} // namespace

TrayNotifier::TrayNotifier(QStatusBar* statusBar, std::optional<bool> trayAvailable, QObject* parent)
    : QObject(parent) {
    setObjectName(QStringLiteral("trayNotifier"));
    m_trayAvailable = trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());

    // Where the desktop has no tray, a notice shows over the status bar, as a balloon would near
    // the tray: on the bar's one line, so that it covers no control and the pages keep their height
    // (wrapped, a long notice would make the bar as tall as its text). What does not fit is elided; the whole
    // notice is the panel's tooltip.
    m_statusBar = statusBar;
    m_panel = new QFrame(statusBar);
    m_panel->setObjectName(QStringLiteral("tipPanel"));
    m_panel->setFrameShape(QFrame::StyledPanel);
    m_panel->setStyleSheet(QStringLiteral("#tipPanel { background: #FFFFE1; border: 1px solid #A0A0A0; }"));
    m_panelTitle = new QLabel(m_panel);
    m_panelTitle->setObjectName(QStringLiteral("tipTitle"));
    QFont bold = m_panelTitle->font();
    bold.setBold(true);
    m_panelTitle->setFont(bold);
    m_panelTitle->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    m_panelText = new QLabel(m_panel);
    m_panelText->setObjectName(QStringLiteral("tipText"));
    m_panelText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_panelText->installEventFilter(this); // elided anew whenever its width changes
    auto* layout = new QHBoxLayout(m_panel);
    layout->setContentsMargins(4, 0, 4, 0);
    layout->setSpacing(6);
    layout->addWidget(m_panelTitle);
    layout->addWidget(m_panelText, 1);
    m_panel->setCursor(Qt::PointingHandCursor);
    m_panel->installEventFilter(this);   // a click takes the notice down, as it does a balloon
    statusBar->installEventFilter(this); // the panel keeps the bar's size
    m_panel->hide();

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("tipTimer"));
    connect(m_timer, &QTimer::timeout, this, &TrayNotifier::hideNotice);

    m_menu = new QMenu(statusBar->window());
    m_menu->setObjectName(QStringLiteral("trayMenu"));
    QAction* open = m_menu->addAction(tr("打开"));
    open->setObjectName(QStringLiteral("openAction"));
    QAction* minimise = m_menu->addAction(tr("最小化到托盘"));
    minimise->setObjectName(QStringLiteral("minimiseAction"));
    QAction* lastNotice = m_menu->addAction(tr("显示上次提示"));
    lastNotice->setObjectName(QStringLiteral("lastNoticeAction"));
    QAction* runSeparator = m_menu->addSeparator();
    runSeparator->setObjectName(QStringLiteral("trayRunSeparator"));
    m_startAction = m_menu->addAction(tr("开始运行"));
    m_startAction->setObjectName(QStringLiteral("startAction"));
    m_runOnceAction = m_menu->addAction(tr("执行一次"));
    m_runOnceAction->setObjectName(QStringLiteral("runOnceAction"));
    QAction* separator = m_menu->addSeparator();
    separator->setObjectName(QStringLiteral("trayMenuSeparator"));
    QAction* quit = m_menu->addAction(tr("退出"));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(open, &QAction::triggered, this, &TrayNotifier::openRequested);
    connect(minimise, &QAction::triggered, this, &TrayNotifier::minimiseRequested);
    connect(lastNotice, &QAction::triggered, this, &TrayNotifier::showLastNotice);
    connect(m_startAction, &QAction::triggered, this, &TrayNotifier::startRequested);
    connect(m_runOnceAction, &QAction::triggered, this, &TrayNotifier::runOnceRequested);
    connect(quit, &QAction::triggered, this, &TrayNotifier::quitRequested);

    m_icon = new QSystemTrayIcon(appIcon(), this);
    m_icon->setObjectName(QStringLiteral("trayIcon"));
    m_icon->setContextMenu(m_menu);
    connect(m_icon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        // A double click comes after the single click of its first press: it ends with the window shown.
        if (reason == QSystemTrayIcon::Trigger)
            emit toggleRequested();
        else if (reason == QSystemTrayIcon::DoubleClick)
            emit openRequested();
    });
}

void TrayNotifier::keepLastNoticeIn(const QString& file) {
    m_lastNoticeFile = file;
    QFile in(file);
    if (!in.exists())
        return;
    if (!in.open(QIODevice::ReadOnly)) {
        emit keepFailed(tr("无法读取上次提示（%1）：%2").arg(file, in.errorString()));
        return;
    }
    const QString kept = QString::fromUtf8(in.readAll());
    const qsizetype lineEnd = kept.indexOf(QLatin1Char('\n'));
    if (lineEnd < 0)
        return;
    m_lastTitle = kept.left(lineEnd);
    m_lastText = kept.mid(lineEnd + 1);
}

void TrayNotifier::showIcon(const QString& caption) {
    m_caption = caption;
    m_icon->setToolTip(caption);
    if (m_trayAvailable && QSystemTrayIcon::isSystemTrayAvailable())
        m_icon->show();
}

void TrayNotifier::hideIcon() {
    m_timer->stop();
    m_icon->hide();
}

void TrayNotifier::setProgress(const QString& progress) {
    m_icon->setToolTip(progress.isEmpty() ? m_caption : m_caption + QLatin1Char('\n') + progress);
}

void TrayNotifier::setStartText(const QString& text) {
    m_startAction->setText(text);
}

void TrayNotifier::setRunOnceEnabled(bool enabled) {
    m_runOnceAction->setEnabled(enabled);
}

void TrayNotifier::showNotice(const QString& title, const QString& text, int hideMs) {
    const bool news = title != m_lastTitle || text != m_lastText;
    m_lastTitle = title;
    m_lastText = text;
    if (news && !m_lastNoticeFile.isEmpty()) {
        QSaveFile out(m_lastNoticeFile);
        if (!out.open(QIODevice::WriteOnly) || out.write((title + QLatin1Char('\n') + text).toUtf8()) < 0 ||
            !out.commit())
            emit keepFailed(tr("无法保存上次提示（%1）：%2").arg(m_lastNoticeFile, out.errorString()));
    }
    takeDown();
    if (m_trayAvailable) {
        m_shownTitle = limitGbkBytes(title, kTitleBytes);
        m_shownText = limitGbkBytes(text, kTextBytes);
        // Qt cannot take a tray message down, so the system is given the shorter of its own
        // display time and the caller's hide time.
        m_icon->showMessage(m_shownTitle, m_shownText, QSystemTrayIcon::Information,
                            std::min(hideMs, kDisplayMs));
    } else {
        m_shownTitle = title;
        m_shownText = text;
        m_panelTitle->setText(m_shownTitle);
        m_panelLine = oneLine(m_shownText);
        m_panel->setToolTip(m_shownTitle + QLatin1Char('\n') + m_shownText);
        placePanel();
        m_panel->show();
        m_panel->raise();
        elidePanelText();
        hideMs = std::max(hideMs, PanelLeastMs);
    }
    m_showing = true;
    m_timer->setInterval(hideMs);
    m_timer->start();
}

void TrayNotifier::showLastNotice() {
    if (m_lastTitle.trimmed().isEmpty() || m_lastText.trimmed().isEmpty()) {
        m_lastTitle = tr("未有记录");
        m_lastText = tr("未有记录哦");
    }
    showNotice(m_lastTitle, m_lastText, LastNoticeMs);
}

void TrayNotifier::hideNotice() {
    m_timer->stop();
    takeDown();
}

void TrayNotifier::takeDown() {
    m_panel->hide();
    m_showing = false;
}

void TrayNotifier::placePanel() {
    QRect area = m_statusBar->rect();
    // The size grip at the right end stays in reach.
    const auto* grip = m_statusBar->findChild<QSizeGrip*>();
    if (grip && grip->isVisible())
        area.setRight(grip->geometry().left() - 1);
    m_panel->setGeometry(area);
}

void TrayNotifier::elidePanelText() {
    m_panelText->setText(
        m_panelText->fontMetrics().elidedText(m_panelLine, Qt::ElideRight, m_panelText->width()));
}

bool TrayNotifier::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_panel && event->type() == QEvent::MouseButtonPress) {
        hideNotice();
        return true;
    }
    if (event->type() == QEvent::Resize) {
        if (watched == m_statusBar && m_panel->isVisible())
            placePanel();
        else if (watched == m_panelText)
            elidePanelText();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace vendrel::app
