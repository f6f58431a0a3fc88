#pragma once

#include "automation/PassHost.h"

#include <QObject>
#include <QString>

namespace vendrel::app {

// The window's side of one worker: each call of the pass becomes a signal, emitted on the worker's
// thread, for an object on the UI thread to receive queued. The host knows nobody; one host per
// worker. Nothing waits for the UI thread: queued calls from one thread arrive in the order they
// were made, so run-log lines keep the order of the pass without the worker waiting for each.
class QtPassHost : public QObject, public automation::PassHost {
    Q_OBJECT
public:
    QtPassHost();
    ~QtPassHost() override;
    QtPassHost(const QtPassHost&) = delete;
    QtPassHost& operator=(const QtPassHost&) = delete;

    void showStatus(const std::string& text) override;
    void addRunLog(const std::string& text) override;
    void showTip(const std::string& title, const std::string& text, int hideMs) override;
    void execLogWritten(const store::ExecLogEntry& entry) override;
    void setCurrentUser(const std::string& name) override;
    void passDone(const automation::AccountPass& worker) override;
    void previewReady(const automation::AccountPreview& preview) override;
    void progress(const automation::PassProgress& progress) override;

signals:
    void statusText(const QString& text);
    void runLogLine(const QString& text);
    void notice(const QString& title, const QString& text, int hideMs);
    void execLogRowWritten(const vendrel::store::ExecLogEntry& entry);
    void currentUserChanged(const QString& name);
    void passEnded(quint64 serial);
    // What a preview found for one account, as the listing text.
    void previewText(const QString& text);
    void progressText(const QString& text);
};

} // namespace vendrel::app
