#include "MainWindow.h"

#include "AutoRun.h"
#include "Convert.h"
#include "ExecLogPage.h"
#include "Icons.h"
#include "MessageBox.h"
#include "RunControl.h"
#include "RunLogFile.h"
#include "SettingsPage.h"
#include "UpdateCheck.h"

#include "automation/PassConfig.h"
#include "base/RunLogStamp.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/Settings.h"
#include "store/SystemClock.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QStatusBar>
#include <QStyle>
#include <QSystemTrayIcon>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>

// The pages live in a static library, whose resources are linked only when something names them.
static void initResources() {
    Q_INIT_RESOURCE(vendrel);
}

namespace vendrel::app {

namespace {

// The limits of the system's balloon, in GBK bytes without the terminating zero.
constexpr std::size_t kTipTitleBytes = 63;
constexpr std::size_t kTipTextBytes = 255;
constexpr int kTipDisplayMs = 10000;
constexpr int kLastTipMs = 5000;

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

// Links resolved where the folders exist, so that two spellings of one home count as one.
std::filesystem::path resolvedFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::path resolved = std::filesystem::weakly_canonical(folder, ec);
    if (ec)
        resolved = std::filesystem::absolute(folder, ec);
    return (ec ? folder : resolved).lexically_normal();
}

bool sameFolder(const std::filesystem::path& a, const std::filesystem::path& b) {
    return resolvedFolder(a) == resolvedFolder(b);
}

QTextBrowser* localBrowser(const char* name) {
    auto* browser = new QTextBrowser;
    browser->setObjectName(QString::fromLatin1(name));
    browser->setOpenLinks(false);
    browser->setOpenExternalLinks(false);
    return browser;
}

QWidget* browserPage(const char* name, QTextBrowser* browser, QLabel* status = nullptr) {
    auto* page = new QWidget;
    page->setObjectName(QString::fromLatin1(name));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(browser, 1);
    if (status) {
        auto* bar = new QStatusBar(page);
        bar->setObjectName(QStringLiteral("upgradeStatusBar"));
        bar->setSizeGripEnabled(false);
        bar->addWidget(status, 1);
        layout->addWidget(bar);
    }
    return page;
}

// Each local page is loaded again whenever its page is selected, as the pages of a browser are.
void navigate(QTextBrowser* browser, const char* resource) {
    const QUrl url(QString::fromLatin1(resource));
    if (browser->source() == url)
        browser->reload();
    else
        browser->setSource(url);
}

QString homeText(const std::filesystem::path& home, store::Home::Source source) {
    QString why;
    switch (source) {
    case store::Home::Source::Option:
        why = MainWindow::tr("由 --home 指定");
        break;
    case store::Home::Source::Portable:
        why = MainWindow::tr("便携方式：程序所在的文件夹");
        break;
    case store::Home::Source::PerUser:
        why = MainWindow::tr("本用户的数据文件夹");
        break;
    }
    return MainWindow::tr("数据文件夹：%1（%2）").arg(toQ(home.string()), why);
}

QString startCaption(RunControl::State state) {
    switch (state) {
    case RunControl::State::Running:
        return MainWindow::tr("停止运行");
    case RunControl::State::Stopped:
        return MainWindow::tr("继续运行");
    case RunControl::State::Idle:
        break;
    }
    return MainWindow::tr("开始运行");
}

} // namespace

MainWindow::MainWindow(Options options, QWidget* parent)
    : QMainWindow(parent), m_options(std::move(options)),
      m_clock(m_options.clock ? m_options.clock : &store::SystemClock::instance()) {
    initResources();
    buildUi();
    createWindow();

    automation::PassConfig config = automation::passConfigFor(m_appPath, *m_settings, *m_clock);
    config.dataFile = m_dataFile;
    config.logPath = m_logPath;
    m_runControl = std::make_unique<RunControl>(std::move(config));
    connectRunControl();
    // The end of the desktop session (or a stop signal) quits without closing the window: the run
    // log is still saved.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::finishClose);
}

MainWindow::~MainWindow() = default;

void MainWindow::buildUi() {
    setObjectName(QStringLiteral("mainWindow"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
                   Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    setWindowIcon(appIcon());
    QFont windowFont = font();
    windowFont.setPointSize(9);
    // Chinese captions need a CJK face; the desktop's default face comes first for Latin text.
    windowFont.setFamilies({windowFont.family(), QStringLiteral("WenQuanYi Micro Hei"),
                            QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Microsoft YaHei"),
                            QStringLiteral("SimSun")});
    setFont(windowFont);

    m_pages = new QTabWidget(this);
    m_pages->setObjectName(QStringLiteral("pages"));

    m_settingsPage = new SettingsPage(*m_clock);
    m_execLogPage = new ExecLogPage(*m_clock);

    auto* runLogPage = new QWidget;
    m_runLogPage = runLogPage;
    runLogPage->setObjectName(QStringLiteral("runLogPage"));
    m_runLog = new QPlainTextEdit(runLogPage);
    m_runLog->setObjectName(QStringLiteral("runLog"));
    m_runLog->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_runLog->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_runLog->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* runLogLayout = new QVBoxLayout(runLogPage);
    runLogLayout->setContentsMargins(0, 0, 0, 0);
    runLogLayout->addWidget(m_runLog);

    m_aboutBrowser = localBrowser("aboutBrowser");
    m_helpBrowser = localBrowser("helpBrowser");
    m_upgradeBrowser = localBrowser("upgradeBrowser");
    m_upgradeStatus = new QLabel;
    m_upgradeStatus->setObjectName(QStringLiteral("upgradeStatus"));
    m_aboutPage = browserPage("aboutPage", m_aboutBrowser);
    m_homeText = new QLabel(homeText(m_options.home, m_options.homeSource), m_aboutPage);
    m_homeText->setObjectName(QStringLiteral("homeText"));
    m_homeText->setWordWrap(true);
    m_homeText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_homeText->setContentsMargins(6, 4, 6, 4);
    m_aboutPage->layout()->addWidget(m_homeText);
    m_helpPage = browserPage("helpPage", m_helpBrowser);
    m_upgradePage = browserPage("upgradePage", m_upgradeBrowser, m_upgradeStatus);

    // On a small screen (900 pixels high at 150 %) the settings page scrolls rather than squeezing
    // its controls over one another.
    auto* settingsScroll = new QScrollArea;
    settingsScroll->setObjectName(QStringLiteral("settingsScroll"));
    settingsScroll->setWidget(m_settingsPage);
    settingsScroll->setWidgetResizable(true);
    settingsScroll->setFrameShape(QFrame::NoFrame);
    m_pages->addTab(settingsScroll, tr("用户设置"));
    m_pages->addTab(m_execLogPage, tr("执行记录"));
    m_pages->addTab(runLogPage, tr("运行日志"));
    m_pages->addTab(m_aboutPage, tr("关于作者"));
    m_pages->addTab(m_helpPage, tr("使用说明"));
    m_pages->addTab(m_upgradePage, tr("软件升级"));

    auto* central = new QWidget(this);
    auto* centralLayout = new QVBoxLayout(central);
    centralLayout->setContentsMargins(0, 0, 0, 0);
    centralLayout->setSpacing(0);
    centralLayout->addWidget(m_pages, 1);
    setCentralWidget(central);

    auto* statusBar = new QStatusBar(this);
    statusBar->setObjectName(QStringLiteral("statusBar"));
    statusBar->setSizeGripEnabled(true);
    m_statusText = new QLabel(statusBar);
    m_statusText->setObjectName(QStringLiteral("statusText"));
    statusBar->addWidget(m_statusText, 1);
    setStatusBar(statusBar);

    // Where the desktop has no tray, a notice shows at the right end of the status bar, as a balloon
    // would near the tray, and covers no control; the whole text is its tooltip.
    m_tipPanel = new QFrame(statusBar);
    m_tipPanel->setObjectName(QStringLiteral("tipPanel"));
    m_tipPanel->setFrameShape(QFrame::StyledPanel);
    m_tipPanel->setStyleSheet(
        QStringLiteral("#tipPanel { background: #FFFFE1; border: 1px solid #A0A0A0; }"));
    m_tipTitle = new QLabel(m_tipPanel);
    m_tipTitle->setObjectName(QStringLiteral("tipTitle"));
    QFont bold = m_tipTitle->font();
    bold.setBold(true);
    m_tipTitle->setFont(bold);
    m_tipText = new QLabel(m_tipPanel);
    m_tipText->setObjectName(QStringLiteral("tipText"));
    m_tipText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto* tipLayout = new QHBoxLayout(m_tipPanel);
    tipLayout->setContentsMargins(4, 0, 4, 0);
    tipLayout->setSpacing(6);
    tipLayout->addWidget(m_tipTitle);
    tipLayout->addWidget(m_tipText, 1);
    m_tipPanel->setCursor(Qt::PointingHandCursor);
    m_tipPanel->installEventFilter(this); // a click takes the notice down, as it does a balloon
    statusBar->addPermanentWidget(m_tipPanel, 1);
    m_tipPanel->hide();

    m_tipTimer = new QTimer(this);
    m_tipTimer->setObjectName(QStringLiteral("tipTimer"));
    m_tipTimer->setSingleShot(false);
    connect(m_tipTimer, &QTimer::timeout, this, &MainWindow::hideTip);

    m_trayMenu = new QMenu(this);
    m_trayMenu->setObjectName(QStringLiteral("trayMenu"));
    QAction* open = m_trayMenu->addAction(tr("打开"));
    open->setObjectName(QStringLiteral("openAction"));
    QAction* minimise = m_trayMenu->addAction(tr("最小化到托盘"));
    minimise->setObjectName(QStringLiteral("minimiseAction"));
    QAction* lastNotice = m_trayMenu->addAction(tr("显示上次提示"));
    lastNotice->setObjectName(QStringLiteral("lastNoticeAction"));
    QAction* runSeparator = m_trayMenu->addSeparator();
    runSeparator->setObjectName(QStringLiteral("trayRunSeparator"));
    m_trayStartAction = m_trayMenu->addAction(tr("开始运行"));
    m_trayStartAction->setObjectName(QStringLiteral("startAction"));
    m_trayRunOnceAction = m_trayMenu->addAction(tr("执行一次"));
    m_trayRunOnceAction->setObjectName(QStringLiteral("runOnceAction"));
    QAction* separator = m_trayMenu->addSeparator();
    separator->setObjectName(QStringLiteral("trayMenuSeparator"));
    QAction* quit = m_trayMenu->addAction(tr("退出"));
    quit->setObjectName(QStringLiteral("quitAction"));
    connect(open, &QAction::triggered, this, &MainWindow::restoreFromTray);
    connect(minimise, &QAction::triggered, this, &MainWindow::minimiseToTray);
    connect(lastNotice, &QAction::triggered, this, &MainWindow::showLastNotice);
    connect(quit, &QAction::triggered, this, &MainWindow::quitProgram);
    connect(m_trayStartAction, &QAction::triggered, this, &MainWindow::onStartRequested);

    m_trayIcon = new QSystemTrayIcon(appIcon(), this);
    m_trayIcon->setObjectName(QStringLiteral("trayIcon"));
    m_trayIcon->setContextMenu(m_trayMenu);
    connect(m_trayIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
        if (reason == QSystemTrayIcon::DoubleClick)
            restoreFromTray();
    });

    connect(m_pages, &QTabWidget::currentChanged, this, &MainWindow::onPageChanged);
    connect(m_settingsPage, &SettingsPage::settingControlsEnabled, m_runLog, &QWidget::setEnabled);
    connect(m_settingsPage, &SettingsPage::quitRequested, this, &MainWindow::quitProgram);
    connect(m_settingsPage, &SettingsPage::startRequested, this, &MainWindow::onStartRequested);

    // The window's first size is also its least; it grows with the user's hand and the lists with it.
    setMinimumSize(MinimumWidth, MinimumHeight);
    resize(MinimumWidth, MinimumHeight);
}

void MainWindow::connectRunControl() {
    RunControl* runControl = m_runControl.get();
    const auto showState = [this](RunControl::State state) {
        m_settingsPage->setStartCaption(startCaption(state));
        // The tray offers the switch both ways: "开始运行" whenever running is off.
        m_trayStartAction->setText(state == RunControl::State::Running
                                       ? startCaption(state)
                                       : startCaption(RunControl::State::Idle));
    };
    showState(runControl->state());
    connect(m_settingsPage, &SettingsPage::runOnceRequested, runControl, &RunControl::runOnce);
    connect(m_trayRunOnceAction, &QAction::triggered, this, [this] {
        if (hasAccounts())
            m_runControl->runOnce();
        else
            showInfo(tr("未添加账户，请先添加账户再使用！"));
    });
    connect(m_settingsPage, &SettingsPage::previewRequested, this, [this] {
        if (hasAccounts())
            m_runControl->preview();
        else
            showInfo(tr("未添加账户，请先添加账户再使用！"));
    });
    connect(runControl, &RunControl::previewFinished, this, [this](const QStringList& listings) {
        MessageBox::information(this, listings.isEmpty() ? tr("没有可预览的账户.")
                                                         : listings.join(QStringLiteral("\n\n")));
    });
    connect(runControl, &RunControl::stateChanged, this, showState);
    connect(runControl, &RunControl::editingAllowedChanged, this, &MainWindow::setEditingEnabled);
    connect(runControl, &RunControl::statusTextChanged, this, &MainWindow::setStatusText);
    // The progress beside the status text, and in the tray icon's tooltip under the caption.
    auto* progress = new QLabel(statusBar());
    progress->setObjectName(QStringLiteral("progressText"));
    statusBar()->addPermanentWidget(progress);
    connect(runControl, &RunControl::progressChanged, this, [this, progress](const QString& text) {
        progress->setText(text);
        m_trayIcon->setToolTip(text.isEmpty() ? windowTitle() : windowTitle() + QLatin1Char('\n') + text);
    });
    connect(runControl, &RunControl::runLogLine, this, &MainWindow::addRunLog);
    connect(runControl, &RunControl::notice, this, &MainWindow::showTip);
    connect(runControl, &RunControl::execLogRowWritten, this, &MainWindow::appendExecLogRow);
}

void MainWindow::createWindow() {
    m_quit = false;
    m_appPath = m_options.home;
    m_settingsPage->clearSettingControls();
    m_runLog->clear();
    // Before anything else is made in the home: a new home is made its owner's alone.
    store::FirstStart firstStart;
    if (!m_options.deliveredFolder.empty()) {
        const store::Settings configured(m_appPath / store::Settings::FileName);
        firstStart = store::provideDataFile(m_appPath, m_options.deliveredFolder,
                                            configured.text(store::Setting::DatabasePassword));
    }
    openConfiguration();

    store::OpenedDataFile opened =
        store::openDataFile(m_appPath, m_settings->text(store::Setting::DatabasePassword));
    m_dataFile = opened.file;
    m_db = std::move(opened.db);
    if (!m_db) {
        m_openError = toQ(opened.error);
        MessageBox::plain(this, m_openError);
    }
    store::upgradeSchema(m_db.get());
    m_settingsPage->setDatabase(m_db.get(), m_openError);
    m_execLogPage->setDatabase(m_db.get(), m_openError);

    prepareWindow();
    addRunLog(tr("程序启动..."));
    for (const std::string& warning : m_settings->warnings())
        addRunLog(toQ(warning));
    if (firstStart.copied)
        addRunLog(tr("首次启动：已把空的数据文件 %1 复制为 %2")
                      .arg(toQ(firstStart.from.string()), toQ(firstStart.file.string())));
    else if (!firstStart.error.empty())
        addRunLog(tr("首次启动：无法复制空的数据文件：%1").arg(toQ(firstStart.error)));
}

// The configuration file, the Log folder where page captures go, and start with the system.
void MainWindow::openConfiguration() {
    m_settings = std::make_unique<store::Settings>(m_appPath / store::Settings::FileName);
    m_logPath = m_appPath / "Log";
    std::error_code ec;
    std::filesystem::create_directories(m_logPath, ec); // a failure shows later, when a capture is written
    const QString program =
        m_options.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.programFile;
    const QString autostart =
        m_options.autostartDir.isEmpty() ? AutoRun::defaultAutostartDir() : m_options.autostartDir;
    QStringList arguments;
    if (!m_options.defaultHome.empty() && !sameFolder(m_options.defaultHome, m_appPath))
        arguments << QStringLiteral("--home") << pathText(resolvedFolder(m_appPath));
    m_autoRun = std::make_unique<AutoRun>(program, arguments, autostart, *m_settings);
    m_settingsPage->setAutoRun(m_autoRun.get());
}

// The first page, the caption, the run log kept from the last run, and the tray icon.
void MainWindow::prepareWindow() {
    m_pages->setCurrentIndex(0);
    const QString caption = tr("Vendrel v2.96");
    setWindowTitle(caption);
    QStringList lines;
    if (RunLogFile::load(pathText(m_appPath / RunLogFile::FileName), lines))
        m_runLog->setPlainText(lines.join(QLatin1Char('\n')));
    showNewestRunLogLine();
    QGuiApplication::setApplicationDisplayName(caption);
    m_trayIcon->setToolTip(caption);
    m_trayAvailable = m_options.trayAvailable.value_or(QSystemTrayIcon::isSystemTrayAvailable());
    if (m_trayAvailable && QSystemTrayIcon::isSystemTrayAvailable())
        m_trayIcon->show();
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* screen = this->screen()) {
        // The least size gives way to a screen too low for it, title bar included.
        const int titleBar = frameGeometry().height() > height()
                                 ? frameGeometry().height() - height()
                                 : style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const int fitting = screen->availableGeometry().height() - titleBar;
        if (fitting < MinimumHeight) {
            setMinimumHeight(std::max(fitting, 300));
            resize(width(), minimumHeight());
        }
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
    onFirstShow();
    QTimer::singleShot(0, this, &MainWindow::finishStartup);
}

void MainWindow::onFirstShow() {
    m_settingsPage->setSettingControlsEnabled(false);
    applyAutoRunAtStartup();
    const QString url = toQ(m_settings->text(store::Setting::UpdateUrl)).trimmed();
    if (!url.isEmpty()) {
        m_update = new UpdateCheck(QUrl(url), this);
        connect(m_update, &UpdateCheck::newerVersion, this, &MainWindow::showNewerVersion);
        m_update->start();
    }
}

// The box shows whether start with the system names this program; the entry is written when it
// does not and the configuration allows it.
void MainWindow::applyAutoRunAtStartup() {
    bool on = m_autoRun->isEnabled();
    if (!on && m_settings->integer(store::Setting::AutoRun) != 0) {
        m_autoRun->setEnabled(true);
        on = m_autoRun->isEnabled();
    }
    m_settingsPage->setAutoRunTicked(on);
}

void MainWindow::finishStartup() {
    loadAccounts();
    showExecLog(ExecLogPage::ExecutedView);
    if (m_settingsPage->autoRunTicked())
        toggleRun();
    emit startupFinished();
}

void MainWindow::showNewerVersion() {
    m_pages->setCurrentWidget(m_upgradePage);
    m_upgradeStatus->setText(tr("软件已有新版,请升级."));
}

void MainWindow::onPageChanged(int index) {
    QWidget* page = m_pages->widget(index);
    if (page == m_execLogPage) {
        if (!m_busy)
            showExecLog(ExecLogPage::ExecutedView);
    } else if (page == m_runLogPage) {
        showNewestRunLogLine();
    } else if (page == m_helpPage) {
        navigate(m_helpBrowser, "qrc:/pages/help.html");
    } else if (page == m_aboutPage) {
        navigate(m_aboutBrowser, "qrc:/pages/about.html");
    } else if (page == m_upgradePage) {
        navigate(m_upgradeBrowser, "qrc:/pages/upgrade.html");
    }
}

bool MainWindow::confirmClose() {
    if (!m_settingsPage->settleUnsavedChanges())
        return false;
    if (m_quit)
        return true;
    const auto answer =
        MessageBox::question(this, tr("您确定您要退出本软件吗？\n按[是]退出本软件，按[否]最小化软件"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Yes) {
        m_quit = true;
        return true;
    }
    if (answer == QMessageBox::No)
        minimiseToTray();
    return false;
}

void MainWindow::closeEvent(QCloseEvent* event) {
    if (!confirmClose()) {
        event->ignore();
        return;
    }
    finishClose();
    event->accept();
}

void MainWindow::finishClose() {
    if (m_closed)
        return;
    m_closed = true;
    m_runControl->shutdown();
    m_tipTimer->stop();
    addRunLog(tr("程序关闭..."));
    // A run log that cannot be written is lost quietly: there is nobody left to tell.
    RunLogFile::save(pathText(m_appPath / RunLogFile::FileName), runLogLines());
    m_trayIcon->hide();
    emit closed();
}

void MainWindow::quitProgram() {
    m_quit = true;
    close();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised with the title bar, the window leaves the taskbar and lives in the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_trayAvailable)
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

void MainWindow::minimiseToTray() {
    // Without a tray a hidden window could not be brought back: it is only minimised.
    if (m_trayAvailable)
        hide();
    else
        showMinimized();
}

void MainWindow::restoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

void MainWindow::showNewestRunLogLine() {
    m_runLog->moveCursor(QTextCursor::End);
    m_runLog->moveCursor(QTextCursor::StartOfLine);
    m_runLog->ensureCursorVisible();
}

int MainWindow::runLogLineCount() const {
    return m_runLog->document()->isEmpty() ? 0 : m_runLog->document()->blockCount();
}

QStringList MainWindow::runLogLines() const {
    if (m_runLog->document()->isEmpty())
        return {};
    return m_runLog->toPlainText().split(QLatin1Char('\n'));
}

void MainWindow::addRunLog(const QString& text) {
    if (runLogLineCount() > RunLogLimit)
        m_runLog->clear();
    QString line = toQ(base::runLogStamp(store::toLocalTime(m_clock->now()))) + QStringLiteral("  ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_runLog->appendPlainText(line);
    RunLogFile::append(pathText(m_appPath / RunLogFile::FileName), line);
}

void MainWindow::setStatusText(const QString& text) {
    m_statusText->setText(text);
}

QString MainWindow::statusText() const {
    return m_statusText->text();
}

void MainWindow::showTip(const QString& title, const QString& text, int hideMs) {
    m_lastTipTitle = title;
    m_lastTipText = text;
    takeDownTip();
    m_shownTipTitle = limitGbkBytes(title, kTipTitleBytes);
    m_shownTipText = limitGbkBytes(text, kTipTextBytes);
    if (m_trayAvailable) {
        // Qt cannot take a tray message down, so the system is given the shorter of its own
        // display time and the caller's hide time.
        m_trayIcon->showMessage(m_shownTipTitle, m_shownTipText, QSystemTrayIcon::Information,
                                std::min(hideMs, kTipDisplayMs));
    } else {
        m_tipTitle->setText(m_shownTipTitle);
        QString oneLine = m_shownTipText;
        oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
        m_tipText->setText(oneLine);
        m_tipPanel->setToolTip(m_shownTipTitle + QLatin1Char('\n') + m_shownTipText);
        m_tipPanel->show();
    }
    m_tipShowing = true;
    m_tipTimer->setInterval(hideMs);
    m_tipTimer->start();
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_tipPanel && event->type() == QEvent::MouseButtonPress) {
        hideTip();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void MainWindow::takeDownTip() {
    m_tipPanel->hide();
    m_tipShowing = false;
}

void MainWindow::hideTip() {
    m_tipTimer->stop();
    takeDownTip();
}

void MainWindow::showLastNotice() {
    if (m_lastTipTitle.trimmed().isEmpty() || m_lastTipText.trimmed().isEmpty()) {
        m_lastTipTitle = tr("未有记录");
        m_lastTipText = tr("未有记录哦");
    }
    showTip(m_lastTipTitle, m_lastTipText, kLastTipMs);
}

void MainWindow::showInfo(const QString& text) {
    MessageBox::information(this, text);
}

void MainWindow::onStartRequested() {
    if (hasAccounts())
        m_runControl->toggleRun();
    else
        showInfo(tr("未添加账户，请先添加账户再使用！"));
}

void MainWindow::toggleRun() {
    if (hasAccounts())
        m_runControl->toggleRun();
}

void MainWindow::setEditingEnabled(bool enabled) {
    m_settingsPage->setEditingEnabled(enabled);
    m_trayRunOnceAction->setEnabled(enabled);
    m_execLogPage->setEditingEnabled(enabled);
    m_busy = !enabled;
}

bool MainWindow::hasAccounts() const {
    return m_settingsPage->hasAccounts();
}

void MainWindow::loadAccounts() {
    m_settingsPage->loadAccounts();
}

void MainWindow::showExecLog(int mode) {
    m_execLogPage->showExecLog(mode);
}

void MainWindow::appendExecLogRow(const store::ExecLogEntry& entry) {
    m_execLogPage->appendExecLogRow(entry);
}

bool MainWindow::isAutoRun() const {
    return m_autoRun->isEnabled();
}

} // namespace vendrel::app
