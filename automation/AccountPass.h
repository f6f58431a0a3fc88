#pragma once

#include "automation/AccountOutcome.h"
#include "automation/PassConfig.h"
#include "market/Pacer.h"
#include "market/StopSignal.h"
#include "store/AccountSettings.h"
#include "store/ActivitySink.h"

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace vendrel::market {
class HttpSession;
}
namespace vendrel::store {
class Database;
struct Account;
} // namespace vendrel::store

namespace vendrel::automation {

struct AccountPreview;
class Chore;
struct ChoreContext;
class PassHost;

// The worker of one account pass: on its own thread it walks the accounts in insertion order,
// signs each due account in, runs the chores (relisting, buyer rating, showcase) and records what
// they did. It runs exactly one pass and is never reused.
//
// The owner (the window or vendrel-cli) keeps the object and joins its thread; the destructor
// requests a stop and joins, so the worker never outlives its owner. The worker opens its own
// connection to the data file and reaches its owner only through the PassHost.
class AccountPass {
public:
    AccountPass(PassConfig config, PassHost& host);
    ~AccountPass();
    AccountPass(const AccountPass&) = delete;
    AccountPass& operator=(const AccountPass&) = delete;

    // A forced pass ("执行一次") ignores time windows and intervals. Set before start().
    void setRunOnce(bool runOnce) { m_runOnce = runOnce; }
    // A preview ("预览"): a forced pass that signs in and reads every page the chores read, but
    // posts nothing else and changes nothing of the accounts: no execution-log row, no LastExcute,
    // no blank row deleted, no failed-login wait. What each account would have had done reaches the
    // host as previewReady and the run log. Set before start().
    void setPreview(bool preview) {
        m_preview = preview;
        m_runOnce = m_runOnce || preview;
    }
    bool preview() const { return m_preview; }

    // Starts the pass on the worker's thread; a second call does nothing. The host's callbacks come
    // from that thread: never destroy the worker from inside one of them.
    void start();
    // From any thread: the pass stops at its next step; a pause or a request in flight ends at once.
    void requestStop();
    void join();
    // True from start() until the pass's end steps (already false when passDone is called).
    bool running() const { return m_running.load(); }
    bool stopRequested() const { return m_stopSignal.requested(); }

    // Unique per worker within the process, so a late passDone of a stopped worker is never taken
    // for the report of a later worker at the same address.
    std::uint64_t serial() const { return m_serial; }

    // Accounts of this pass that failed to sign in.
    int failedLogins() const { return m_failedLogins.load(); }
    // Whether an error ended the pass before its last account ("本次检查因错误中止").
    bool aborted() const { return m_aborted.load(); }
    // Execution-log rows of this pass that could not be written.
    int lostExecLogRows() const { return m_lostExecLogRows.load(); }
    // How each account the pass worked ended, in the order worked. Complete once the pass has ended
    // (the host hears of it as accountsWorked, just before passDone); read it after join().
    const std::vector<AccountOutcome>& outcomes() const { return m_outcomes; }

    // The pauses the pass asked for, before PaceScale: their number and total milliseconds.
    long long pauseCount() const { return m_pacer->pauseCount(); }
    long long pausedMsRequested() const { return m_pacer->requestedMs(); }

private:
    void run();
    void passOverAccounts();
    bool workAccount(const store::Account& worked);
    // Runs the chore inside its guard: a failure is written to the run log and the pass goes on.
    // Returns what the chore counted.
    int runGuarded(Chore& chore, AccountOutcome& outcome);
    void reportPreview(const AccountPreview& preview);
    // Tells the host where the pass stands; count -1: the step counts nothing.
    void reportProgress(const std::string& step, int count);

    void showStatus(const std::string& account, const std::string& text);
    void addRunLog(const std::string& text);
    void openSession();
    void closeSession();
    void writeExecLog(const std::string& account, const std::string& remark, bool executed);
    // The current account's settings as the data file holds them now.
    store::AccountSettings currentSettings() const;

    PassConfig m_config;
    PassHost& m_host;
    const std::uint64_t m_serial;

    std::atomic<bool> m_runOnce{false};
    bool m_preview = false;          // set before the thread starts
    market::StopSignal m_stopSignal; // wakes pauses and cancels the request in flight
    std::unique_ptr<market::Pacer> m_pacer;

    std::string m_account;
    int m_accountNumber = 0;
    int m_accountCount = 0;
    const Chore* m_chore = nullptr; // the chore running, for its count
    std::unique_ptr<market::HttpSession> m_session;
    std::filesystem::path m_captures; // the account's capture folder
    std::vector<AccountOutcome> m_outcomes;

    std::unique_ptr<store::Database> m_db; // the worker's own connection
    // What the account's chores did, written with its execution-log row.
    store::ActivityBuffer m_activity;
    long long m_rowId = 0; // the account being worked

    std::thread m_thread;
    std::atomic<bool> m_started{false};
    std::atomic<bool> m_running{false};
    std::atomic<int> m_failedLogins{0};
    std::atomic<bool> m_aborted{false};
    std::atomic<int> m_lostExecLogRows{0};
};

} // namespace vendrel::automation
