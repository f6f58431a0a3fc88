#pragma once

#include "automation/AccountOutcome.h"
#include "automation/FailureNotices.h"
#include "automation/PassConfig.h"
#include "automation/Scheduler.h"
#include "store/ExecLog.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

class QTimer;

namespace vendrel::market {
class StopSignal;
}

namespace vendrel::app {

// Running and passes: the scheduling timer (on the Scheduler's timetable), switching running on
// and off, the forced pass, and the workers with the ends of their passes. It tells whoever shows
// it what changed through its signals and knows nothing of the window. UI thread only.
//
// At most one worker works on the accounts at a time. A stopped worker is forgotten at once (so
// that running can be switched on again while it finishes its step) but kept until it has ended
// and is joined; a pass created meanwhile is held and started only when no stopped worker is still
// working. Every worker object is destroyed here, on the UI thread, after its thread has been
// joined.
class RunControl : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Running, Stopped };

    explicit RunControl(automation::PassConfig config, QObject* parent = nullptr);
    // Stops and joins every worker.
    ~RunControl() override;

    // Running on or off. Running starts the timer, whose ticks start a pass when none is in
    // progress; off asks the pass in progress to stop.
    void toggleRun();
    // The timer's tick.
    void onTick();
    // "执行一次": one pass now that ignores time windows and intervals; running keeps its state.
    void runOnce();
    // "预览": a forced pass that only signs in and reads; what it found comes as previewFinished.
    void preview();
    // "测试登录": signs the account in on a thread of its own as a pass would, writing nothing;
    // loginTested tells how it went. Refused (false) while a pass works or another test runs; no
    // pass starts while the test runs, since the marketplace would throw one of the two sessions out.
    bool testLogin(const QString& name, const std::string& password);
    bool loginTestRunning() const { return m_loginTest.joinable(); }
    // The window is closing: stop every worker and wait for it; lines they handed over still
    // arrive as runLogLine. Nothing starts afterwards.
    void shutdown();

    State state() const { return m_state; }
    QTimer* timer() const { return m_timer; }
    // A pass was started (perhaps still held) and its end has not come.
    bool passInProgress() const { return m_current != nullptr; }
    // The pass in progress waits for a stopped worker to end.
    bool passHeld() const;
    // Workers whose thread is inside its pass, as the workers themselves report it.
    int workingCount() const;
    // Worker objects kept: the current one and the stopped ones not yet joined.
    int workerCount() const;
    // The account the last worker reported working.
    QString currentUser() const { return m_currentUser; }
    // How the account ended the last pass that worked it (previews aside); none before that.
    std::optional<automation::AccountOutcome> lastOutcome(const std::string& account) const;
    // When that pass handed the outcome over.
    std::optional<store::DateTime> lastOutcomeAt(const std::string& account) const;
    // The failed accounts of the last pass that ended (previews aside).
    int lastPassFailures() const { return m_lastPassFailures; }
    // What the last pass that ended did (previews aside), on one line, and each account's line.
    QString lastPassSummary() const { return m_lastPassSummary; }
    QString lastPassDetails() const { return m_lastPassDetails; }
    // The end of the account's wait after failed logins; none when its last login did not fail.
    std::optional<store::DateTime> loginRetryAt(const std::string& account) const {
        return m_scheduler.loginRetryAt(account);
    }
    const automation::PassConfig& passConfig() const { return m_config; }

signals:
    void stateChanged(vendrel::app::RunControl::State state);
    // Off from the start of a pass until no worker works on the accounts any more.
    void editingAllowedChanged(bool allowed);
    // The status line, with the date and time in front.
    void statusTextChanged(const QString& text);
    void runLogLine(const QString& text);
    void notice(const QString& title, const QString& text, int hideMs);
    // A row a worker has written, for the end of the execution-log list shown.
    void execLogRowWritten(const vendrel::store::ExecLogEntry& entry);
    // A worker has just been started.
    void passStarted();
    // A pass's end has been handled; current tells whether it was the pass in progress.
    void passEnded(bool current);
    // Where things stand, for the status bar's progress field and the tray: during a pass the
    // account (i/n), the chore and its count; while running between passes the time of the next
    // pass; when not running what the last pass did (empty before any).
    void progressChanged(const QString& text);
    // A preview that was not stopped has ended: one listing per account, in the pass's order.
    void previewFinished(const QStringList& listings);
    // A pass has ended and lastOutcome() holds how its accounts ended.
    void accountOutcomesChanged();
    // A login test has ended: ok, and the text a pass would log ("登录成功" or why it failed).
    void loginTested(const QString& name, bool ok, const QString& text);

private:
    struct Pass;

    void launch(bool runOnce, bool preview = false);
    void startHeldPass();
    void retireCurrent();
    bool retiredStillWorking() const;
    void passDone(quint64 serial);
    // Keeps how the accounts ended and gives the pass's one notice (its tips and its failures); the
    // number of failed accounts.
    int takeOutcomes(const std::vector<automation::AccountOutcome>& outcomes,
                     const std::map<std::string, automation::FailureNotices::Notice>& tips, int tipHideMs);
    void showStatus(const QString& text);
    void finishLoginTest(const QString& name, bool ok, const QString& text);
    void stopLoginTest();
    // The progress text between passes.
    QString idleProgress() const;

    automation::PassConfig m_config;
    automation::Scheduler m_scheduler;
    QTimer* m_timer = nullptr;
    State m_state = State::Idle;
    std::unique_ptr<Pass> m_current;
    std::vector<std::unique_ptr<Pass>> m_retired;
    bool m_shutDown = false;
    QString m_currentUser;
    std::map<std::string, automation::AccountOutcome> m_outcomes;
    std::map<std::string, store::DateTime> m_outcomeTimes;
    std::unique_ptr<market::StopSignal> m_loginTestStop;
    std::thread m_loginTest;
    automation::FailureNotices m_failureNotices;
    int m_lastPassFailures = 0;
    QString m_lastPassSummary;
    QString m_lastPassDetails;
};

} // namespace vendrel::app
