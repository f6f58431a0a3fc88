#include "QtPassHost.h"

#include "Convert.h"
#include "RunControl.h"
#include "TFmMain.h"

#include "automation/AccountPass.h"

#include <QMetaObject>

namespace vendrel::app {

namespace {

template <class F> void post(RunControl& control, F&& call) {
    QMetaObject::invokeMethod(&control, std::forward<F>(call), Qt::QueuedConnection);
}

} // namespace

QtPassHost::QtPassHost(RunControl& control, TFmMain& window)
    : m_control(control), m_window(window), m_sync(std::make_shared<RunLogSync>()) {}

QtPassHost::~QtPassHost() = default;

void QtPassHost::abandonWaits() {
    {
        std::lock_guard lock(m_sync->mutex);
        m_sync->abandoned = true;
    }
    m_sync->added.notify_all();
}

void QtPassHost::showStatus(const std::string& text) {
    post(m_control, [window = &m_window, text = toQ(text)] {
        window->setStatusText(systemDateTimeText(window->clock().now()) + text);
    });
}

void QtPassHost::addRunLog(const std::string& text) {
    std::uint64_t ticket;
    {
        std::lock_guard lock(m_sync->mutex);
        ticket = ++m_sync->posted;
    }
    post(m_control, [window = &m_window, sync = m_sync, text = toQ(text), ticket] {
        window->AddRunLog(text);
        {
            std::lock_guard lock(sync->mutex);
            sync->done = ticket;
        }
        sync->added.notify_all();
    });
    // Never a blocking queued call: the UI thread joins a stopped worker, and would wait for a
    // worker that waits for it.
    std::unique_lock lock(m_sync->mutex);
    m_sync->added.wait(lock, [&] { return m_sync->done >= ticket || m_sync->abandoned; });
}

void QtPassHost::showTip(const std::string& title, const std::string& text, int hideMs) {
    post(m_control, [window = &m_window, title = toQ(title), text = toQ(text), hideMs] {
        window->ShowTip(title, text, hideMs);
    });
}

void QtPassHost::raiseTimerInterval(int ms) {
    post(m_control, [control = &m_control, ms] { control->raiseTimerInterval(ms); });
}

void QtPassHost::execLogWritten(const store::ExecLogEntry& entry) {
    post(m_control, [window = &m_window, entry] { window->appendExcLogRow(entry); });
}

void QtPassHost::setCurrentUser(const std::string& name) {
    post(m_control, [control = &m_control, name = toQ(name)] { control->setCurrentUser(name); });
}

void QtPassHost::passDone(const automation::AccountPass& worker) {
    post(m_control, [control = &m_control, serial = worker.serial()] { control->passDone(serial); });
}

} // namespace vendrel::app
