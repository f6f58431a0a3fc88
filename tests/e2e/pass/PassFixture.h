#pragma once

#include "SimProgram.h"

#include "automation/AccountPreview.h"
#include "automation/PassHost.h"
#include "store/Clock.h"
#include "store/Database.h"
#include "store/DateTime.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace vendrel::automation {
class Scheduler;
}

namespace vendrel::e2e {

// A program run as a child process with its standard output and error read through pipes.
class ChildProcess {
public:
    // input: written to the program's standard input, which is then closed.
    // signalAtStart: a signal that is there before the program's first instruction: the program
    // starts with it blocked and pending, as a signal that comes before the program could act on it.
    explicit ChildProcess(const std::vector<std::string>& argv, const std::string& input = {},
                          int signalAtStart = 0);
    ~ChildProcess();
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    // Reads standard output until a line containing part arrives (true) or the output ends or
    // timeoutMs pass (false). A guard against hangs, not a measurement.
    bool waitForLine(const std::string& part, int timeoutMs = 30000);
    void signal(int sig);
    // Reads the rest of both streams and waits for the end; the exit status, or -1 when the program
    // did not end normally within timeoutMs.
    int wait(int timeoutMs = 30000);
    const std::string& out() const { return m_out; }
    pid_t pid() const { return m_pid; }
    const std::string& err() const { return m_err; }

private:
    bool readSome(int timeoutMs);
    pid_t m_pid = -1;
    int m_outFd = -1, m_errFd = -1;
    std::string m_out, m_err;
    std::size_t m_scanned = 0;
    int m_status = -1;
    bool m_ended = false;
};

class TestClock : public store::Clock {
public:
    explicit TestClock(store::DateTime now) : m_now(now) {}
    store::DateTime now() const override {
        std::lock_guard lock(m_mutex);
        return m_now;
    }
    void set(store::DateTime now) {
        std::lock_guard lock(m_mutex);
        m_now = now;
    }

private:
    mutable std::mutex m_mutex;
    store::DateTime m_now;
};

// Everything a pass tells its host, in order.
class RecordingHost : public automation::PassHost {
public:
    struct Tip {
        std::string title, text;
        int hideMs;
    };

    void showStatus(const std::string& text) override;
    void addRunLog(const std::string& text) override;
    void showTip(const std::string& title, const std::string& text, int hideMs) override;
    void execLogWritten(const store::ExecLogEntry& entry) override;
    void setCurrentUser(const std::string& name) override;
    void passDone(const automation::AccountPass& worker) override;
    void previewReady(const automation::AccountPreview& preview) override;
    void accountsWorked(const std::vector<automation::AccountOutcome>& outcomes) override;

    // Called on the worker's thread with every run-log line before it is recorded.
    std::function<void(const std::string&)> onRunLog;
    // Called on the worker's thread with every status text before it is recorded.
    std::function<void(const std::string&)> onStatus;

    std::vector<std::string> runLog() const;
    std::vector<std::string> statuses() const;
    std::vector<Tip> tips() const;
    std::vector<store::ExecLogEntry> execLog() const;
    std::vector<std::string> currentUsers() const;
    int passDoneCount() const;
    std::vector<automation::AccountPreview> previews() const;
    // How the worked accounts ended, over every pass of this host.
    std::vector<automation::AccountOutcome> outcomes() const;
    // Run-log lines that contain the text.
    int countRunLog(const std::string& part) const;

private:
    mutable std::mutex m_mutex;
    std::vector<std::string> m_runLog, m_statuses;
    std::vector<Tip> m_tips;
    std::vector<store::ExecLogEntry> m_execLog;
    std::vector<std::string> m_users;
    int m_passDone = 0;
    std::vector<automation::AccountPreview> m_previews;
    std::vector<automation::AccountOutcome> m_outcomes;
};

// A home folder (configuration pointing every host role at the simulator, the data file) in a
// fresh temporary directory.
class PassHome {
public:
    static constexpr const char* kKey = "e2e-key";

    // port 0 leaves the host roles at a closed loopback port.
    explicit PassHome(int port, double paceScale = 0);
    ~PassHome();

    const std::filesystem::path& dir() const { return m_dir; }
    store::Database& db() { return *m_db; }
    // Points one host role ("SELL_HOST", ...) somewhere else.
    void setHost(const std::string& role, const std::string& host);

    // Adds an account as the settings page would, then sets the given columns.
    void addAccount(const std::string& name, const std::string& password,
                    const std::vector<std::pair<std::string, store::Value>>& columns = {},
                    store::DateTime now = store::makeDateTime(2024, 11, 15, 9, 0));
    // A row written by other means, with only a name and a password.
    void insertRawAccount(const std::string& name, const std::string& password);
    std::vector<std::string> accountNames();
    store::Row account(const std::string& name);
    std::vector<store::ExecLogEntry> execLog();

    // Runs one pass in process and waits for its end.
    // scheduler: the owner's timetable kept across passes (failed logins wait), or none.
    void runPass(RecordingHost& host, const store::Clock& clock, bool forced,
                 const std::function<void(automation::AccountPass&)>& beforeStart = {},
                 automation::Scheduler* scheduler = nullptr);

private:
    std::filesystem::path m_dir;
    std::unique_ptr<store::Database> m_db;
};

// An account's relisting columns.
std::vector<std::pair<std::string, store::Value>> relisting(const std::vector<int>& categories,
                                                            long long limit, bool keepExisting = true,
                                                            long long setQuantity = 0);

// A scenario of one or more shops; items are {id, title, quantity, category}.
nlohmann::json shop(const std::string& name, const std::string& password,
                    const nlohmann::json& warehouse = {});
nlohmann::json stockItem(const std::string& id, const std::string& title, long long quantity, int category);
// n items of a category with ids prefix + 1 .. n.
nlohmann::json stockItems(const std::string& prefix, int n, int category, long long quantity = 5);
nlohmann::json scenario(const std::vector<nlohmann::json>& shops, bool keepItems = false,
                        bool failPost = false, bool failStockAfterPost = false);

// The ids and quantities posted for relisting, as the simulator recorded them.
std::vector<std::vector<std::string>> postedIds(const nlohmann::json& account);

} // namespace vendrel::e2e
