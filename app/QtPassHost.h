#pragma once

#include "automation/PassHost.h"

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>

namespace vendrel::app {

class RunControl;
class TFmMain;

// The window's side of one worker: every call is posted to the UI thread. One host per worker, so
// that the stop of one worker releases only that worker's waits.
//
// Posted calls are bound to the RunControl: once it is gone, calls still queued are dropped
// instead of reaching a window that no longer exists.
class QtPassHost : public automation::PassHost {
public:
    QtPassHost(RunControl& control, TFmMain& window);
    ~QtPassHost() override;
    QtPassHost(const QtPassHost&) = delete;
    QtPassHost& operator=(const QtPassHost&) = delete;

    // UI thread: the worker's stop was requested. A run-log wait in progress, and every later one,
    // ends at once: the UI thread may be about to join the worker and cannot add the line meanwhile.
    void abandonWaits();

    void showStatus(const std::string& text) override;
    void addRunLog(const std::string& text) override;
    void showTip(const std::string& title, const std::string& text, int hideMs) override;
    void raiseTimerInterval(int ms) override;
    void execLogWritten(const store::ExecLogEntry& entry) override;
    void setCurrentUser(const std::string& name) override;
    void passDone(const automation::AccountPass& worker) override;

private:
    // Shared with the posted calls, which may outlive the host when the worker stopped waiting.
    struct RunLogSync {
        std::mutex mutex;
        std::condition_variable added;
        std::uint64_t posted = 0;
        std::uint64_t done = 0;
        bool abandoned = false;
    };

    RunControl& m_control;
    TFmMain& m_window;
    std::shared_ptr<RunLogSync> m_sync;
};

} // namespace vendrel::app
