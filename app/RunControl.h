#pragma once

#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

class QTimer;

namespace vendrel::automation {
class AccountPass;
struct PassConfig;
} // namespace vendrel::automation

namespace vendrel::app {

class QtPassHost;
class TFmMain;

// Running and passes in the window: the button "开始运行" / "停止运行" / "继续运行", the scheduling
// timer tmr, "执行一次", and the workers with the ends of their passes. UI thread only.
//
// At most one worker works on the accounts at a time. A stopped worker is forgotten at once (so
// that "继续运行" works while it finishes its step) but kept until it has ended and is joined; a
// pass created meanwhile is held and started only when no stopped worker is still working. Every
// worker object is destroyed here, on the UI thread, after its thread has been joined.
class RunControl : public QObject {
    Q_OBJECT
public:
    static constexpr int FirstInterval = 2000;
    static constexpr int PassInterval = 50000;

    enum class State { Idle, Running, Stopped };

    explicit RunControl(TFmMain& window);
    // Stops and joins every worker.
    ~RunControl() override;

    void btnStartClick();
    void ToggleRun();
    void tmrTimer();
    void btnCheckClick();
    // The window is closing: stop every worker and wait for it; lines they handed over still join
    // the run log. Nothing starts afterwards.
    void shutdown();

    // Called on the UI thread by the workers' hosts.
    void raiseTimerInterval(int ms);
    void setCurrentUser(const QString& name);
    // WM_PASSDONE: the end of the pass of the worker with this serial.
    void passDone(std::uint64_t serial);

    State state() const { return m_state; }
    QTimer* timer() const { return m_tmr; }
    // StartThr is set: a pass was started (perhaps still held) and its end has not come.
    bool passInProgress() const { return m_current != nullptr; }
    // The pass known as StartThr waits for a stopped worker to end.
    bool passHeld() const;
    // Workers whose thread is inside its pass, as the workers themselves report it.
    int workingCount() const;
    // Worker objects kept: the current one and the stopped ones not yet joined.
    int workerCount() const;
    QString CurUser() const { return m_curUser; }

signals:
    // A worker has just been started.
    void passStarted();
    // A pass's end has been handled; current tells whether it was the pass known as StartThr.
    void passEnded(bool current);

private:
    struct Pass;

    void launch(bool runOnce);
    void startHeldPass();
    void retireCurrent();
    bool retiredStillWorking() const;
    automation::PassConfig passConfig() const;
    void setStatus(const char* text);

    TFmMain& m_window;
    QTimer* m_tmr = nullptr;
    State m_state = State::Idle;
    std::unique_ptr<Pass> m_current; // StartThr
    std::vector<std::unique_ptr<Pass>> m_retired;
    bool m_shutDown = false;
    QString m_curUser; // the account being worked
};

} // namespace vendrel::app
