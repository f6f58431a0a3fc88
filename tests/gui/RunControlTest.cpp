// Run control in the window: "开始运行" / "停止运行" / "继续运行", the scheduling timer, "执行一次",
// the editing controls during a pass, one worker at a time across stop and "继续运行", closing
// during a pass, and a pass that cannot open the data file. Passes run against vendrel-market-sim
// started as its own program.
#include "RunControl.h"
#include "AccountActions.h"
#include "AccountGlance.h"
#include "Convert.h"
#include "GuiTestSupport.h"
#include "Icons.h"
#include "MessageBox.h"
#include "RunLogFile.h"
#include "SimProgram.h"

#include "automation/Scheduler.h"
#include "store/Accounts.h"
#include "store/DateTime.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QEventLoop>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSystemTrayIcon>
#include <QTableView>
#include <QTcpServer>
#include <QTest>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

using namespace vendrel;
using app::MainWindow;
using app::MessageBox;
using app::RunControl;
using automation::Scheduler;
using guitest::child;
using guitest::TestHome;

namespace {

const char* const kEditingControls[] = {"addAccountButton", "deleteAccountButton", "saveButton",
                                        "runOnceButton",    "previewButton",       "accountList",
                                        "execLogButtons",   "execLogGrid"};
const QString kRunning = QStringLiteral(" 程序运行中...");
const QString kStopped = QStringLiteral("  程序已停止运行.");
// Where the worker is when the window closes.
enum class CloseIn { Pause, Request, RunLogWait };

const store::DateTime kNow = store::makeDateTime(2024, 11, 15, 9, 0, 0); // inside the first window

// The window's clock, standing at kNow. While held, a worker thread that reads it waits until the
// test releases it: the pass then stands still at a known step that no stop request can cut short,
// so a stopped worker is certain to be still working.
class GateClock : public store::Clock {
public:
    GateClock() : m_uiThread(std::this_thread::get_id()) {}

    store::DateTime now() const override {
        std::unique_lock lock(m_mutex);
        if (std::this_thread::get_id() != m_uiThread && m_held) {
            ++m_waiting;
            // Bounded, so that a failing test ends instead of hanging.
            m_open.wait_for(lock, std::chrono::seconds(60), [this] { return !m_held; });
            --m_waiting;
        }
        return kNow;
    }
    void hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_open.notify_all();
    }
    int waiting() const {
        std::lock_guard lock(m_mutex);
        return m_waiting;
    }

private:
    const std::thread::id m_uiThread;
    mutable std::mutex m_mutex;
    mutable std::condition_variable m_open;
    mutable int m_waiting = 0;
    bool m_held = false;
};

// A home whose host roles point at the simulator (or at host), with shops shop1..shopN (password
// pwN) that have items waiting in the warehouse, added an hour before kNow so they are due.
class RunHome {
public:
    explicit RunHome(int accounts, double paceScale = 0, const QString& host = {}, bool autoRun = false) {
        nlohmann::json shops = nlohmann::json::array();
        for (int i = 1; i <= accounts; ++i) {
            nlohmann::json warehouse = nlohmann::json::array();
            for (int k = 1; k <= 4; ++k)
                warehouse.push_back({{"id", std::to_string(4000000000LL + i * 100LL + k)},
                                     {"title", "宝贝 " + std::to_string(i) + "-" + std::to_string(k)},
                                     {"quantity", 5},
                                     {"category", 1 + k % 2}});
            shops.push_back({{"name", name(i)}, {"password", password(i)}, {"warehouse", warehouse}});
        }
        m_home.writeFile(QStringLiteral("scenario.json"),
                         QByteArray::fromStdString(nlohmann::json{{"accounts", shops}}.dump(2)));
        QString target = host;
        if (target.isEmpty()) {
            m_sim = std::make_unique<e2e::SimProgram>(
                std::filesystem::path(m_home.file(QStringLiteral("scenario.json")).toStdString()));
            target = QString::fromStdString(m_sim->host());
        }
        QByteArray ini = autoRun ? "" : "[Config]\nAutoRun=0\n";
        ini += "[Market]\n";
        for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST",
                                 "MY_HOST", "TRADE_HOST", "RATE_HOST"})
            ini += QByteArray(role) + "=" + target.toUtf8() + "\n";
        ini += "PaceScale=" + QByteArray::number(paceScale) + "\nTimeoutMs=10000\n";
        m_home.writeFile(QStringLiteral("vendrel_Config.ini"), ini);
        m_home.initDataFile();
        auto db = m_home.openDb();
        store::Accounts list(*db);
        for (int i = 1; i <= accounts; ++i)
            if (list.add(name(i), password(i), kNow - std::chrono::hours(1)) != store::AddOutcome::Added)
                qFatal("account %d not added", i);
    }

    static std::string name(int i) { return "shop" + std::to_string(i); }
    static std::string password(int i) { return "pw" + std::to_string(i); }

    const TestHome& home() const { return m_home; }
    GateClock& clock() { return m_clock; }
    MainWindow::Options options() {
        MainWindow::Options o = m_home.options();
        o.clock = &m_clock;
        return o;
    }
    // The simulator's view of one shop; an empty object when it has none (the reads then throw,
    // which fails the test without leaving the simulator behind).
    nlohmann::json shop(int i) const {
        const nlohmann::json state = nlohmann::json::parse(m_sim->state());
        for (const auto& a : state.at("accounts"))
            if (a.at("name") == name(i))
                return a;
        return nlohmann::json::object();
    }
    nlohmann::json simState() const { return nlohmann::json::parse(m_sim->state()); }
    // One host role sent elsewhere than the others.
    void pointRoleAt(const char* role, const QString& target) const {
        QString ini = QString::fromUtf8(m_home.readFile(QStringLiteral("vendrel_Config.ini")));
        ini.replace(QRegularExpression(QStringLiteral("^%1=.*$").arg(QLatin1String(role)),
                                       QRegularExpression::MultilineOption),
                    QLatin1String(role) + QLatin1Char('=') + target);
        m_home.writeFile(QStringLiteral("vendrel_Config.ini"), ini.toUtf8());
    }
    long long execLogRows() const {
        return m_home.openDb()->query("SELECT COUNT(*) AS n FROM ExcLog")[0].integer("n");
    }

private:
    TestHome m_home;
    GateClock m_clock;
    std::unique_ptr<e2e::SimProgram> m_sim;
};

QPushButton* startButton(MainWindow& w) {
    return child<QPushButton>(w, "startButton");
}

void clickStart(MainWindow& w) {
    guitest::click(w, "startButton");
}

void clickRunOnce(MainWindow& w) {
    guitest::click(w, "runOnceButton");
}

QString statusAt(const QString& ending) {
    return app::dateTimeText(kNow) + ending;
}

// The names of the editing controls that are enabled (all of them, or none, is what is expected).
QStringList enabledEditing(MainWindow& w) {
    QStringList names;
    for (const char* name : kEditingControls)
        if (child<QWidget>(w, name)->isEnabled())
            names << QString::fromLatin1(name);
    return names;
}

QStringList allEditing() {
    QStringList names;
    for (const char* name : kEditingControls)
        names << QString::fromLatin1(name);
    return names;
}

// The run-log lines without their time stamps.
QStringList runLogTexts(const MainWindow& w) {
    QStringList texts;
    for (const QString& line : w.runLog()->lines())
        texts << line.mid(16);
    return texts;
}

// The lines of "RunLog.txt" that are not empty.
QStringList savedRunLog(const TestHome& home) {
    QStringList lines;
    app::RunLogFile::load(home.file(QString::fromLatin1(app::RunLogFile::FileName)), lines);
    lines.removeAll(QString());
    return lines;
}

bool waitForEnds(QSignalSpy& ends, int count, int timeoutMs = 30000) {
    return QTest::qWaitFor([&] { return ends.count() >= count; }, timeoutMs);
}

} // namespace

class RunControlTest : public QObject {
    Q_OBJECT
private slots:
    void toggleRunWalksTheStateTable();
    void startWithoutAccountOnlyTellsSo_data();
    void startWithoutAccountOnlyTellsSo();
    void autoStartAfterStartup_data();
    void autoStartAfterStartup();
    void forcedPassWorksAccountsAndKeepsRunState_data();
    void forcedPassWorksAccountsAndKeepsRunState();
    void editingControlsAreOffDuringAPass();
    void firstTickAfterTwoSecondsThenFiftySeconds();
    void stopDuringPassEndsItAndBringsControlsBack();
    void stopThenContinueNeverRunsTwoWorkers();
    void closeDuringPassJoinsTheWorker_data();
    void closeDuringPassJoinsTheWorker();
    void trayQuitDuringPassKeepsTheRowAndEnds();
    void stopSignalDuringRunOnceEndsCleanly();
    void passWithoutDataFileTellsWhy();
    void previewListsWhatAPassWouldDoAndChangesNothing();
    void progressShowsAccountChoreAndCountThenTheNextPass();
    void failedLoginWaitsBetweenScheduledPasses();
    void failedAccountIsSeenOncePerStreak();
    void accountListShowsEachAccountsLastPass();
    void testLoginSaysHowItWentAndWritesNothing_data();
    void testLoginSaysHowItWentAndWritesNothing();
    void accountActionsWaitForThePass();
};

void RunControlTest::toggleRunWalksTheStateTable() {
    RunHome env(1);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QCOMPARE(startButton(*w)->text(), QStringLiteral("开始运行(&R)"));
    QVERIFY(startButton(*w)->font().bold());
    QCOMPARE(rc->state(), RunControl::State::Idle);
    QVERIFY(!rc->timer()->isActive());
    QCOMPARE(rc->timer()->interval(), Scheduler::FirstTickMs);

    struct Step {
        RunControl::State state;
        const char* caption;
        QString status;
        bool timerOn;
    };
    const Step steps[] = {
        {RunControl::State::Running, "停止运行(&R)", kRunning, true},
        {RunControl::State::Stopped, "继续运行(&R)", kStopped, false},
        {RunControl::State::Running, "停止运行(&R)", kRunning, true},
        {RunControl::State::Stopped, "继续运行(&R)", kStopped, false},
    };
    int n = 0;
    for (const Step& step : steps) {
        clickStart(*w);
        const QByteArray where = "after click " + QByteArray::number(++n);
        QVERIFY2(rc->state() == step.state, where);
        QVERIFY2(startButton(*w)->text() == QString::fromUtf8(step.caption), where);
        QVERIFY2(w->statusText() == statusAt(step.status), qPrintable(w->statusText()));
        QVERIFY2(rc->timer()->isActive() == step.timerOn, where);
    }
    QVERIFY(MessageBox::shown().empty());
    // Each click leaves its line in the run log.
    const QStringList log = runLogTexts(*w);
    QCOMPARE(log.count(QStringLiteral("开始运行。")), 2);
    QCOMPARE(log.count(QStringLiteral("停止运行。")), 2);
}

void RunControlTest::startWithoutAccountOnlyTellsSo_data() {
    QTest::addColumn<bool>("dataFile");
    QTest::newRow("no data file") << false;
    QTest::newRow("no account") << true;
}

void RunControlTest::startWithoutAccountOnlyTellsSo() {
    QFETCH(bool, dataFile);
    TestHome home;
    home.writeFile(QStringLiteral("vendrel_Config.ini"), "[Config]\nAutoRun=0\n");
    if (dataFile)
        home.initDataFile();
    auto w = guitest::startWindow(home.options());
    const QString statusBefore = w->statusText();
    MessageBox::clearShown();

    clickStart(*w);
    w->toggleRun(); // the start-up path: without accounts it does nothing either

    QCOMPARE(MessageBox::shown().size(), std::size_t(1));
    const MessageBox::Shown& box = MessageBox::shown().front();
    // Without the data file the list is not empty for want of accounts: the box says why after its
    // first words, with what to do, the engine's reason behind 详情.
    const QString none = QStringLiteral("未添加账号，请先添加账号再使用！");
    if (dataFile) {
        QCOMPARE(box.text, none);
    } else {
        QVERIFY2(box.text.startsWith(none + QStringLiteral("\n\n找不到数据文件： \"")), qPrintable(box.text));
        QVERIFY2(box.text.contains(QStringLiteral("vendrel-cli init")), qPrintable(box.text));
        QCOMPARE(box.details, QStringLiteral("unable to open database file"));
    }
    QCOMPARE(box.title, QStringLiteral("提示"));
    QVERIFY(box.icon == MessageBox::Icon::Information);
    QCOMPARE(startButton(*w)->text(), QStringLiteral("开始运行(&R)"));
    QVERIFY(!w->runControl()->timer()->isActive());
    QVERIFY(w->runControl()->state() == RunControl::State::Idle);
    QCOMPARE(w->statusText(), statusBefore);

    // "预览" says the same and starts no pass.
    MessageBox::clearShown();
    guitest::click(*w, "previewButton");
    QCOMPARE(MessageBox::shown().size(), std::size_t(1));
    QCOMPARE(MessageBox::shown().front().text, box.text);
    QVERIFY(!w->runControl()->passInProgress());
}

void RunControlTest::autoStartAfterStartup_data() {
    QTest::addColumn<int>("accounts");
    QTest::addColumn<bool>("autoRun");
    QTest::addColumn<bool>("running");
    QTest::newRow("account and box ticked") << 1 << true << true;
    QTest::newRow("box unticked") << 1 << false << false;
    QTest::newRow("no account") << 0 << true << false;
}

void RunControlTest::autoStartAfterStartup() {
    QFETCH(int, accounts);
    QFETCH(bool, autoRun);
    QFETCH(bool, running);
    RunHome env(accounts, 0, {}, autoRun);
    auto w = guitest::startWindow(env.options());
    // A home without an account gets no autostart entry, so the box stays unticked.
    QCOMPARE(child<QCheckBox>(*w, "autoRunBox")->isChecked(), autoRun && accounts > 0);
    QCOMPARE(w->runControl()->timer()->isActive(), running);
    QCOMPARE(startButton(*w)->text(),
             running ? QStringLiteral("停止运行(&R)") : QStringLiteral("开始运行(&R)"));
    if (running)
        QCOMPARE(w->statusText(), statusAt(kRunning));
}

void RunControlTest::forcedPassWorksAccountsAndKeepsRunState_data() {
    QTest::addColumn<int>("clicksBefore"); // on "开始运行" before "执行一次"
    QTest::addColumn<QString>("caption");
    QTest::addColumn<bool>("timerOn");
    QTest::newRow("idle") << 0 << QStringLiteral("开始运行(&R)") << false;
    QTest::newRow("running, between passes") << 1 << QStringLiteral("停止运行(&R)") << true;
    QTest::newRow("stopped") << 2 << QStringLiteral("继续运行(&R)") << false;
}

void RunControlTest::forcedPassWorksAccountsAndKeepsRunState() {
    QFETCH(int, clicksBefore);
    QFETCH(QString, caption);
    QFETCH(bool, timerOn);
    RunHome env(2);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    for (int i = 0; i < clicksBefore; ++i)
        clickStart(*w);
    QSignalSpy starts(rc, &RunControl::passStarted);
    QSignalSpy ends(rc, &RunControl::passEnded);

    clickRunOnce(*w);
    QCOMPARE(starts.count(), 1); // at once, not on a tick
    QVERIFY(rc->passInProgress());
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(ends.at(0).at(0).toBool(), true);

    QCOMPARE(startButton(*w)->text(), caption);
    QCOMPARE(rc->timer()->isActive(), timerOn);
    QCOMPARE(rc->timer()->interval(), Scheduler::PassIntervalMs);
    QCOMPARE(w->statusText(), statusAt(timerOn ? kRunning : kStopped));
    QVERIFY(!rc->passInProgress());
    QCOMPARE(rc->workerCount(), 0);
    // Beside the status, what the pass did; each account's line in its tooltip.
    const QString summary = QStringLiteral("本次执行 2 个账号：上架 4 件，推荐 0 件");
    QCOMPARE(rc->lastPassSummary(), summary);
    if (!timerOn)
        QCOMPARE(child<QLabel>(*w, "progressText")->text(), summary);
    QCOMPARE(child<QLabel>(*w, "progressText")->toolTip(),
             QStringLiteral("shop1：上架 2 件，推荐 0 件\nshop2：上架 2 件，推荐 0 件"));

    // Both accounts were worked, whatever their windows: each logged in once and relisted its limit.
    for (int i = 1; i <= 2; ++i) {
        const nlohmann::json shop = env.shop(i);
        QCOMPARE(shop.at("logins").get<int>(), 1);
        QCOMPARE(shop.at("onSale").size(), std::size_t(2));
    }
    // The worker's hand-overs arrived in the pass's order.
    const QStringList log = runLogTexts(*w);
    const qsizetype first = log.indexOf(QStringLiteral("正在检查 shop1 的设置."));
    const qsizetype firstDone = log.indexOf(QStringLiteral("shop1 检查完毕."));
    const qsizetype second = log.indexOf(QStringLiteral("正在检查 shop2 的设置."));
    const qsizetype secondDone = log.indexOf(QStringLiteral("shop2 检查完毕."));
    QVERIFY2(first > 0 && first < firstDone && firstDone < second && second < secondDone,
             qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY(log.contains(QStringLiteral("shop2 本次上架 2 件,推荐 0 件,评价 0 件.")));
    QCOMPARE(log.last(), summary); // the pass's end, in the run log too
    // One notice for the pass, naming both accounts, rather than the second replacing the first.
    QCOMPARE(w->notifier()->lastTitle(), QStringLiteral("2 个账号执行完毕"));
    QCOMPARE(w->notifier()->lastText(),
             QStringLiteral("shop1：上架 2 件，推荐 0 件\r\nshop2：上架 2 件，推荐 0 件"));
    QCOMPARE(child<QTableView>(*w, "execLogGrid")->model()->rowCount(), 2);
    QCOMPARE(rc->currentUser(), QStringLiteral("shop2"));

    // No further pass follows: the forced pass raised the interval, so not even the first tick of
    // a running timer comes within the first two seconds.
    QTest::qWait(Scheduler::FirstTickMs + 500);
    QCOMPARE(starts.count(), 1);
    QCOMPARE(env.shop(1).at("logins").get<int>(), 1);
}

void RunControlTest::editingControlsAreOffDuringAPass() {
    RunHome env(1);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    QCOMPARE(enabledEditing(*w), allEditing());

    env.clock().hold();
    clickRunOnce(*w);
    QTRY_COMPARE(env.clock().waiting(), 1);
    QCOMPARE(enabledEditing(*w), QStringList());
    QVERIFY(w->isBusy());
    // The start/stop button, the settings controls and "退出程序" stay usable.
    for (const char* name : {"startButton", "quitButton", "autoRunBox", "noticeBox", "relistLimitEdit"})
        QVERIFY2(child<QWidget>(*w, name)->isEnabled(), name);

    env.clock().release();
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(enabledEditing(*w), allEditing());
    QVERIFY(!w->isBusy());
    QCOMPARE(w->statusText(), statusAt(kStopped)); // a forced pass does not switch running on
}

void RunControlTest::firstTickAfterTwoSecondsThenFiftySeconds() {
    RunHome env(1);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy starts(rc, &RunControl::passStarted);
    QSignalSpy ends(rc, &RunControl::passEnded);

    clickStart(*w);
    QCOMPARE(rc->timer()->interval(), Scheduler::FirstTickMs);
    QVERIFY(starts.wait(Scheduler::FirstTickMs + 3000)); // the tick starts the pass
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(rc->timer()->interval(), Scheduler::PassIntervalMs);
    QVERIFY(rc->timer()->isActive());
    QCOMPARE(startButton(*w)->text(), QStringLiteral("停止运行(&R)"));
    QCOMPARE(env.shop(1).at("logins").get<int>(), 1); // the due account was worked

    // Stopping and continuing keeps the raised interval: the next pass is 50 s away, not 2.
    clickStart(*w);
    clickStart(*w);
    QCOMPARE(rc->timer()->interval(), Scheduler::PassIntervalMs);
    QVERIFY(rc->timer()->isActive());
    QVERIFY(!starts.wait(Scheduler::FirstTickMs + 500));
}

void RunControlTest::stopDuringPassEndsItAndBringsControlsBack() {
    RunHome env(2);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    env.clock().hold();
    clickStart(*w);
    rc->onTick(); // the tick, without waiting for it
    QTRY_COMPARE(env.clock().waiting(), 1);

    clickStart(*w);
    QCOMPARE(startButton(*w)->text(), QStringLiteral("继续运行(&R)"));
    QCOMPARE(w->statusText(), statusAt(kStopped));
    QVERIFY(!rc->passInProgress()); // forgotten at once
    QCOMPARE(rc->workingCount(), 1);
    QVERIFY(w->isBusy()); // until the stopped pass has ended

    env.clock().release();
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(ends.at(0).at(0).toBool(), false);
    QCOMPARE(rc->workerCount(), 0);
    QCOMPARE(enabledEditing(*w), allEditing());
    QCOMPARE(w->statusText(), statusAt(kStopped));
    QCOMPARE(startButton(*w)->text(), QStringLiteral("继续运行(&R)"));
    // Stopped before its login: no shop was worked, no row written.
    QCOMPARE(env.shop(1).at("logins").get<int>(), 0);
    QCOMPARE(env.shop(2).at("logins").get<int>(), 0);
    QCOMPARE(env.execLogRows(), 0);
    // The run log says what the stop does to the pass; a pass that worked no account adds no line.
    const QStringList log = runLogTexts(*w);
    QVERIFY2(log.contains(QStringLiteral("停止运行：正在进行的执行做完当前一步后结束，已做的记入执行记录。")),
             qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY2(!log.join(QLatin1Char('\n')).contains(QStringLiteral("本次执行")),
             qPrintable(log.join(QLatin1Char('\n'))));
}

void RunControlTest::stopThenContinueNeverRunsTwoWorkers() {
    RunHome env(2);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();

    // Sampled all along, and at every start, as the workers report it themselves.
    int mostWorking = 0;
    QTimer sampler;
    sampler.setInterval(1);
    connect(&sampler, &QTimer::timeout, this,
            [&] { mostWorking = std::max(mostWorking, rc->workingCount()); });
    sampler.start();
    QList<int> workingAtStart;
    connect(rc, &RunControl::passStarted, this, [&] { workingAtStart << rc->workingCount(); });
    struct End {
        bool current, busy, inProgress;
        QStringList enabled;
    };
    QList<End> endsSeen;
    connect(rc, &RunControl::passEnded, this, [&](bool current) {
        endsSeen << End{current, w->isBusy(), rc->passInProgress(), enabledEditing(*w)};
    });

    env.clock().hold();
    clickStart(*w);
    rc->onTick();
    QTRY_COMPARE(env.clock().waiting(), 1); // the first worker stands still

    clickStart(*w); // "停止运行"
    clickStart(*w); // "继续运行"
    QCOMPARE(startButton(*w)->text(), QStringLiteral("停止运行(&R)"));
    rc->onTick(); // the next tick: a new pass, held while the stopped worker is still working
    QVERIFY(rc->passInProgress());
    QVERIFY(rc->passHeld());
    QCOMPARE(rc->workerCount(), 2);
    QCOMPARE(rc->workingCount(), 1);
    QVERIFY(w->isBusy());
    rc->onTick(); // a tick that finds a pass in progress does nothing
    QCOMPARE(rc->workerCount(), 2);

    env.clock().release();
    QTRY_COMPARE_WITH_TIMEOUT(endsSeen.size(), 2, 30000);
    sampler.stop();

    QCOMPARE(workingAtStart, QList<int>({1, 1}));
    QCOMPARE(mostWorking, 1);
    // The stopped worker's late end neither ended the later pass nor gave the controls back.
    QCOMPARE(endsSeen[0].current, false);
    QVERIFY(endsSeen[0].busy);
    QVERIFY(endsSeen[0].inProgress);
    QCOMPARE(endsSeen[0].enabled, QStringList());
    QCOMPARE(endsSeen[1].current, true);
    QCOMPARE(enabledEditing(*w), allEditing());
    QCOMPARE(rc->workerCount(), 0);
    // Only the later pass worked the shops.
    QCOMPARE(env.shop(1).at("logins").get<int>(), 1);
    QCOMPARE(env.shop(2).at("logins").get<int>(), 1);
    QCOMPARE(env.execLogRows(), 2);
}

void RunControlTest::closeDuringPassJoinsTheWorker_data() {
    QTest::addColumn<int>("where");
    QTest::newRow("in a pause") << int(CloseIn::Pause);
    QTest::newRow("in a request") << int(CloseIn::Request);
    QTest::newRow("waiting for its run-log line") << int(CloseIn::RunLogWait);
}

void RunControlTest::closeDuringPassJoinsTheWorker() {
    QFETCH(int, where);
    const auto in = CloseIn(where);
    // Accepts connections and never answers: the login's request stays in flight.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    const QString host =
        in == CloseIn::Request ? QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()) : QString();
    RunHome env(1, in == CloseIn::Pause ? 1000 : 0, host);
    const store::DateTime lastBefore = env.home().account(QStringLiteral("shop1")).date("LastExcute");
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy closed(w.get(), &MainWindow::closed);

    if (in == CloseIn::RunLogWait)
        env.clock().hold();
    clickRunOnce(*w);
    std::thread releaser;
    switch (in) {
    case CloseIn::Pause: // the pause of 800 ms x 1000 that follows this line
        QTRY_VERIFY_WITH_TIMEOUT(runLogTexts(*w).contains(QStringLiteral("正在检查 shop1 的设置.")), 10000);
        break;
    case CloseIn::Request:
        QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 10000);
        break;
    case CloseIn::RunLogWait:
        // Let the worker go on while the UI thread is inside the close: its next step hands over
        // a run-log line that the UI thread cannot add before the worker has ended.
        QTRY_COMPARE(env.clock().waiting(), 1);
        releaser = std::thread([&env] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            env.clock().release();
        });
        break;
    }
    QCOMPARE(rc->workingCount(), 1);

    w->quitProgram();
    if (releaser.joinable())
        releaser.join();
    QCOMPARE(closed.count(), 1);
    QCOMPARE(rc->workerCount(), 0);
    QCOMPARE(rc->workingCount(), 0);
    // What the worker handed over comes before the window's last line, which ends the saved log.
    const QStringList saved = savedRunLog(env.home());
    QVERIFY(!saved.isEmpty());
    QVERIFY2(saved.last().endsWith(QStringLiteral("  程序关闭...")), qPrintable(saved.last()));
    QCOMPARE(saved.filter(QStringLiteral("正在检查 shop1 的设置.")).size(), 1);
    // The stopped account keeps no trace of an execution.
    QCOMPARE(env.execLogRows(), 0);
    QVERIFY(env.home().account(QStringLiteral("shop1")).date("LastExcute") == lastBefore);
    // Nothing arrives after the close.
    const QStringList after = w->runLog()->lines();
    QTest::qWait(200);
    QCOMPARE(w->runLog()->lines(), after);
}

// The tray's "退出" during a pass asks nothing; the pass ends at its next safe point with its
// execution-log row for what it did, as "停止运行" ends it, and then the program's loop ends.
void RunControlTest::trayQuitDuringPassKeepsTheRowAndEnds() {
    // The trades page is asked for after the relisting and never answered: the pass stands in the
    // rating chore with two items relisted.
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RunHome env(1);
    env.pointRoleAt("TRADE_HOST", QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    env.home().openDb()->execute("UPDATE users SET AutoComment = 1");
    auto w = guitest::startWindow(env.options());
    MessageBox::clearShown();
    clickRunOnce(*w);
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);
    QCOMPARE(env.shop(1).at("onSale").size(), std::size_t(2));
    QCOMPARE(env.execLogRows(), 0);
    QCOMPARE(w->runControl()->workingCount(), 1);

    // The program's loop, which the window's end quits (as main() wires it); bounded, so that a
    // quit that never ends fails rather than hangs.
    QEventLoop program;
    connect(w.get(), &MainWindow::closed, &program, &QEventLoop::quit);
    QTimer::singleShot(0, w.get(), [&] {
        for (QAction* action : w->notifier()->menu()->actions())
            if (action->objectName() == QLatin1String("quitAction"))
                action->trigger();
    });
    QTimer::singleShot(30000, &program, [&] { program.exit(1); });
    QCOMPARE(program.exec(), 0);

    QVERIFY(MessageBox::shown().empty());
    QVERIFY(!w->isVisible());
    QCOMPARE(w->runControl()->workerCount(), 0);
    const auto rows = env.home().openDb()->query("SELECT username, Remark, isExec FROM ExcLog");
    QCOMPARE(rows.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(rows[0].text("username")), QStringLiteral("shop1"));
    QCOMPARE(QString::fromStdString(rows[0].text("Remark")),
             QStringLiteral("上架 2 件,推荐 0 件,评价 0 件；中途停止"));
    QCOMPARE(rows[0].integer("isExec"), 1LL);
    const QStringList saved = savedRunLog(env.home());
    QVERIFY(!saved.isEmpty());
    QCOMPARE(
        saved.filter(QStringLiteral("退出：正在进行的执行做完当前一步后结束，已做的记入执行记录。")).size(),
        1);
    QCOMPARE(saved.filter(QStringLiteral("shop1 的检查中途停止，已做的记入执行记录：")).size(), 1);
    QVERIFY2(saved.last().endsWith(QStringLiteral("  程序关闭...")), qPrintable(saved.last()));
}

void RunControlTest::stopSignalDuringRunOnceEndsCleanly() {
    QTcpServer silent;
    QVERIFY(silent.listen(QHostAddress::LocalHost));
    RunHome env(1, 0, QStringLiteral("127.0.0.1:%1").arg(silent.serverPort()));
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), env.home().xdg());
    program.setProcessEnvironment(environment);
    program.start(QStringLiteral(VENDREL_PROGRAM),
                  {QStringLiteral("--home"), env.home().home(), QStringLiteral("--run-once")});
    QVERIFY(program.waitForStarted());
    // "--run-once" clicked "执行一次": the login request arrives and is never answered.
    QTRY_VERIFY_WITH_TIMEOUT(silent.hasPendingConnections(), 20000);

    program.terminate();
    QVERIFY(program.waitForFinished(20000));
    QCOMPARE(program.exitStatus(), QProcess::NormalExit);
    QCOMPARE(program.exitCode(), 0);
    const QStringList saved = savedRunLog(env.home());
    QVERIFY(!saved.isEmpty());
    QVERIFY(saved.filter(QStringLiteral("正在检查 shop1 的设置.")).size() == 1);
    QVERIFY2(saved.last().endsWith(QStringLiteral("  程序关闭...")), qPrintable(saved.last()));
}

void RunControlTest::passWithoutDataFileTellsWhy() {
    TestHome home;
    home.writeFile(QStringLiteral("vendrel_Config.ini"), "[Config]\nAutoRun=0\n");
    auto w = guitest::startWindow(home.options());
    // Start-up told why the data file did not open, the engine's reason behind 详情; the pass tells it
    // again in the words the run log knows: the box's first line, then that reason.
    QCOMPARE(MessageBox::shown().size(), std::size_t(1));
    const MessageBox::Shown box = MessageBox::shown().front();
    QVERIFY2(box.text.startsWith(QStringLiteral("找不到数据文件： ")), qPrintable(box.text));
    QVERIFY(!box.details.isEmpty());
    const QString why = box.text.section(QLatin1Char('\n'), 0, 0) + QLatin1Char(' ') + box.details;
    RunControl* rc = w->runControl();
    QSignalSpy statuses(rc, &RunControl::statusTextChanged);
    QSignalSpy ends(rc, &RunControl::passEnded);

    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(runLogTexts(*w).last(), why);
    QStringList shown;
    for (const QList<QVariant>& status : statuses)
        shown << status.at(0).toString();
    QCOMPARE(shown.size(), 2);
    QVERIFY2(shown[0].endsWith(QStringLiteral("   ") + why), qPrintable(shown[0]));
    // A forced pass while idle ends on the stopped text: running was never switched on.
    QVERIFY2(shown[1].endsWith(kStopped), qPrintable(shown[1]));
    QCOMPARE(enabledEditing(*w), allEditing());
    QCOMPARE(rc->workerCount(), 0);
}

void RunControlTest::previewListsWhatAPassWouldDoAndChangesNothing() {
    RunHome env(2);
    const store::DateTime lastBefore = env.home().account(QStringLiteral("shop1")).date("LastExcute");
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    MessageBox::clearShown();

    env.clock().hold();
    guitest::click(*w, "previewButton");
    QTRY_COMPARE(env.clock().waiting(), 1);
    QCOMPARE(enabledEditing(*w), QStringList()); // a preview is a pass: no editing meanwhile
    env.clock().release();
    QVERIFY(waitForEnds(ends, 1));

    // One box lists both shops: the limit's worth of their first ticked category, nothing else.
    QCOMPARE(MessageBox::shown().size(), std::size_t(1));
    const QString listing = MessageBox::shown().front().text;
    for (int i = 1; i <= 2; ++i) {
        const QString shop = QString::fromStdString(RunHome::name(i));
        QVERIFY2(listing.contains(
                     QStringLiteral("预览 %1：\n  将上架 2 件：\n    仓库(1) 宝贝 %2-").arg(shop).arg(i)),
                 qPrintable(listing));
    }
    QVERIFY2(listing.contains(QStringLiteral("您没有使用自动评价功能")), qPrintable(listing));
    QVERIFY(runLogTexts(*w).filter(QStringLiteral("预览 shop2：")).size() == 1);

    // The marketplace was only read: every post went to the login or the on-sale search, and the
    // shops hold what they held.
    const nlohmann::json state = env.simState();
    int posts = 0;
    for (const auto& request : state.at("requestLog")) {
        if (request.at("method") != "POST")
            continue;
        ++posts;
        const std::string path = request.at("path");
        QVERIFY2(path == "/member/login.jhtml" || path == "/auction/goods/goods_on_sale.htm", path.c_str());
    }
    QVERIFY(posts >= 2);
    for (int i = 1; i <= 2; ++i) {
        QCOMPARE(env.shop(i).at("warehouse").size(), std::size_t(4));
        QCOMPARE(env.shop(i).at("onSale").size(), std::size_t(0));
        QVERIFY(env.shop(i).at("posts").empty());
    }
    // Nor the data file: no execution-log row, no stamp; running was not switched on.
    QCOMPARE(env.execLogRows(), 0);
    QCOMPARE(child<QTableView>(*w, "execLogGrid")->model()->rowCount(), 0);
    QVERIFY(env.home().account(QStringLiteral("shop1")).date("LastExcute") == lastBefore);
    QCOMPARE(startButton(*w)->text(), QStringLiteral("开始运行(&R)"));
    QCOMPARE(w->statusText(), statusAt(kStopped));
    QCOMPARE(enabledEditing(*w), allEditing());
}

void RunControlTest::progressShowsAccountChoreAndCountThenTheNextPass() {
    RunHome env(2);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    auto* label = child<QLabel>(*w, "progressText");
    auto* tray = w->findChild<QSystemTrayIcon*>(QStringLiteral("trayIcon"));
    QVERIFY(tray);
    QSignalSpy progress(rc, &RunControl::progressChanged);
    QSignalSpy ends(rc, &RunControl::passEnded);

    clickStart(*w); // the first pass comes on the tick two seconds later
    QVERIFY(waitForEnds(ends, 1, Scheduler::FirstTickMs + 30000));
    QStringList texts;
    for (const QList<QVariant>& args : progress)
        texts << args.at(0).toString();
    // Running, the first tick two seconds ahead of the window's clock; then each account with its
    // number, each chore with its running count; then the next pass, 50 s ahead.
    QVERIFY2(texts.first().startsWith(QStringLiteral("下次检查：09:00:0")), qPrintable(texts.first()));
    const QStringList pass = texts.mid(1, texts.size() - 2);
    const QStringList expected = {
        QStringLiteral("shop1 (1/2) 登录"),      QStringLiteral("shop1 (1/2) 上架 0 件"),
        QStringLiteral("shop1 (1/2) 上架 2 件"), QStringLiteral("shop1 (1/2) 推荐 0 件"),
        QStringLiteral("shop2 (2/2) 登录"),      QStringLiteral("shop2 (2/2) 上架 0 件"),
        QStringLiteral("shop2 (2/2) 上架 2 件"), QStringLiteral("shop2 (2/2) 推荐 0 件")};
    QVERIFY2(pass == expected, qPrintable(texts.join(QLatin1Char('|'))));
    QVERIFY2(QRegularExpression(QStringLiteral("^下次检查：09:00:(4\\d|50)$")).match(texts.last()).hasMatch(),
             qPrintable(texts.last()));
    QCOMPARE(label->text(), texts.last());
    QCOMPARE(tray->toolTip(), w->windowTitle() + QLatin1Char('\n') + texts.last());

    clickStart(*w); // stopped: nothing is coming; what the last pass did stays to be read
    const QString summary = QStringLiteral("本次执行 2 个账号：上架 4 件，推荐 0 件");
    QCOMPARE(label->text(), summary);
    QCOMPARE(tray->toolTip(), w->windowTitle() + QLatin1Char('\n') + summary);
}

void RunControlTest::failedLoginWaitsBetweenScheduledPasses() {
    RunHome env(1);
    // The shop's password was changed on the marketplace since it was added here.
    env.home().openDb()->execute("UPDATE users SET password = ? WHERE username = ?",
                                 {std::string("stale"), RunHome::name(1)});
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    const QString tried = QStringLiteral("正在检查 shop1 的设置.");
    auto tries = [&] { return runLogTexts(*w).filter(tried).size(); };

    clickStart(*w);
    rc->onTick(); // the window's clock stands still: the next tick is well inside the 5 minutes
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(tries(), 1);
    const QStringList failed = runLogTexts(*w).filter(QStringLiteral("shop1 登录失败！"));
    QCOMPARE(failed.size(), 1);
    QVERIFY2(failed.front().contains(QStringLiteral("下次自动登录不早于 2024-11-15 09:05:00")),
             qPrintable(failed.front()));
    rc->onTick();
    QVERIFY(waitForEnds(ends, 2));
    QCOMPARE(tries(), 1);
    // "执行一次" tries it anyway.
    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 3));
    QCOMPARE(tries(), 2);
    QCOMPARE(env.execLogRows(), 2);
}

// A failed login is seen even when nothing else was worth a notice: a notice naming the account
// when it starts failing (not again while it keeps failing), the status after the pass names how
// many accounts failed, and the outcome of each account is kept. Every line shown is in
// "RunLog.txt" at once, not only at close.
void RunControlTest::failedAccountIsSeenOncePerStreak() {
    RunHome env(2);
    env.home().openDb()->execute("UPDATE users SET password = ? WHERE username = ?",
                                 {std::string("stale"), RunHome::name(1)});
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    QSignalSpy notices(rc, &RunControl::notice);
    auto failureNotices = [&] {
        int n = 0;
        for (const auto& notice : notices)
            n += notice.at(1).toString().contains(QStringLiteral("shop1 登录失败：")) ? 1 : 0;
        return n;
    };

    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(failureNotices(), 1);
    // One notice for the pass: the account that went through and the one that failed, the login's
    // reason whole.
    QCOMPARE(w->notifier()->lastTitle(), QStringLiteral("1 个账号执行完毕，1 个失败"));
    QVERIFY2(w->notifier()->lastText().startsWith(QStringLiteral("shop1 登录失败：")),
             qPrintable(w->notifier()->lastText()));
    QVERIFY2(w->notifier()->lastText().contains(QStringLiteral("\r\nshop2：上架 2 件")),
             qPrintable(w->notifier()->lastText()));
    QCOMPARE(w->statusText(), statusAt(kStopped + QStringLiteral("  本次 1 个账号失败。")));
    QCOMPARE(rc->lastPassFailures(), 1);
    const auto shop1 = rc->lastOutcome(RunHome::name(1));
    QVERIFY(shop1);
    QCOMPARE(shop1->result, automation::AccountOutcome::Result::LoginFailed);
    const auto shop2 = rc->lastOutcome(RunHome::name(2));
    QVERIFY(shop2);
    QCOMPARE(shop2->result, automation::AccountOutcome::Result::Done);
    QCOMPARE(shop2->relisted, 2);

    // Still failing: no second notice, but the status still says so. (A notice shop2 asked for would
    // name shop1's failure again, as every notice of a pass names its failures.)
    env.home().openDb()->execute("UPDATE users SET ShowInfoTip = 0 WHERE username = ?", {RunHome::name(2)});
    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 2));
    QCOMPARE(failureNotices(), 1);
    QCOMPARE(w->statusText(), statusAt(kStopped + QStringLiteral("  本次 1 个账号失败。")));

    // The password put right ends the streak; the next failure is news again.
    env.home().openDb()->execute("UPDATE users SET password = ? WHERE username = ?",
                                 {RunHome::password(1), RunHome::name(1)});
    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 3));
    QCOMPARE(w->statusText(), statusAt(kStopped));
    QCOMPARE(rc->lastPassFailures(), 0);
    env.home().openDb()->execute("UPDATE users SET password = ? WHERE username = ?",
                                 {std::string("stale"), RunHome::name(1)});
    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 4));
    QCOMPARE(failureNotices(), 2);

    // The file holds every line shown so far, with the window still open.
    QStringList shown = w->runLog()->lines();
    shown.removeAll(QString());
    QCOMPARE(savedRunLog(env.home()), shown);
}

namespace {

QListWidgetItem* accountItem(const MainWindow& w, int i) {
    const auto items = child<QListWidget>(w, "accountList")
                           ->findItems(QString::fromStdString(RunHome::name(i)), Qt::MatchExactly);
    return items.isEmpty() ? nullptr : items.front();
}

bool sameIcon(const QIcon& a, const QIcon& b) {
    return a.pixmap(24, 24).toImage() == b.pixmap(24, 24).toImage();
}

} // namespace

// After a pass each account shows how it ended (icon, the reason in the tooltip), when that was and
// when it is due next: the failed one after its login wait, the worked one after its interval.
void RunControlTest::accountListShowsEachAccountsLastPass() {
    RunHome env(2);
    env.home().openDb()->execute("UPDATE users SET password = ? WHERE username = ?",
                                 {std::string("stale"), RunHome::name(1)});
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    using app::AccountGlance;
    QTRY_VERIFY(accountItem(*w, 1) && accountItem(*w, 1)->data(AccountGlance::LinesRole).isValid());
    for (int i : {1, 2}) {
        QListWidgetItem* item = accountItem(*w, i);
        QCOMPARE(item->data(AccountGlance::ResultRole).toInt(), -1);
        // Added an hour ago (stamped 6 minutes before that) with an interval of 5 minutes: due now, and
        // never executed.
        QCOMPARE(item->data(AccountGlance::LinesRole).toString(), QStringLiteral("从未执行\n下次 09:00"));
        QVERIFY(sameIcon(item->icon(), app::accountIcon()));
    }

    clickRunOnce(*w);
    QVERIFY(waitForEnds(ends, 1));
    const QDateTime passAt = app::toQDateTime(kNow);
    const QDateTime fiveLater = app::toQDateTime(kNow + std::chrono::minutes(5));
    struct Expected {
        int account;
        automation::AccountOutcome::Result result;
        QIcon icon;
        QString inToolTip;
    } expected[] = {
        {1, automation::AccountOutcome::Result::LoginFailed, app::failedIcon(),
         QStringLiteral("上次结果：登录失败！请检查您的用户名、密码或网络: ")},
        {2, automation::AccountOutcome::Result::Done, app::doneIcon(),
         QStringLiteral("上次结果：完成：上架 2 件")},
    };
    for (const Expected& e : expected) {
        const QListWidgetItem* item = accountItem(*w, e.account);
        QVERIFY(item);
        const QByteArray where = QByteArray::fromStdString(RunHome::name(e.account));
        QVERIFY2(item->data(AccountGlance::ResultRole).toInt() == static_cast<int>(e.result), where);
        QVERIFY2(sameIcon(item->icon(), e.icon), where);
        QVERIFY2(item->toolTip().contains(e.inToolTip), qPrintable(item->toolTip()));
        QCOMPARE(item->data(AccountGlance::LastPassRole).toDateTime(), passAt);
        // The failed login waits 5 minutes; the worked account waits for its interval of 5.
        QCOMPARE(item->data(AccountGlance::NextDueRole).toDateTime(), fiveLater);
        QCOMPARE(item->data(AccountGlance::LinesRole).toString(), QStringLiteral("上次 09:00\n下次 09:05"));
    }
    QVERIFY(!sameIcon(app::failedIcon(), app::doneIcon()));
}

void RunControlTest::testLoginSaysHowItWentAndWritesNothing_data() {
    QTest::addColumn<QString>("password");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("said");
    QTest::newRow("right password") << QStringLiteral("pw1") << true << QStringLiteral("shop1 登录成功");
    QTest::newRow("wrong password") << QStringLiteral("stale") << false
                                    << QStringLiteral("shop1 登录失败！请检查您的用户名、密码或网络: ");
}

// "测试登录" signs in on a thread of its own while the window goes on; no pass starts meanwhile,
// and neither the account's row nor the execution log changes.
void RunControlTest::testLoginSaysHowItWentAndWritesNothing() {
    QFETCH(QString, password);
    QFETCH(bool, ok);
    QFETCH(QString, said);
    RunHome env(1);
    env.home().openDb()->execute("UPDATE users SET password = ? WHERE username = ?",
                                 {password.toStdString(), RunHome::name(1)});
    const store::Row before = env.home().account(QStringLiteral("shop1"));
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy tested(rc, &RunControl::loginTested);
    MessageBox::clearShown();

    w->accountActions()->testLogin(QStringLiteral("shop1"));
    QVERIFY(rc->loginTestRunning());
    QCOMPARE(enabledEditing(*w), QStringList());
    rc->onTick();
    QVERIFY(!rc->passInProgress());
    QVERIFY(tested.wait(30000));
    QCOMPARE(tested.front().at(1).toBool(), ok);
    QCOMPARE(enabledEditing(*w), allEditing());
    QCOMPARE(MessageBox::shown().size(), std::size_t(1));
    QVERIFY2(MessageBox::shown().front().text.startsWith(said), qPrintable(MessageBox::shown().front().text));
    QCOMPARE(MessageBox::shown().front().icon,
             ok ? MessageBox::Icon::Information : MessageBox::Icon::Critical);
    QCOMPARE(env.execLogRows(), 0);
    const store::Row after = env.home().account(QStringLiteral("shop1"));
    QVERIFY(after.date("LastExcute") == before.date("LastExcute"));
    QVERIFY(runLogTexts(*w).filter(QStringLiteral("测试登录 shop1：")).size() == 1);
}

// While a pass works neither action runs: each says why, no dialog opens, nothing is written.
void RunControlTest::accountActionsWaitForThePass() {
    RunHome env(1);
    auto w = guitest::startWindow(env.options());
    RunControl* rc = w->runControl();
    QSignalSpy ends(rc, &RunControl::passEnded);
    QSignalSpy tested(rc, &RunControl::loginTested);
    env.clock().hold();
    clickRunOnce(*w);
    QTRY_COMPARE(env.clock().waiting(), 1);
    MessageBox::clearShown();
    int dialogs = 0;
    // Should a dialog open after all, it is counted and closed rather than left to hang the test.
    QTimer guard;
    connect(&guard, &QTimer::timeout, [&] {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++dialogs;
            dialog->reject();
        }
    });
    guard.start(100);

    w->accountActions()->changePassword(QStringLiteral("shop1"));
    w->accountActions()->testLogin(QStringLiteral("shop1"));
    QCOMPARE(guitest::shownTexts(),
             (QStringList{QStringLiteral("正在执行任务，请等本次执行结束后再修改密码。"),
                          QStringLiteral("正在执行任务，请等本次执行结束后再测试登录。")}));
    QCOMPARE(dialogs, 0);
    QVERIFY(!rc->loginTestRunning());
    env.clock().release();
    QVERIFY(waitForEnds(ends, 1));
    QCOMPARE(tested.count(), 0);
    QCOMPARE(QString::fromStdString(env.home().account(QStringLiteral("shop1")).text("password")),
             QStringLiteral("pw1"));
}

QTEST_MAIN(RunControlTest)
#include "RunControlTest.moc"
