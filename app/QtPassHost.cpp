#include "QtPassHost.h"

#include "Convert.h"

#include "automation/AccountPass.h"
#include "automation/AccountPreview.h"
#include "automation/PassProgress.h"

#include <algorithm>

namespace vendrel::app {

QtPassHost::QtPassHost() = default;

QtPassHost::~QtPassHost() = default;

void QtPassHost::lineAdded(quint64 ticket) {
    {
        std::lock_guard lock(m_mutex);
        m_done = std::max<std::uint64_t>(m_done, ticket);
    }
    m_added.notify_all();
}

void QtPassHost::abandonWaits() {
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_added.notify_all();
}

void QtPassHost::showStatus(const std::string& text) {
    emit statusText(toQ(text));
}

void QtPassHost::addRunLog(const std::string& text) {
    std::uint64_t ticket;
    {
        std::lock_guard lock(m_mutex);
        ticket = ++m_posted;
    }
    emit runLogLine(toQ(text), ticket);
    // Never a blocking queued call: the UI thread joins a stopped worker, and would wait for a
    // worker that waits for it.
    std::unique_lock lock(m_mutex);
    m_added.wait(lock, [&] { return m_done >= ticket || m_abandoned; });
}

void QtPassHost::showTip(const std::string& title, const std::string& text, int hideMs) {
    emit notice(toQ(title), toQ(text), hideMs);
}

void QtPassHost::execLogWritten(const store::ExecLogEntry& entry) {
    emit execLogRowWritten(entry);
}

void QtPassHost::setCurrentUser(const std::string& name) {
    emit currentUserChanged(toQ(name));
}

void QtPassHost::previewReady(const automation::AccountPreview& preview) {
    emit previewText(toQ(preview.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void QtPassHost::progress(const automation::PassProgress& progress) {
    emit progressText(toQ(progress.text()));
}

void QtPassHost::passDone(const automation::AccountPass& worker) {
    emit passEnded(worker.serial());
}

} // namespace vendrel::app
