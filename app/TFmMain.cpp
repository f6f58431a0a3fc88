/*
 * The main window builds six tabs, a status bar, a tray icon with its menu, and a notice panel for
 * desktops without a tray. FormCreate then reads the settings file, opens the data file, prepares
 * start-with-the-system and restores the saved run log. The first show centres the window and may
 * start an update check; on the next event-loop turn the accounts are listed and a run may begin.
 * Closing asks first, and FormClose saves the run log once, whether it is reached by the close or
 * by the application quitting. Notices go to a tray balloon or to the panel, and are taken down by
 * a timer or a click.
 */
#include "TFmMain.h"

#include "AutoRun.h"
#include "Convert.h"
#include "ExecLogPage.h"
#include "Icons.h"
#include "MessageBox.h"
#include "RunControl.h"
#include "RunLogFile.h"
#include "SettingsPage.h"
#include "UpdateCheck.h"

#include "store/DataFile.h"
#include "store/Database.h"
#include "store/Settings.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QFile>
#include <QFrame>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

// The pages live in a static library, whose resources are linked only when something names them.
static void initResources() {
    // Q_INIT_RESOURCE cannot be used inside a namespace, which is why this function stands at
    // global scope.
    Q_INIT_RESOURCE(vendrel);
}

namespace vendrel::app {

namespace {

// The limits of the system's balloon, in GBK bytes without the terminating zero.
constexpr std::size_t kTipTitleBytes = 63;
// kTipDisplayMs caps the time handed to the tray; kLastTipMs is how long a replayed notice stays.
constexpr std::size_t kTipTextBytes = 255;
constexpr int kTipDisplayMs = 10000;
constexpr int kLastTipMs = 5000;

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

QTextBrowser* localBrowser(const char* name, QWidget* parent) {
    auto* browser = new QTextBrowser(parent);
    browser->setObjectName(QString::fromLatin1(name));
    // Clicking a link neither follows it inside the browser nor hands it to the desktop's browser.
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    return browser;
}

// Only a page given a status label gets a status bar below its browser.
QWidget* browserPage(const char* name, QTextBrowser* browser, QLabel* status = nullptr) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(browser, 1);
    if (status) {
        auto* bar = new QStatusBar(page);
        bar->setObjectName(QStringLiteral("stat2Bar"));
        bar->setSizeGripEnabled(false);
        bar->addWidget(status, 1);
        layout->addWidget(bar);
    }
    return page;
}

// Each local page is loaded again whenever its page is selected, as the pages of a browser are.
void navigate(QTextBrowser* browser, const char* resource) {
    const QUrl url(QString::fromLatin1(resource));
    // reload() reads the page already shown again; setSource() loads a different one.
    if (browser->source() == url)
        browser->reload();
    else
        browser->setSource(url);
}

} // namespace

TFmMain::TFmMain(Options options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : &store::SystemClock::instance()) {
    initResources();
    // buildUi makes every widget FormCreate fills, and RunControl is created only once both are
    // done.
    buildUi();
    FormCreate();
    m_runControl = std::make_unique<RunControl>(*this);
}

TFmMain::~TFmMain() = default;

void TFmMain::buildUi() {
    setObjectName(QStringLiteral("FmMain"));
    // No maximise button; with setFixedSize below, the window cannot be resized.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(appIcon());
    QFont windowFont = font();
    windowFont.setPointSize(9);
    // Chinese captions need a CJK face; the desktop's default face comes first for Latin text.
    windowFont.setFamilies({windowFont.family(), QStringLiteral("WenQuanYi Micro Hei"),
                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                            QStringLiteral("SimSun")});
    setFont(windowFont);

    m_pc = new QTabWidget(this);
    m_pc->setObjectName(QStringLiteral("pc"));

    m_settingsPage = new SettingsPage(*m_clock);
    m_execLogPage = new ExecLogPage;

    auto* tsRunLog = new QWidget;
    tsRunLog->setObjectName(QStringLiteral("tsRunLog"));
    m_mmoRunLog = new QPlainTextEdit(tsRunLog);
    m_mmoRunLog->setObjectName(QStringLiteral("mmoRunLog"));
    m_mmoRunLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_mmoRunLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_mmoRunLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* runLogLayout = new QVBoxLayout(tsRunLog);
    runLogLayout->setContentsMargins(0, 0, 0, 0);
    runLogLayout->addWidget(m_mmoRunLog);

    // Made without a parent: browserPage puts each into a page's layout, and addTab then places
    // the page in the tab widget.
    m_wbAbout = localBrowser("wbAbout", nullptr);
    m_wbHelp = localBrowser("wbHelp", nullptr);
    m_wb = localBrowser("wb", nullptr);
    m_stat2 = new QLabel;
    m_stat2->setObjectName(QStringLiteral("stat2"));

    m_pc->addTab(m_settingsPage, QStringLiteral("用户设置"));
    m_pc->addTab(m_execLogPage, QStringLiteral("执行记录"));
    m_pc->addTab(tsRunLog, QStringLiteral("运行日志"));
    m_pc->addTab(browserPage("tsAbout", m_wbAbout), QStringLiteral("关于作者"));
    m_pc->addTab(browserPage("tsHelp", m_wbHelp), QStringLiteral("使用说明"));
    m_pc->addTab(browserPage("tsUpgrade", m_wb, m_stat2), QStringLiteral("软件升级"));

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_pc, 1);
    setCentralWidget(central);

    // Where the desktop has no tray, notices float over the bottom right corner of the pages, as a
    // balloon would, without taking room from the page below.
    m_pnlTip = new QFrame(central);
    m_pnlTip->setObjectName(QStringLiteral("pnlTip"));
    m_pnlTip->setFrameShape(QFrame::StyledPanel);
    m_pnlTip->setStyleSheet(QStringLiteral("#pnlTip { background: #FFFFE1; border: 1px solid #A0A0A0; }"));
    m_pnlTip->setFrameShadow(QFrame::Raised);
    m_tipTitle = new QLabel(m_pnlTip);
    m_tipTitle->setObjectName(QStringLiteral("tipTitle"));
    QFont bold = m_tipTitle->font();
    bold.setBold(true);
    m_tipTitle->setFont(bold);
    m_tipText = new QLabel(m_pnlTip);
    m_tipText->setObjectName(QStringLiteral("tipText"));
    m_tipText->setWordWrap(true);
    auto* tipLayout = new QVBoxLayout(m_pnlTip);
    tipLayout->setContentsMargins(6, 3, 6, 3);
    tipLayout->setSpacing(1);
    tipLayout->addWidget(m_tipTitle);
    tipLayout->addWidget(m_tipText);
    m_pnlTip->setMaximumWidth(320);
    m_pnlTip->setCursor(Qt::PointingHandCursor);
    m_pnlTip->installEventFilter(this); // a click takes the notice down, as it does a balloon
    m_pnlTip->hide();

    auto* stat = new QStatusBar(this);
    stat->setObjectName(QStringLiteral("stat"));
    stat->setSizeGripEnabled(false);
    m_stat = new QLabel(stat);
    m_stat->setObjectName(QStringLiteral("statText"));
    stat->addWidget(m_stat, 1);
    setStatusBar(stat);

    m_tmrBalloon = new QTimer(this);
    m_tmrBalloon->setObjectName(QStringLiteral("tmrBalloon"));
    // Repeating, but tmrBalloonTimer stops it at the first timeout, so each notice is taken down
    // once.
    m_tmrBalloon->setSingleShot(false);
    connect(m_tmrBalloon, &QTimer::timeout, this, &TFmMain::tmrBalloonTimer);

    m_pm = new QMenu(this);
    m_pm->setObjectName(QStringLiteral("pm"));
    QAction* mniN3 = m_pm->addAction(QStringLiteral("打开"));
    mniN3->setObjectName(QStringLiteral("mniN3"));
    QAction* mniN2 = m_pm->addAction(QStringLiteral("最小化到托盘"));
    mniN2->setObjectName(QStringLiteral("mniN2"));
    QAction* mniN5 = m_pm->addAction(QStringLiteral("显示上次提示"));
    mniN5->setObjectName(QStringLiteral("mniN5"));
    QAction* mniN4 = m_pm->addSeparator();
    mniN4->setObjectName(QStringLiteral("mniN4"));
    QAction* mniN1 = m_pm->addAction(QStringLiteral("退出"));
    mniN1->setObjectName(QStringLiteral("mniN1"));
    connect(mniN3, &QAction::triggered, this, &TFmMain::restoreFromTray);
    connect(mniN2, &QAction::triggered, this, &TFmMain::minimiseToTray);
    connect(mniN5, &QAction::triggered, this, &TFmMain::mniN5Click);
    connect(mniN1, &QAction::triggered, this, &TFmMain::quitProgram);

    m_tic = new QSystemTrayIcon(appIcon(), this);
    m_tic->setObjectName(QStringLiteral("tic"));
    m_tic->setContextMenu(m_pm);
    connect(m_tic, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });

    connect(m_pc, &QTabWidget::currentChanged, this, &TFmMain::pcChange);
    // The end of the desktop session (or a stop signal) quits without closing the window: the run
    // log is still saved.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &TFmMain::FormClose);
    // The run-log memo on its own page is enabled and disabled together with the settings
    // controls.
    connect(m_settingsPage, &SettingsPage::settingControlsEnabled, m_mmoRunLog, &QWidget::setEnabled);
    connect(m_settingsPage, &SettingsPage::quitClicked, this, &TFmMain::quitProgram);

    resize(526, 587);
    setFixedSize(size());
}

void TFmMain::FormCreate() {
    // A later close asks the question unless quitProgram or a Yes has set this.
    m_quit = false;
    m_appPath = m_options.home;
    m_settingsPage->ClearSettingControls();
    m_mmoRunLog->clear();
    InitPaths();

    // The data file's password comes from the settings file, so InitPaths has to create m_settings
    // before this.
    store::OpenedDataFile opened =
        store::openDataFile(m_appPath, m_settings->text(store::Setting::DatabasePassword));
    m_dataFile = opened.file;
    m_db = std::move(opened.db);
    // The program goes on without a data file; the error is shown once here and passed to both
    // pages for their writes.
    if (!m_db) {
        m_openError = toQ(opened.error);
        MessageBox::plain(this, m_openError);
    }
    store::upgradeSchema(m_db.get());
    m_settingsPage->setDatabase(m_db.get(), m_openError);
    m_execLogPage->setDatabase(m_db.get(), m_openError);

    InitWindow();
    AddRunLog(QStringLiteral("程序启动..."));
}

void TFmMain::InitPaths() {
    m_settings = std::make_unique<store::Settings>(m_appPath / store::Settings::FileName);
    m_logPath = m_appPath / "Log";
    std::error_code ec;
    // A failure to create the directory is ignored here.
    std::filesystem::create_directories(m_logPath, ec); // a failure shows later, when a capture is written
    const QString program =
        m_options.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.programFile;
    const QString autostart =
        m_options.autostartDir.isEmpty() ? AutoRun::defaultAutostartDir() : m_options.autostartDir;
    m_autoRun = std::make_unique<AutoRun>(program, autostart, *m_settings);
    m_settingsPage->setAutoRun(m_autoRun.get());
}

void TFmMain::InitWindow() {
    m_pc->setCurrentIndex(0);
    setWindowTitle(QString::fromUtf8(Caption));
    QStringList lines;
    // The run log of the last session is restored, one entry per line.
    if (RunLogFile::load(pathText(m_appPath / RunLogFile::FileName), lines))
        m_mmoRunLog->setPlainText(lines.join(QLatin1Char('\n')));
    QGuiApplication::setApplicationDisplayName(QString::fromUtf8(Caption));
    m_tic->setToolTip(QString::fromUtf8(Caption));
    // The option may turn the tray off on a desktop that has one; the icon is shown only where the
    // system reports a tray too.
    m_trayAvailable = m_options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (m_trayAvailable && QSystemTrayIcon::isSystemTrayAvailable())
        m_tic->show();
}

void TFmMain::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    // Centring and start-up happen on the first show only, not each time the window is restored.
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* screen = this->screen())
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    FormShow();
    // With a zero delay afterFirstShow runs from the event loop, after this show event has
    // finished.
    QTimer::singleShot(0, this, &TFmMain::afterFirstShow);
}

void TFmMain::FormShow() {
    m_settingsPage->EnableSettingControls(false);
    InitAutoRun();
    const QString url = toQ(m_settings->text(store::Setting::UpdateUrl)).trimmed();
    // The update check starts only when the settings give a URL.
    if (!url.isEmpty()) {
        m_update = new UpdateCheck(QUrl(url), this);
        connect(m_update, &UpdateCheck::newerVersion, this, &TFmMain::showNewerVersion);
        m_update->start();
    }
}

void TFmMain::InitAutoRun() {
    QCheckBox* box = m_settingsPage->autoRunBox();
    box->setChecked(m_autoRun->IsAutoRun());
    // The settings say start with the system but the entry is missing, so it is made again; the
    // box then shows whether that worked.
    if (!box->isChecked() && m_settings->integer(store::Setting::AutoRun) != 0) {
        m_autoRun->SetAutoRun(true);
        box->setChecked(m_autoRun->IsAutoRun());
    }
}

void TFmMain::afterFirstShow() {
    LoadUserList();
    ShowExcLog(ExecLogPage::ExecutedView);
    // A run starts by itself only when accounts exist and start-with-the-system is ticked.
    if (hasAccounts() && m_settingsPage->autoRunBox()->isChecked())
        ToggleRun();
    emit startupFinished();
}

void TFmMain::showNewerVersion() {
    m_pc->setCurrentWidget(m_wb->parentWidget());
    m_stat2->setText(QStringLiteral("软件已有新版,请升级."));
}

void TFmMain::pcChange(int index) {
    QWidget* page = m_pc->widget(index);
    if (page == m_execLogPage) {
        // While a pass runs, the execution log is not reloaded on selection.
        if (!m_busy)
            ShowExcLog(ExecLogPage::ExecutedView);
    } else if (page == m_wbHelp->parentWidget()) {
        navigate(m_wbHelp, "qrc:/pages/help.html");
    } else if (page == m_wbAbout->parentWidget()) {
        navigate(m_wbAbout, "qrc:/pages/about.html");
    } else if (page == m_wb->parentWidget()) {
        navigate(m_wb, "qrc:/pages/upgrade.html");
    }
}

bool TFmMain::FormCloseQuery() {
    // Set by quitProgram or by an earlier Yes, so the question is not asked twice.
    if (m_quit)
        return true;
    // Yes quits, No minimises and keeps the program running, and Cancel leaves everything as it
    // was.
    const auto answer = MessageBox::question(
        this, QStringLiteral("您确定您要退出本软件吗？\n按[是]退出本软件，按[否]最小化软件"),
        QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        m_quit = true;
        return true;
    }
    if (answer == QMessageBox::No)
        minimiseToTray();
    return false;
}

void TFmMain::closeEvent(QCloseEvent* event) {
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}

void TFmMain::FormClose() {
    // Both closeEvent and the application's aboutToQuit reach this, so the closing log line and
    // the save happen only once.
    if (m_closed)
        return;
    m_closed = true;
    emit aboutToClose();
    m_tmrBalloon->stop();
    AddRunLog(QStringLiteral("程序关闭..."));
    // A run log that cannot be written is lost quietly: there is nobody left to tell.
    RunLogFile::save(pathText(m_appPath / RunLogFile::FileName), runLogLines());
    m_tic->hide();
    emit closed();
}

void TFmMain::quitProgram() {
    m_quit = true;
    // m_quit makes the close skip the question.
    close();
}

void TFmMain::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised with the title bar, the window leaves the taskbar and lives in the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayAvailable)
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

void TFmMain::minimiseToTray() {
    // Without a tray a hidden window could not be brought back: it is only minimised.
    if (m_trayAvailable)
        hide();
    else
        showMinimized();
}

void TFmMain::restoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

int TFmMain::runLogLineCount() const {
    // An empty document still holds one block, so emptiness is checked to report 0.
    return m_mmoRunLog->document()->isEmpty() ? 0 : m_mmoRunLog->document()->blockCount();
}

QStringList TFmMain::runLogLines() const {
    if (m_mmoRunLog->document()->isEmpty())
        return {};
    return m_mmoRunLog->toPlainText().split(QLatin1Char('\n'));
}

void TFmMain::AddRunLog(const QString& text) {
    // Once more than RunLogLimit lines are shown, the whole memo is cleared before the new line is
    // added.
    if (runLogLineCount() > RunLogLimit)
        m_mmoRunLog->clear();
    QString line =
        QDateTime::currentDateTime().toString(QStringLiteral("MM-dd hh:mm:ss")) + QStringLiteral("  ") + text;
    // CRLF becomes LF, so a text that carries CRLF leaves no carriage returns in the memo.
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_mmoRunLog->appendPlainText(line);
}

void TFmMain::setStatusText(const QString& text) {
    m_stat->setText(text);
}

QString TFmMain::statusText() const {
    return m_stat->text();
}

void TFmMain::ShowTip(const QString& title, const QString& text, int hideMs) {
    // The full texts are kept for "显示上次提示"; only the shown copies are cut.
    m_lastTipTitle = title;
    m_lastTipText = text;
    // Any notice still up is taken down before the new one, and its timer is replaced below.
    takeDownTip();
    // Cut to the balloon's GBK byte limits, for the panel as well as the tray.
    m_shownTipTitle = limitGbkBytes(title, kTipTitleBytes);
    m_shownTipText = limitGbkBytes(text, kTipTextBytes);
    if (m_trayAvailable) {
        // Qt cannot take a tray message down, so the system is given the shorter of its own
        // display time and the caller's hide time.
        m_tic->showMessage(m_shownTipTitle, m_shownTipText, QSystemTrayIcon::Information,
                           std::min(hideMs, kTipDisplayMs));
    } else {
        m_tipTitle->setText(m_shownTipTitle);
        m_tipText->setText(m_shownTipText);
        m_pnlTip->adjustSize();
        const QWidget* area = m_pnlTip->parentWidget();
        // Placed 8 pixels in from the bottom right corner of the central widget.
        m_pnlTip->move(area->width() - m_pnlTip->width() - 8, area->height() - m_pnlTip->height() - 8);
        m_pnlTip->raise();
        m_pnlTip->show();
    }
    m_tipShowing = true;
    // For the tray this only clears m_tipShowing and hides the panel; the balloon itself ends by
    // the time given to the system.
    m_tmrBalloon->setInterval(hideMs);
    m_tmrBalloon->start();
}

bool TFmMain::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_pnlTip && event->type() == QEvent::MouseButtonPress) {
        // A click acts as the timer running out; returning true keeps the press from going
        // further.
        tmrBalloonTimer();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TFmMain::takeDownTip() {
    m_pnlTip->hide();
    m_tipShowing = false;
}

void TFmMain::tmrBalloonTimer() {
    m_tmrBalloon->stop();
    takeDownTip();
}

void TFmMain::mniN5Click() {
    // If either the title or the text is blank, both are replaced by the "未有记录" notice.
    if (m_lastTipTitle.trimmed().isEmpty() || m_lastTipText.trimmed().isEmpty()) {
        m_lastTipTitle = QStringLiteral("未有记录");
        m_lastTipText = QStringLiteral("未有记录哦");
    }
    ShowTip(m_lastTipTitle, m_lastTipText, kLastTipMs);
}

void TFmMain::ShowInfo(const QString& text) {
    MessageBox::information(this, text);
}

void TFmMain::ToggleRun() {
    m_runControl->ToggleRun();
}

void TFmMain::EnableEditing(bool enabled) {
    m_settingsPage->addButton()->setEnabled(enabled);
    m_settingsPage->deleteButton()->setEnabled(enabled);
    m_settingsPage->saveButton()->setEnabled(enabled);
    m_settingsPage->checkButton()->setEnabled(enabled);
    m_settingsPage->accountList()->setEnabled(enabled);
    m_execLogPage->buttonPanel()->setEnabled(enabled);
    m_execLogPage->grid()->setEnabled(enabled);
    // m_busy is true while editing is off; pcChange reads it to skip reloading the execution log.
    m_busy = !enabled;
}

bool TFmMain::hasAccounts() const {
    return m_settingsPage->hasAccounts();
}

void TFmMain::LoadUserList() {
    m_settingsPage->LoadUserList();
}

void TFmMain::ShowExcLog(int mode) {
    m_execLogPage->ShowExcLog(mode);
}

void TFmMain::appendExcLogRow(const store::ExecLogEntry& entry) {
    m_execLogPage->appendExcLogRow(entry);
}

bool TFmMain::IsAutoRun() const {
    return m_autoRun->IsAutoRun();
}

void TFmMain::SetAutoRun(bool on) {
    m_autoRun->SetAutoRun(on);
}

} // namespace vendrel::app
