#include "RunControl.h"

#include "Convert.h"
#include "QtPassHost.h"

#include "automation/AccountPass.h"
#include "automation/LoginCheck.h"
#include "market/StopSignal.h"

#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

#include <algorithm>
#include <chrono>

namespace vendrel::app {

// The host lives as long as its worker: it is destroyed after the worker, which holds a reference.
struct RunControl::Pass {
    std::unique_ptr<QtPassHost> host;
    std::unique_ptr<automation::AccountPass> worker;
    bool started = false;
    QStringList previews; // a preview's listings so far
    // The pass's own notices, by account, held until its end so that the pass gives one notice.
    QString account;
    std::map<std::string, automation::FailureNotices::Notice> tips;
    int tipHideMs = 0;

    void requestStop() { worker->requestStop(); }
};

RunControl::RunControl(automation::PassConfig config, QObject* parent)
    : QObject(parent), m_config(std::move(config)) {
    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("scheduleTimer"));
    m_timer->setInterval(m_scheduler.intervalMs());
    connect(m_timer, &QTimer::timeout, this, &RunControl::onTick);
}

RunControl::~RunControl() {
    // Without the flush of shutdown(): calls still queued die with this object.
    m_shutDown = true;
    m_timer->stop();
    stopLoginTest();
    if (m_current)
        m_current->requestStop();
    for (auto& pass : m_retired)
        pass->requestStop();
    m_current.reset();
    m_retired.clear();
}

void RunControl::toggleRun() {
    if (m_shutDown)
        return;
    if (m_timer->isActive()) {
        m_timer->stop();
        m_state = State::Stopped;
        emit stateChanged(m_state);
        showStatus(tr("  程序已停止运行."));
        emit runLogLine(m_current ? tr("停止运行：正在进行的执行做完当前一步后结束，已做的记入执行记录。")
                                  : tr("停止运行。"));
        if (m_current)
            retireCurrent();
        emit progressChanged(idleProgress());
    } else {
        m_timer->start();
        m_state = State::Running;
        emit stateChanged(m_state);
        showStatus(tr(" 程序运行中..."));
        emit runLogLine(tr("开始运行。"));
        if (!m_current)
            emit progressChanged(idleProgress());
    }
}

void RunControl::onTick() {
    if (m_current || loginTestRunning())
        return; // a pass or a login test is in progress
    launch(false);
}

void RunControl::runOnce() {
    if (m_current || loginTestRunning())
        return;
    launch(true);
}

void RunControl::preview() {
    if (m_current || loginTestRunning())
        return;
    launch(true, true);
}

bool RunControl::testLogin(const QString& name, const std::string& password) {
    if (m_shutDown || m_current || retiredStillWorking() || loginTestRunning())
        return false;
    m_loginTestStop = std::make_unique<market::StopSignal>();
    emit editingAllowedChanged(false);
    showStatus(QStringLiteral("   ") + name + tr(" 正在测试登录……"));
    m_loginTest = std::thread([this, name, password, config = m_config, stop = m_loginTestStop.get()] {
        const automation::LoginCheck check = automation::checkLogin(config, fromQ(name), password, stop);
        // Queued to this object: if it goes first, the call dies with it.
        QMetaObject::invokeMethod(
            this, [this, name, ok = check.ok, text = toQ(check.text)] { finishLoginTest(name, ok, text); },
            Qt::QueuedConnection);
    });
    return true;
}

void RunControl::finishLoginTest(const QString& name, bool ok, const QString& text) {
    if (m_shutDown || !loginTestRunning())
        return;
    m_loginTest.join();
    m_loginTestStop.reset();
    emit editingAllowedChanged(true);
    showStatus(QStringLiteral("   ") + name + QLatin1Char(' ') + text);
    emit runLogLine(tr("测试登录 %1：%2").arg(name, text));
    emit loginTested(name, ok, text);
}

void RunControl::stopLoginTest() {
    if (!loginTestRunning())
        return;
    m_loginTestStop->request();
    m_loginTest.join();
    m_loginTestStop.reset();
}

void RunControl::launch(bool runOnce, bool preview) {
    if (m_shutDown)
        return;
    auto pass = std::make_unique<Pass>();
    pass->host = std::make_unique<QtPassHost>();
    automation::PassConfig config = m_config;
    config.scheduler = &m_scheduler; // failed logins wait across passes
    pass->worker = std::make_unique<automation::AccountPass>(std::move(config), *pass->host);
    pass->worker->setRunOnce(runOnce);
    pass->worker->setPreview(preview);

    // The host's signals come from the worker's thread; queued, they reach this object in the
    // order the pass made them, and die with it.
    QtPassHost* host = pass->host.get();
    connect(host, &QtPassHost::statusText, this, &RunControl::showStatus, Qt::QueuedConnection);
    connect(host, &QtPassHost::runLogLine, this, &RunControl::runLogLine, Qt::QueuedConnection);
    Pass* const launched = pass.get();
    connect(
        host, &QtPassHost::currentUserChanged, host,
        [launched](const QString& name) { launched->account = name; }, Qt::QueuedConnection);
    connect(
        host, &QtPassHost::notice, host,
        [launched](const QString& title, const QString& text, int hideMs) {
            launched->tips[fromQ(launched->account)] = {fromQ(title), fromQ(text)};
            launched->tipHideMs = hideMs;
        },
        Qt::QueuedConnection);
    connect(host, &QtPassHost::execLogRowWritten, this, &RunControl::execLogRowWritten, Qt::QueuedConnection);
    connect(
        host, &QtPassHost::currentUserChanged, this, [this](const QString& name) { m_currentUser = name; },
        Qt::QueuedConnection);
    connect(host, &QtPassHost::passEnded, this, &RunControl::passDone, Qt::QueuedConnection);
    // A stopped pass's progress is no longer news.
    connect(
        host, &QtPassHost::progressText, host,
        [this, launched](const QString& text) {
            if (m_current.get() == launched)
                emit progressChanged(text);
        },
        Qt::QueuedConnection);
    connect(
        host, &QtPassHost::previewText, host, [launched](const QString& text) { launched->previews << text; },
        Qt::QueuedConnection);

    m_current = std::move(pass);
    emit editingAllowedChanged(false);
    startHeldPass();
}

void RunControl::startHeldPass() {
    if (!m_current || m_current->started || retiredStillWorking())
        return;
    m_current->worker->start();
    m_current->started = true;
    // QTimer::setInterval starts a running timer over, as the timetable wants after a change.
    if (m_scheduler.passStarted())
        m_timer->setInterval(m_scheduler.intervalMs());
    emit passStarted();
}

void RunControl::retireCurrent() {
    std::unique_ptr<Pass> pass = std::move(m_current);
    pass->requestStop();
    // A held worker never started: no end will be reported, and nothing waits for it.
    if (pass->started)
        m_retired.push_back(std::move(pass));
}

bool RunControl::retiredStillWorking() const {
    return std::any_of(m_retired.begin(), m_retired.end(),
                       [](const std::unique_ptr<Pass>& pass) { return pass->worker->running(); });
}

void RunControl::passDone(quint64 serial) {
    if (m_shutDown)
        return;
    const bool current = m_current && m_current->worker->serial() == serial;
    std::unique_ptr<Pass> ended;
    if (current) {
        ended = std::move(m_current);
    } else {
        const auto it = std::find_if(m_retired.begin(), m_retired.end(),
                                     [serial](const auto& pass) { return pass->worker->serial() == serial; });
        if (it == m_retired.end())
            return;
        ended = std::move(*it);
        m_retired.erase(it);
    }
    // The report is the worker's last act: the join only waits for its thread to return.
    ended->worker->join();
    const bool previewDone = current && ended->worker->preview() && !ended->worker->stopRequested();
    const QStringList previews = ended->previews;
    // A preview changes nothing of the accounts, their failures included.
    const bool preview = ended->worker->preview();
    const int failures = preview ? 0 : takeOutcomes(ended->worker->outcomes(), ended->tips, ended->tipHideMs);
    ended.reset();
    // Only a pass that worked an account has something to say (most scheduled passes find none due).
    if (!preview && !m_lastPassDetails.isEmpty())
        emit runLogLine(m_lastPassSummary);

    if (m_current)
        startHeldPass();
    else if (!retiredStillWorking()) // another stopped worker may still be finishing its step
        emit editingAllowedChanged(true);
    // Only running is reported as running: a forced pass while idle or stopped, and a pass stopped
    // by "停止运行", end on the stopped text.
    // The status outlasts the pass: it says how many accounts failed in it.
    const QString failed = failures > 0 ? tr("  本次 %1 个账号失败。").arg(failures) : QString();
    showStatus((m_state == State::Running ? tr(" 程序运行中...") : tr("  程序已停止运行.")) + failed);
    if (!m_current)
        emit progressChanged(idleProgress());
    emit passEnded(current);
    if (previewDone)
        emit previewFinished(previews);
}

void RunControl::shutdown() {
    if (m_shutDown)
        return;
    m_timer->stop();
    stopLoginTest();
    std::vector<std::unique_ptr<Pass>> passes = std::move(m_retired);
    m_retired.clear();
    if (m_current)
        passes.push_back(std::move(m_current));
    for (auto& pass : passes)
        pass->requestStop();
    // The wait is bounded by the pass's own stop rule, the same as "停止运行": a pause ends at once
    // and a request in flight within 50 ms, so a worker ends within about a second, after writing
    // the execution-log row of the account it was working (one transaction). The one step a stop
    // does not cut is the showcase's recommendation post after its withdrawal, which would
    // otherwise leave the showcase empty: it waits at most for the request's time-out (TimeoutMs
    // of no answer, RequestDeadlineMs in all; 40 s and 180 s by default). Waiting longer than that
    // could only be a fault; exiting sooner would lose the row or the showcase.
    for (auto& pass : passes)
        pass->worker->join();
    // What the workers handed over before they ended still arrives, before the window's last
    // line; their ends are no longer handled.
    m_shutDown = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    passes.clear();
}

int RunControl::takeOutcomes(const std::vector<automation::AccountOutcome>& outcomes,
                             const std::map<std::string, automation::FailureNotices::Notice>& tips,
                             int tipHideMs) {
    int failures = 0;
    QStringList details;
    for (const automation::AccountOutcome& outcome : outcomes) {
        m_outcomes[outcome.account] = outcome;
        m_outcomeTimes[outcome.account] = m_config.clock.get().now();
        failures += outcome.failed() ? 1 : 0;
        details << toQ(outcome.summaryLine());
    }
    m_lastPassFailures = failures;
    m_lastPassSummary = toQ(automation::FailureNotices::passTotals(outcomes));
    m_lastPassDetails = details.join(QLatin1Char('\n'));
    emit accountOutcomesChanged();
    // Failures are shown whatever the account's notice setting: a failed account must not go unseen.
    if (const auto notice = m_failureNotices.passNotice(outcomes, tips)) {
        const bool ownTip = tips.size() == 1 && tips.begin()->second.title == notice->title;
        emit this->notice(toQ(notice->title), toQ(notice->text),
                          ownTip ? tipHideMs : automation::FailureNotices::kHideMs);
    }
    return failures;
}

std::optional<automation::AccountOutcome> RunControl::lastOutcome(const std::string& account) const {
    const auto it = m_outcomes.find(account);
    if (it == m_outcomes.end())
        return std::nullopt;
    return it->second;
}

std::optional<store::DateTime> RunControl::lastOutcomeAt(const std::string& account) const {
    const auto it = m_outcomeTimes.find(account);
    if (it == m_outcomeTimes.end())
        return std::nullopt;
    return it->second;
}

bool RunControl::passHeld() const {
    return m_current && !m_current->started;
}

int RunControl::workingCount() const {
    int n = m_current && m_current->worker->running() ? 1 : 0;
    for (const auto& pass : m_retired)
        n += pass->worker->running() ? 1 : 0;
    return n;
}

int RunControl::workerCount() const {
    return static_cast<int>(m_retired.size()) + (m_current ? 1 : 0);
}

QString RunControl::idleProgress() const {
    if (!m_timer->isActive())
        return m_lastPassSummary;
    const store::DateTime next =
        m_config.clock.get().now() + std::chrono::milliseconds(std::max(0, m_timer->remainingTime()));
    // "yyyy-mm-dd hh:mm:ss": the time of day is enough, the next pass is never a day away.
    return tr("下次检查：%1").arg(QString::fromStdString(store::formatDateTime(next)).mid(11));
}

void RunControl::showStatus(const QString& text) {
    emit statusTextChanged(dateTimeText(m_config.clock.get().now()) + text);
}

} // namespace vendrel::app
