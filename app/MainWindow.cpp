#include "MainWindow.h"

#include "AccountActions.h"
#include "AccountGlance.h"
#include "ActivityPage.h"
#include "AutoRun.h"
#include "Convert.h"
#include "ExecLogPage.h"
#include "Icons.h"
#include "MessageBox.h"
#include "RunControl.h"
#include "RunLogView.h"
#include "SettingsPage.h"
#include "TrayNotifier.h"
#include "UpdateCheck.h"
#include "WindowCall.h"

#include "base/Version.h"

#include "automation/PassConfig.h"
#include "store/ActivityLog.h"
#include "store/Settings.h"
#include "store/SystemClock.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QShortcut>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>

// The pages live in a static library, whose resources are linked only when something names them.
static void initResources() {
    Q_INIT_RESOURCE(vendrel);
}

namespace vendrel::app {

namespace {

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

MainWindow::MainWindow(std::unique_ptr<HomeSession> session, std::optional<bool> trayAvailable,
                       const store::Clock* clock, QWidget* parent)
    : QMainWindow(parent), m_session(std::move(session)),
      m_clock(clock ? clock : &store::SystemClock::instance()) {
    initResources();
    buildUi(trayAvailable);
    startUp();

    m_runControl = std::make_unique<RunControl>(m_session->passConfig(*m_clock));
    connectRunControl();
    // The page's account list, named so by the page, shows each account at a glance and offers
    // the actions on one account.
    auto* accountList = m_settingsPage->findChild<QListWidget*>(QStringLiteral("accountList"));
    m_accountGlance = new AccountGlance(accountList, *m_runControl, *m_clock, this);
    m_accountGlance->setDatabase(m_session->database());
    m_accountActions = new AccountActions(accountList, *m_runControl, this, this);
    m_accountActions->setDatabase(m_session->database(), m_session->openError());
    // A second start on this home brings this window forward.
    auto* call = new WindowCall(m_session->home(), this);
    connect(call, &WindowCall::showRequested, this, &MainWindow::restoreFromTray);
    // The end of the desktop session (or a stop signal) quits without closing the window: the run
    // log is still saved.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::finishClose);
}

MainWindow::MainWindow(const Options& options, QWidget* parent)
    : MainWindow(std::make_unique<HomeSession>(options), options.trayAvailable, options.clock, parent) {}

MainWindow::~MainWindow() = default;

void MainWindow::buildUi(std::optional<bool> trayAvailable) {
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
    m_activityPage = new ActivityPage(*m_clock);
    m_runLog = new RunLogView(*m_clock);

    m_aboutBrowser = localBrowser("aboutBrowser");
    m_helpBrowser = localBrowser("helpBrowser");
    m_upgradeBrowser = localBrowser("upgradeBrowser");
    m_upgradeStatus = new QLabel;
    m_upgradeStatus->setObjectName(QStringLiteral("upgradeStatus"));
    m_aboutPage = browserPage("aboutPage", m_aboutBrowser);
    QString homeAndKey = homeText(m_session->home(), m_session->homeSource());
    if (const auto& key = m_session->dataFileKey())
        homeAndKey +=
            QStringLiteral("\n") + toQ(store::describeKeyPlace(*key)) +
            (key->place == store::KeyPlace::Settings ? tr("（移入桌面密钥环：vendrel-cli rekey --keyring）")
             : key->place == store::KeyPlace::Keyring ? tr("（移回配置文件：vendrel-cli key --to-ini）")
                                                      : QString());
    auto* homeLabel = new QLabel(homeAndKey, m_aboutPage);
    homeLabel->setObjectName(QStringLiteral("homeText"));
    homeLabel->setWordWrap(true);
    homeLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    homeLabel->setContentsMargins(6, 4, 6, 4);
    m_aboutPage->layout()->addWidget(homeLabel);
    m_autoRunText = new QLabel(m_aboutPage);
    m_autoRunText->setObjectName(QStringLiteral("autoRunText"));
    m_autoRunText->setWordWrap(true);
    m_autoRunText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_autoRunText->setContentsMargins(6, 0, 6, 4);
    m_aboutPage->layout()->addWidget(m_autoRunText);
    auto* openHome = new QPushButton(tr("打开数据文件夹(&O)"), m_aboutPage);
    openHome->setObjectName(QStringLiteral("openHomeButton"));
    openHome->setToolTip(toQ(m_session->home().string()));
    auto* openHomeRow = new QHBoxLayout;
    openHomeRow->setContentsMargins(6, 0, 6, 6);
    openHomeRow->addWidget(openHome);
    openHomeRow->addStretch();
    static_cast<QVBoxLayout*>(m_aboutPage->layout())->addLayout(openHomeRow);
    connect(openHome, &QPushButton::clicked, this,
            [this] { QDesktopServices::openUrl(QUrl::fromLocalFile(toQ(m_session->home().string()))); });
    m_helpPage = browserPage("helpPage", m_helpBrowser);
    m_upgradePage = browserPage("upgradePage", m_upgradeBrowser, m_upgradeStatus);

    m_pages->addTab(m_settingsPage, tr("用户设置"));
    m_pages->addTab(m_execLogPage, tr("执行记录"));
    m_pages->addTab(m_activityPage, tr("操作明细"));
    connect(m_execLogPage, &ExecLogPage::passActivated, this, [this](long long execLogId) {
        m_activityPage->showPass(execLogId);
        m_pages->setCurrentWidget(m_activityPage);
    });
    m_pages->addTab(m_runLog, tr("运行日志"));
    m_pages->addTab(m_aboutPage, tr("关于作者"));
    m_pages->addTab(m_helpPage, tr("使用说明"));
    m_pages->addTab(m_upgradePage, tr("软件升级"));
    // Ctrl+Tab and Ctrl+Shift+Tab turn the pages from wherever the focus is: a table or a text field
    // would take the keys for itself before the page tabs see them.
    const auto turnPage = [this](int step) {
        const int count = m_pages->count();
        for (int i = 1; i < count; ++i) {
            const int index = (m_pages->currentIndex() + step * i + count) % count;
            if (m_pages->isTabEnabled(index) && m_pages->isTabVisible(index)) {
                m_pages->setCurrentIndex(index);
                return;
            }
        }
    };
    for (const auto& [keys, step] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                                     std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Tab), -1}}) {
        auto* shortcut = new QShortcut(keys, this);
        connect(shortcut, &QShortcut::activated, this, [turnPage, step = step] { turnPage(step); });
    }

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
    m_notifier = new TrayNotifier(statusBar, trayAvailable, this);
    connect(m_notifier, &TrayNotifier::keepFailed, m_runLog, &RunLogView::add);
    m_notifier->keepLastNoticeIn(toQ((m_session->home() / TrayNotifier::LastNoticeFileName).string()));
    // The progress beside the status text, and in the tray icon's tooltip under the caption.
    m_progressText = new QLabel(statusBar);
    m_progressText->setObjectName(QStringLiteral("progressText"));
    statusBar->addPermanentWidget(m_progressText);
    // A long status or summary (six accounts' counts) is cut at the window's edge rather than making
    // the window wider than a small screen.
    m_statusText->setMinimumWidth(1);
    m_progressText->setMinimumWidth(1);

    connect(m_notifier, &TrayNotifier::openRequested, this, &MainWindow::restoreFromTray);
    connect(m_notifier, &TrayNotifier::toggleRequested, this, [this] {
        if (isVisible() && !isMinimized())
            minimiseToTray();
        else
            restoreFromTray();
    });
    connect(m_notifier, &TrayNotifier::minimiseRequested, this, &MainWindow::minimiseToTray);
    connect(m_notifier, &TrayNotifier::quitRequested, this, &MainWindow::quitProgram);
    connect(m_notifier, &TrayNotifier::startRequested, this, &MainWindow::onStartRequested);
    connect(m_notifier, &TrayNotifier::runOnceRequested, this, &MainWindow::onRunOnceRequested);
    connect(m_pages, &QTabWidget::currentChanged, this, &MainWindow::onPageChanged);
    connect(m_settingsPage, &SettingsPage::settingControlsEnabled, m_runLog, &RunLogView::setTextEnabled);
    // The first account of a home lets the autostart entry be written that start-up held back.
    connect(m_settingsPage, &SettingsPage::settingControlsEnabled, this, [this](bool on) {
        if (on && m_autoRunWaitsForAccount && m_settingsPage->hasAccounts()) {
            m_autoRunWaitsForAccount = false;
            m_settingsPage->setAutoRunTicked(m_session->applyAutoRun(true));
        }
    });
    connect(m_settingsPage, &SettingsPage::quitRequested, this, &MainWindow::quitProgram);
    connect(m_settingsPage, &SettingsPage::startRequested, this, &MainWindow::onStartRequested);

    // The first size; the user may make the window larger, or smaller down to what its content needs
    // (the settings form then scrolls, the run buttons stay).
    resize(StartWidth, StartHeight);
}

void MainWindow::connectRunControl() {
    RunControl* runControl = m_runControl.get();
    const auto showState = [this](RunControl::State state) {
        m_settingsPage->setStartCaption(startCaption(state));
        // The tray offers the switch both ways: "开始运行" whenever running is off.
        m_notifier->setStartText(state == RunControl::State::Running ? startCaption(state)
                                                                     : startCaption(RunControl::State::Idle));
    };
    showState(runControl->state());
    connect(m_settingsPage, &SettingsPage::runOnceRequested, runControl, &RunControl::runOnce);
    connect(m_settingsPage, &SettingsPage::previewRequested, this, [this] {
        if (!dataFileOpen())
            return;
        if (m_settingsPage->hasAccounts())
            m_runControl->preview();
        else
            MessageBox::information(this, tr("未添加账号，请先添加账号再使用！"));
    });
    connect(runControl, &RunControl::previewFinished, this, [this](const QStringList& listings) {
        MessageBox::information(this, listings.isEmpty() ? tr("没有可预览的账号。")
                                                         : listings.join(QStringLiteral("\n\n")));
    });
    connect(runControl, &RunControl::stateChanged, this, showState);
    connect(runControl, &RunControl::editingAllowedChanged, this, &MainWindow::setEditingEnabled);
    connect(runControl, &RunControl::statusTextChanged, m_statusText, &QLabel::setText);
    connect(runControl, &RunControl::progressChanged, this, [this](const QString& text) {
        m_progressText->setText(text);
        // Each account's line of the last pass, under what the field says.
        m_progressText->setToolTip(m_runControl->lastPassDetails());
        m_notifier->setProgress(text);
    });
    connect(runControl, &RunControl::runLogLine, m_runLog, &RunLogView::add);
    connect(runControl, &RunControl::notice, m_notifier, &TrayNotifier::showNotice);
    connect(runControl, &RunControl::execLogRowWritten, m_execLogPage, &ExecLogPage::appendExecLogRow);
}

// What the home's start found, shown: the data file's failure, the run log kept from the last run
// and the first lines of this one.
void MainWindow::startUp() {
    m_quit = false;
    m_settingsPage->clearSettingControls();
    m_runLog->clear();
    m_settingsPage->setAutoRun(&m_session->autoRun());
    // The list stays empty without the data file; every place that would need it says why, in
    // Chinese with what to do, and the engine's reason behind 详情.
    const QString unavailable = m_session->openAdvice();
    if (!m_session->database())
        MessageBox::plain(this, unavailable, m_session->openReason());
    m_settingsPage->setDatabase(m_session->database(), unavailable);
    m_execLogPage->setDatabase(m_session->database(), unavailable);
    const store::KeptActivity keptActivity =
        store::applyActivityKeepDays(m_session->database(), m_session->settings(), m_clock->now());
    m_activityPage->setDatabase(m_session->database(), unavailable);

    m_pages->setCurrentIndex(0);
    const QString caption = QStringLiteral("Vendrel v") + QString::fromLatin1(VersionText);
    setWindowTitle(caption);
    m_runLog->load(m_session->runLogFile());
    QGuiApplication::setApplicationDisplayName(caption);
    m_notifier->showIcon(caption);

    m_runLog->add(tr("程序启动..."));
    if (!m_session->database())
        m_runLog->add(m_session->openError());
    if (!keptActivity.text().empty())
        m_runLog->add(toQ(keptActivity.text()));
    for (const std::string& warning : m_session->settings().warnings())
        m_runLog->add(toQ(warning));
    const store::FirstStart& firstStart = m_session->firstStart();
    if (firstStart.copied)
        m_runLog->add(tr("首次启动：已把空的数据文件 %1 复制为 %2")
                          .arg(toQ(firstStart.from.string()), toQ(firstStart.file.string())));
    else if (!firstStart.error.empty())
        m_runLog->add(tr("首次启动：无法复制空的数据文件：%1").arg(toQ(firstStart.error)));
    if (!m_session->oldEntryNote().isEmpty())
        m_runLog->add(m_session->oldEntryNote());
}

void MainWindow::showEvent(QShowEvent* event) {
    QMainWindow::showEvent(event);
    if (m_shown)
        return;
    m_shown = true;
    if (const QScreen* screen = this->screen()) {
        // The first size gives way to a screen too small for it, frame and title bar included.
        const QSize frame = frameGeometry().size() - size();
        const int titleBar =
            frame.height() > 0 ? frame.height() : style()->pixelMetric(QStyle::PM_TitleBarHeight);
        const QSize available =
            screen->availableGeometry().size() - QSize(std::max(frame.width(), 0), titleBar);
        const QSize fitting = size().boundedTo(available).expandedTo(minimumSizeHint());
        if (fitting != size())
            resize(fitting);
        move(screen->availableGeometry().center() - frameGeometry().center() + pos());
    }
    onFirstShow();
    QTimer::singleShot(0, this, &MainWindow::finishStartup);
}

void MainWindow::onFirstShow() {
    m_settingsPage->setSettingControlsEnabled(false);
    applyAutoRunAtStartup();
    const QString url = toQ(m_session->settings().text(store::Setting::UpdateUrl)).trimmed();
    if (!url.isEmpty()) {
        m_update = new UpdateCheck(QUrl(url), this);
        connect(m_update, &UpdateCheck::newerVersion, this, &MainWindow::showNewerVersion);
        m_update->start();
    }
}

// The box shows whether this home's entry starts this program here; an entry of another program
// file is left alone, and the run log says so.
void MainWindow::applyAutoRunAtStartup() {
    const bool hasAccounts = m_settingsPage->hasAccounts();
    m_settingsPage->setAutoRunTicked(m_session->applyAutoRun(hasAccounts));
    m_autoRunWaitsForAccount = !hasAccounts && m_session->autoRunWanted();
    const QString other = m_session->autoRun().otherProgram();
    if (!other.isEmpty())
        m_runLog->add(tr("本数据文件夹的开机启动项 %1 启动的是另一个程序 %2，未改写；"
                         "本程序开机不会自动运行")
                          .arg(m_session->autoRun().entryFile(), other));
    showAutoRunState();
}

void MainWindow::showAutoRunState() {
    const AutoRun& autoRun = m_session->autoRun();
    m_autoRunText->setText(autoRun.isEnabled() ? tr("开机自动运行：是（启动项 %1）").arg(autoRun.entryFile())
                                               : tr("开机自动运行：否"));
}

void MainWindow::finishStartup() {
    m_settingsPage->loadAccounts();
    growToSettingsForm();
    m_execLogPage->showExecLog(ExecLogPage::ExecutedView);
    if (m_settingsPage->autoRunTicked())
        toggleRun();
    emit startupFinished();
}

// The first size shows the whole settings form (the comment memo, two rows of tiles for six
// accounts) where the screen has the room; the accounts are known only now.
void MainWindow::growToSettingsForm() {
    auto* scroll = m_settingsPage->findChild<QScrollArea*>(QStringLiteral("settingsScroll"));
    const QScreen* screen = this->screen();
    if (!scroll || !scroll->widget() || !screen || isMaximized() || isFullScreen())
        return;
    scroll->widget()->layout()->activate();
    const int missing = scroll->widget()->minimumSizeHint().height() - scroll->viewport()->height();
    const int room = screen->availableGeometry().height() - (frameGeometry().height() - height());
    const int wanted = std::min(height() + missing, room);
    if (missing <= 0 || wanted <= height())
        return;
    resize(width(), wanted);
    move(screen->availableGeometry().center() - frameGeometry().center() + pos());
}

void MainWindow::showNewerVersion() {
    m_pages->setCurrentWidget(m_upgradePage);
    m_upgradeStatus->setText(tr("软件已有新版,请升级."));
}

void MainWindow::onPageChanged(int index) {
    QWidget* page = m_pages->widget(index);
    if (page == m_execLogPage) {
        if (!m_busy)
            m_execLogPage->showExecLog(ExecLogPage::ExecutedView);
    } else if (page == m_runLog) {
        m_runLog->showNewestLine();
    } else if (page == m_helpPage) {
        navigate(m_helpBrowser, "qrc:/pages/help.html");
    } else if (page == m_aboutPage) {
        navigate(m_aboutBrowser, "qrc:/pages/about.html");
        showAutoRunState();
    } else if (page == m_upgradePage) {
        navigate(m_upgradeBrowser, "qrc:/pages/upgrade.html");
    }
}

bool MainWindow::confirmClose() {
    if (!m_settingsPage->settleUnsavedChanges())
        return false;
    if (m_quit)
        return true;
    // Enter alone keeps the program (and its passes) going: the default is No, to the tray.
    const auto answer =
        MessageBox::question(this, tr("您确定您要退出本软件吗？\n按[是]退出本软件，按[否]最小化软件"),
                             QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::No);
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
    // Quitting asks no question and the window goes at once; a pass under way still ends at its
    // next safe point, with its execution-log row for what it did, before the program ends.
    hide();
    if (m_runControl->passInProgress() || m_runControl->workingCount() > 0)
        m_runLog->add(tr("退出：正在进行的执行做完当前一步后结束，已做的记入执行记录。"));
    m_runControl->shutdown();
    m_runLog->add(tr("程序关闭..."));
    // A run log that cannot be written is lost quietly: there is nobody left to tell.
    m_runLog->save();
    m_notifier->hideIcon();
    emit closed();
}

void MainWindow::quitProgram() {
    m_quit = true;
    close();
}

void MainWindow::changeEvent(QEvent* event) {
    QMainWindow::changeEvent(event);
    // Minimised with the title bar, the window leaves the taskbar and lives in the tray.
    if (event->type() == QEvent::WindowStateChange && isMinimized() && m_notifier->trayAvailable())
        QTimer::singleShot(0, this, [this] {
            if (isMinimized())
                hide();
        });
}

void MainWindow::minimiseToTray() {
    // Without a tray a hidden window could not be brought back: it is only minimised.
    if (m_notifier->trayAvailable())
        hide();
    else
        showMinimized();
}

void MainWindow::restoreFromTray() {
    showNormal();
    raise();
    activateWindow();
}

QString MainWindow::statusText() const {
    return m_statusText->text();
}

bool MainWindow::dataFileOpen() {
    if (m_session->database())
        return true;
    // The list is empty because the data file did not open, not because no account was added.
    MessageBox::information(
        this, tr("未添加账号，请先添加账号再使用！") + QStringLiteral("\n\n") + m_session->openAdvice(),
        m_session->openReason());
    return false;
}

void MainWindow::onStartRequested() {
    if (!dataFileOpen())
        return;
    if (m_settingsPage->hasAccounts())
        m_runControl->toggleRun();
    else
        MessageBox::information(this, tr("未添加账号，请先添加账号再使用！"));
}

void MainWindow::onRunOnceRequested() {
    if (!dataFileOpen())
        return;
    if (m_settingsPage->hasAccounts())
        m_runControl->runOnce();
    else
        MessageBox::information(this, tr("未添加账号，请先添加账号再使用！"));
}

void MainWindow::toggleRun() {
    if (m_settingsPage->hasAccounts())
        m_runControl->toggleRun();
}

void MainWindow::setEditingEnabled(bool enabled) {
    m_settingsPage->setEditingEnabled(enabled);
    m_notifier->setRunOnceEnabled(enabled);
    m_execLogPage->setEditingEnabled(enabled);
    m_busy = !enabled;
}

} // namespace vendrel::app
