#pragma once

#include "automation/AccountOutcome.h"
#include "store/Accounts.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace vendrel::market {
class HttpSession;
class Pacer;
class StopSignal;
} // namespace vendrel::market
namespace vendrel::store {
class ActivitySink;
class Database;
struct ActivityEntry;
} // namespace vendrel::store

namespace vendrel::automation {

struct AccountPreview;
struct PassConfig;

// What a chore works with for the account being worked. The pass owns all of it and keeps it
// alive while the chore runs.
struct ChoreContext {
    market::HttpSession& session; // signed in for the account
    const PassConfig& config;
    market::Pacer& pacer; // every pause; pause() returns false once the pass is being stopped
    const market::StopSignal& stop;
    store::Database& db;  // the worker's own connection
    std::string account;  // UTF-8, as stored
    std::string password; // UTF-8; for chores that sign in again
    // The account's settings as the data file holds them now.
    std::function<store::AccountSettings()> settings;
    // A status text, shown after the account's name; the worker does not wait.
    std::function<void(const std::string&)> showStatus;
    // A run-log line; returns once the line is added, so lines keep their order.
    std::function<void(const std::string&)> addRunLog;
    // Set for a preview: the chore reads every page it would read, posts nothing but the login,
    // and notes here what it would have done; its count is what it would have counted.
    AccountPreview* preview = nullptr;
    // Where the activity record's rows go; none for a preview, which does nothing to the shop.
    store::ActivitySink* activity = nullptr;
    // The account's own folder for page captures, so that one account's pages never replace
    // another's; empty: the Log folder itself.
    std::filesystem::path captures = {};

    bool stopRequested() const;
    const std::filesystem::path& captureFolder() const;
    // One thing the marketplace took, recorded where the chore counts it.
    void record(store::ActivityEntry entry) const;
};

// One chore of the pass (relisting, buyer rating, the showcase). The pass runs each inside a guard
// that writes the reason of a failure to the run log and goes on; what the chore counted before
// it failed stays counted. A page that could not be read is a failure of the chore, never
// "nothing to do": the chore says only the failure and notes it, and the pass reports it.
class Chore {
public:
    explicit Chore(ChoreContext& context) : m_ctx(context) {}
    virtual ~Chore() = default;
    Chore(const Chore&) = delete;
    Chore& operator=(const Chore&) = delete;

    virtual void run() = 0;
    // What the chore is, as the run log names it when it fails ("上架", "评价", "推荐").
    virtual std::string name() const = 0;
    // Items done so far.
    int count() const { return m_count; }
    // What the chore could not do: pages it could not read, forms the marketplace did not take.
    const std::vector<ChoreFailure>& failures() const { return m_failures; }
    // Notes a failure of the chore; the guard of the pass notes an exception the same way.
    void fail(std::string what, std::string reason);

protected:
    ChoreContext& m_ctx;
    int m_count = 0;

private:
    std::vector<ChoreFailure> m_failures;
};

} // namespace vendrel::automation
