#pragma once

#include "automation/PassHost.h"

#include <QObject>
#include <QString>

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace vendrel::app {

// The window's side of one worker: each call of the pass becomes a signal, emitted on the worker's
// thread, for an object on the UI thread to receive queued. The host knows nobody; one host per
// worker, so that the stop of one worker releases only that worker's waits.
class QtPassHost : public QObject, public automation::PassHost {
    Q_OBJECT
public:
    QtPassHost();
    ~QtPassHost() override;
    QtPassHost(const QtPassHost&) = delete;
    QtPassHost& operator=(const QtPassHost&) = delete;

    // UI thread: the line handed over with this ticket is in the run log; the worker goes on.
    void lineAdded(quint64 ticket);
    // UI thread: the worker's stop was requested. A run-log wait in progress, and every later one,
    // ends at once: the UI thread may be about to join the worker and cannot add the line meanwhile.
    void abandonWaits();

    void showStatus(const std::string& text) override;
    // Waits until lineAdded(ticket) or abandonWaits(), so that lines keep the order of the pass.
    void addRunLog(const std::string& text) override;
    void showTip(const std::string& title, const std::string& text, int hideMs) override;
    void execLogWritten(const store::ExecLogEntry& entry) override;
    void setCurrentUser(const std::string& name) override;
    void passDone(const automation::AccountPass& worker) override;
    void previewReady(const automation::AccountPreview& preview) override;
    void progress(const automation::PassProgress& progress) override;

signals:
    void statusText(const QString& text);
    void runLogLine(const QString& text, quint64 ticket);
    void notice(const QString& title, const QString& text, int hideMs);
    void execLogRowWritten(const vendrel::store::ExecLogEntry& entry);
    void currentUserChanged(const QString& name);
    void passEnded(quint64 serial);
    // What a preview found for one account, as the listing text.
    void previewText(const QString& text);
    void progressText(const QString& text);

private:
    std::mutex m_mutex;
    std::condition_variable m_added;
    std::uint64_t m_posted = 0;
    std::uint64_t m_done = 0;
    bool m_abandoned = false;
};

} // namespace vendrel::app
