#include "RunControl.h"

#include "Convert.h"
#include "QtPassHost.h"
#include "SettingsPage.h"
#include "TFmMain.h"

#include "automation/PassConfig.h"
#include "automation/AccountPass.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPushButton>
#include <QTimer>

#include <algorithm>

namespace vendrel::app {

// The host lives as long as its worker: it is destroyed after the worker, which holds a reference.
struct RunControl::Pass {
    std::unique_ptr<QtPassHost> host;
    std::unique_ptr<automation::AccountPass> worker;
    bool started = false;

    void requestStop() {
        worker->requestStop();
        host->abandonWaits();
    }
};

RunControl::RunControl(TFmMain& window) : m_window(window) {
    m_tmr = new QTimer(this);
    m_tmr->setObjectName(QStringLiteral("tmr"));
    m_tmr->setInterval(FirstInterval);
    connect(m_tmr, &QTimer::timeout, this, &RunControl::tmrTimer);
    connect(window.settingsPage()->startButton(), &QPushButton::clicked, this, &RunControl::btnStartClick);
    connect(window.settingsPage()->checkButton(), &QPushButton::clicked, this, &RunControl::btnCheckClick);
    connect(&window, &TFmMain::aboutToClose, this, &RunControl::shutdown);
}

RunControl::~RunControl() {
    // Without the flush of shutdown(): calls still queued die with this object.
    m_shutDown = true;
    m_tmr->stop();
    if (m_current)
        m_current->requestStop();
    for (auto& pass : m_retired)
        pass->requestStop();
    m_current.reset();
    m_retired.clear();
}

void RunControl::btnStartClick() {
    if (m_window.hasAccounts())
        ToggleRun();
    else
        m_window.ShowInfo(QStringLiteral("未添加账账户，请先添加账户再使用！"));
}

void RunControl::ToggleRun() {
    if (m_shutDown || !m_window.hasAccounts())
        return;
    QPushButton* btnStart = m_window.settingsPage()->startButton();
    if (m_tmr->isActive()) {
        m_tmr->stop();
        m_state = State::Stopped;
        btnStart->setText(QStringLiteral("继续运行"));
        setStatus("  程序已停止运行.");
        if (m_current)
            retireCurrent();
    } else {
        m_tmr->start();
        m_state = State::Running;
        btnStart->setText(QStringLiteral("停止运行"));
        setStatus(" 程序运行中...");
    }
}

void RunControl::tmrTimer() {
    if (m_current)
        return; // a pass is in progress
    launch(false);
}

void RunControl::btnCheckClick() {
    if (m_current)
        return;
    launch(true);
}

void RunControl::launch(bool runOnce) {
    if (m_shutDown)
        return;
    auto pass = std::make_unique<Pass>();
    pass->host = std::make_unique<QtPassHost>(*this, m_window);
    pass->worker = std::make_unique<automation::AccountPass>(passConfig(), *pass->host);
    pass->worker->setRunOnce(runOnce);
    m_current = std::move(pass);
    m_window.EnableEditing(false);
    startHeldPass();
}

void RunControl::startHeldPass() {
    if (!m_current || m_current->started || retiredStillWorking())
        return;
    m_current->worker->start();
    m_current->started = true;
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

void RunControl::passDone(std::uint64_t serial) {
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
    ended.reset();

    if (m_current)
        startHeldPass();
    else if (!retiredStillWorking()) // another stopped worker may still be finishing its step
        m_window.EnableEditing(true);
    setStatus(" 程序运行中...");
    emit passEnded(current);
}

void RunControl::shutdown() {
    if (m_shutDown)
        return;
    m_tmr->stop();
    std::vector<std::unique_ptr<Pass>> passes = std::move(m_retired);
    m_retired.clear();
    if (m_current)
        passes.push_back(std::move(m_current));
    for (auto& pass : passes)
        pass->requestStop();
    for (auto& pass : passes)
        pass->worker->join();
    // What the workers handed over before they ended still reaches the run log, before the
    // window's last line; their ends are no longer handled.
    m_shutDown = true;
    QCoreApplication::sendPostedEvents(this, QEvent::MetaCall);
    passes.clear();
}

void RunControl::raiseTimerInterval(int ms) {
    // Like the scheduling timer it stands for, an active timer starts over with the new interval.
    if (m_tmr->interval() < ms)
        m_tmr->setInterval(ms);
}

void RunControl::setCurrentUser(const QString& name) {
    m_curUser = name;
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

automation::PassConfig RunControl::passConfig() const {
    automation::PassConfig config =
        automation::passConfigFor(m_window.appPath(), m_window.settings(), m_window.clock());
    config.dataFile = m_window.dataFilePath();
    config.logPath = m_window.logPath();
    return config;
}

void RunControl::setStatus(const char* text) {
    m_window.setStatusText(systemDateTimeText(m_window.clock().now()) + QString::fromUtf8(text));
}

} // namespace vendrel::app
