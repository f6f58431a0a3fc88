/*
 * Test fixtures for the end-to-end pass tests: a child-process runner that reads a program's
 * output through pipes, a PassHost that records every callback under one mutex, a temporary home
 * folder, and JSON builders for simulator scenarios. PassHome writes a settings file that points
 * all eight host roles at one loopback address and creates the data file with kKey. runPass then
 * builds the pass configuration from that file, runs an AccountPass against a RecordingHost and
 * joins it, so the test can read the recorded outcomes afterwards. ChildProcess reads only through
 * readSome, which both waitForLine and wait call until their deadlines.
 */
#include "PassFixture.h"

#include "automation/AccountPass.h"
#include "automation/PassConfig.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/ExecLog.h"
#include "store/Settings.h"

#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace vendrel::e2e {

namespace {

// Unique within a run by the process id and an increasing serial, for example
// "vendrel-pass-home-4242-0", then "-4242-1"; the atomic keeps names distinct when tests create
// homes from several threads.
std::filesystem::path uniqueTempPath(const std::string& stem) {
    static std::atomic<int> serial{0};
    return std::filesystem::temp_directory_path() /
           (stem + "-" + std::to_string(::getpid()) + "-" + std::to_string(serial++));
}

} // namespace

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::string& input,
                           int signalAtStart) {
    // Three pipes: the child reads in[0] as standard input and writes out[1] and err[1] as
    // standard output and error; the parent keeps the other ends.
    int out[2], err[2], in[2];
    if (::pipe(out) != 0 || ::pipe(err) != 0 || ::pipe(in) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    // The child must not hold the write end of its own input, or its reads would never reach
    // end-of-file once the parent closes in[1].
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    posix_spawn_file_actions_addclose(&actions, err[0]);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A signal in the child's starting mask stays pending rather than delivered; the kill after
    // posix_spawn queues it, and it only takes effect once the program unblocks it.
    if (signalAtStart != 0) {
        sigset_t blocked;
        sigemptyset(&blocked);
        sigaddset(&blocked, signalAtStart);
        posix_spawnattr_setsigmask(&attributes, &blocked);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK);
    }
    // posix_spawn does not search PATH, so argv.front() must be a path to the program.
    const int rc = posix_spawn(&m_pid, args[0], &actions, &attributes, args.data(), environ);
    posix_spawnattr_destroy(&attributes);
    posix_spawn_file_actions_destroy(&actions);
    // posix_spawn returns once the program is in place, with the signal blocked from its start.
    if (rc == 0 && signalAtStart != 0)
        ::kill(m_pid, signalAtStart);
    ::close(out[1]);
    ::close(err[1]);
    ::close(in[0]);
    // Small inputs only: the pipe holds them whole, so this never waits for the program.
    [[maybe_unused]] const auto written = ::write(in[1], input.data(), input.size());
    ::close(in[1]);
    // The parent's copies of the write ends were closed above, so a read returns 0 once the child
    // has ended and closed its own.
    m_outFd = out[0];
    m_errFd = err[0];
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv.front());
}

// A child that wait never reaped (never waited for, or timed out) is killed and reaped here so no
// zombie remains; m_ended is set only by a successful wait.
ChildProcess::~ChildProcess() {
    if (!m_ended && m_pid > 0) {
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
    }
    if (m_outFd >= 0)
        ::close(m_outFd);
    if (m_errFd >= 0)
        ::close(m_errFd);
}

// Polls the streams that are still open, once, then reads at most 4096 bytes from each ready one.
// Returns false on a timeout, a poll error or when both streams are closed.
bool ChildProcess::readSome(int timeoutMs) {
    std::vector<pollfd> fds;
    for (int fd : {m_outFd, m_errFd})
        if (fd >= 0)
            fds.push_back({fd, POLLIN, 0});
    if (fds.empty() || ::poll(fds.data(), fds.size(), timeoutMs) <= 0)
        return false;
    for (const pollfd& p : fds) {
        // POLLHUP without data still reaches read, which returns 0, so the stream is closed and
        // marked -1 and later calls skip it.
        if (!(p.revents & (POLLIN | POLLHUP | POLLERR)))
            continue;
        const bool isOut = p.fd == m_outFd;
        char buf[4096];
        const ssize_t n = ::read(p.fd, buf, sizeof buf);
        if (n > 0) {
            (isOut ? m_out : m_err).append(buf, static_cast<std::size_t>(n));
        } else {
            ::close(p.fd);
            (isOut ? m_outFd : m_errFd) = -1;
        }
    }
    return true;
}

// m_scanned marks the end of the last complete line already searched, so each line is searched
// once across calls. A trailing line without a newline waits; with m_out "a\nb", "a" is checked,
// m_scanned becomes 2, and "b" is searched only after its newline arrives.
bool ChildProcess::waitForLine(const std::string& part, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        std::size_t end;
        while ((end = m_out.find('\n', m_scanned)) != std::string::npos) {
            const bool found = m_out.substr(m_scanned, end - m_scanned).find(part) != std::string::npos;
            m_scanned = end + 1;
            if (found)
                return true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        // Data on standard error alone makes readSome return true, so the loop rescans and then
        // waits again until the same deadline.
        if (left.count() <= 0 || m_outFd < 0 || !readSome(static_cast<int>(left.count())))
            return false;
    }
}

void ChildProcess::signal(int sig) {
    ::kill(m_pid, sig);
}

// Drains both pipes to end-of-file first, so a child blocked writing into a full pipe can finish.
// It then polls waitpid every 10 ms until the same deadline.
int ChildProcess::wait(int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (m_outFd >= 0 || m_errFd >= 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0 || !readSome(static_cast<int>(left.count())))
            return -1;
    }
    int status = 0;
    while (true) {
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid)
            break;
        // On a timeout m_ended stays false, so the destructor kills and reaps the child.
        if (std::chrono::steady_clock::now() > deadline)
            return -1;
        ::usleep(10000);
    }
    m_ended = true;
    // An end by signal also sets m_ended but yields -1, the same value as a timeout.
    m_status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return m_status;
}

// The callback runs before the lock is taken, so it may call this host's getters without
// deadlocking on the non-recursive mutex.
void RecordingHost::showStatus(const std::string& text) {
    if (onStatus)
        onStatus(text);
    std::lock_guard lock(m_mutex);
    m_statuses.push_back(text);
}

void RecordingHost::addRunLog(const std::string& text) {
    if (onRunLog)
        onRunLog(text);
    std::lock_guard lock(m_mutex);
    m_runLog.push_back(text);
}

// Every recorder and getter takes m_mutex, because the pass calls in on its worker thread while
// the test may read; the getters return copies.
void RecordingHost::previewReady(const automation::AccountPreview& preview) {
    std::lock_guard lock(m_mutex);
    m_previews.push_back(preview);
}

std::vector<automation::AccountPreview> RecordingHost::previews() const {
    std::lock_guard lock(m_mutex);
    return m_previews;
}

void RecordingHost::showTip(const std::string& title, const std::string& text, int hideMs) {
    std::lock_guard lock(m_mutex);
    m_tips.push_back({title, text, hideMs});
}

void RecordingHost::execLogWritten(const store::ExecLogEntry& entry) {
    std::lock_guard lock(m_mutex);
    m_execLog.push_back(entry);
}

void RecordingHost::setCurrentUser(const std::string& name) {
    std::lock_guard lock(m_mutex);
    m_users.push_back(name);
}

// Appends rather than replaces, so outcomes accumulate over every pass run with this host.
void RecordingHost::accountsWorked(const std::vector<automation::AccountOutcome>& outcomes) {
    std::lock_guard lock(m_mutex);
    m_outcomes.insert(m_outcomes.end(), outcomes.begin(), outcomes.end());
}

std::vector<automation::AccountOutcome> RecordingHost::outcomes() const {
    std::lock_guard lock(m_mutex);
    return m_outcomes;
}

void RecordingHost::passDone(const automation::AccountPass&) {
    std::lock_guard lock(m_mutex);
    ++m_passDone;
}

std::vector<std::string> RecordingHost::runLog() const {
    std::lock_guard lock(m_mutex);
    return m_runLog;
}

std::vector<std::string> RecordingHost::statuses() const {
    std::lock_guard lock(m_mutex);
    return m_statuses;
}

std::vector<RecordingHost::Tip> RecordingHost::tips() const {
    std::lock_guard lock(m_mutex);
    return m_tips;
}

std::vector<store::ExecLogEntry> RecordingHost::execLog() const {
    std::lock_guard lock(m_mutex);
    return m_execLog;
}

std::vector<std::string> RecordingHost::currentUsers() const {
    std::lock_guard lock(m_mutex);
    return m_users;
}

int RecordingHost::passDoneCount() const {
    std::lock_guard lock(m_mutex);
    return m_passDone;
}

// Counts lines that contain the text at least once, not the number of occurrences.
int RecordingHost::countRunLog(const std::string& part) const {
    std::lock_guard lock(m_mutex);
    return static_cast<int>(std::count_if(m_runLog.begin(), m_runLog.end(), [&](const std::string& line) {
        return line.find(part) != std::string::npos;
    }));
}

// The settings file is written and closed before initDataFile and before Database::open, and each
// host role gets its own line after "[Market]".
PassHome::PassHome(int port, double paceScale) : m_dir(uniqueTempPath("vendrel-pass-home")) {
    std::filesystem::create_directories(m_dir / "Log");
    // Port 9 (discard) is closed on loopback: a login there fails at once.
    const std::string host = "127.0.0.1:" + std::to_string(port > 0 ? port : 9);
    std::ofstream ini(m_dir / store::Settings::FileName);
    ini << "[Config]\nDatabasePassword=" << kKey << "\n[Market]\n";
    for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST",
                             "TRADE_HOST", "RATE_HOST"})
        ini << role << "=" << host << "\n";
    // The settings always carry a 10000 ms request time-out; only the pace scale comes from the
    // caller.
    ini << "PaceScale=" << paceScale << "\nTimeoutMs=10000\n";
    ini.close();
    store::initDataFile(m_dir, kKey);
    m_db = store::Database::open(store::chooseDataFile(m_dir), kKey);
}

// The database is closed before the directory is removed; errors from remove_all are ignored.
PassHome::~PassHome() {
    m_db.reset();
    std::error_code ignored;
    std::filesystem::remove_all(m_dir, ignored);
}

void PassHome::setHost(const std::string& role, const std::string& host) {
    std::string text;
    {
        std::ifstream in(m_dir / store::Settings::FileName);
        text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    const std::string key = "\n" + role + "=";
    const auto start = text.find(key);
    if (start == std::string::npos)
        throw std::runtime_error("no host role " + role);
    const auto end = text.find('\n', start + key.size());
    text.replace(start + key.size(), end - start - key.size(), host);
    std::ofstream(m_dir / store::Settings::FileName) << text;
}

// Any outcome other than Added throws, and setColumns is skipped when no columns are given.
void PassHome::addAccount(const std::string& name, const std::string& password,
                          const std::vector<std::pair<std::string, store::Value>>& columns,
                          store::DateTime now) {
    store::Accounts accounts(*m_db);
    if (accounts.add(name, password, now) != store::AddOutcome::Added)
        throw std::runtime_error("cannot add account " + name);
    if (!columns.empty() && !accounts.setColumns(name, columns))
        throw std::runtime_error("cannot set the columns of " + name);
}

// Writes straight into the users table, bypassing Accounts::add and whatever it does to a new row.
void PassHome::insertRawAccount(const std::string& name, const std::string& password) {
    m_db->execute("INSERT INTO users (username, password) VALUES (?, ?)", {name, password});
}

std::vector<std::string> PassHome::accountNames() {
    std::vector<std::string> names;
    for (const auto& row : store::Accounts(*m_db).list())
        names.push_back(row.text("username"));
    return names;
}

store::Row PassHome::account(const std::string& name) {
    auto row = store::Accounts(*m_db).find(name);
    if (!row)
        throw std::runtime_error("no account " + name);
    return *row;
}

// Returns the rows in the reverse of the order allView gives them.
std::vector<store::ExecLogEntry> PassHome::execLog() {
    auto rows = store::ExecLog(*m_db).allView();
    std::reverse(rows.begin(), rows.end());
    return rows;
}

// The settings are read from the file on every call, so a setHost between passes takes effect in
// the next pass. beforeStart can adjust the worker before start, and join blocks until the pass
// ends.
void PassHome::runPass(RecordingHost& host, const store::Clock& clock, bool forced,
                       const std::function<void(automation::AccountPass&)>& beforeStart,
                       automation::Scheduler* scheduler) {
    const store::Settings settings(m_dir / store::Settings::FileName);
    automation::PassConfig config = automation::passConfigFor(m_dir, settings, clock);
    config.scheduler = scheduler;
    automation::AccountPass worker(std::move(config), host);
    worker.setRunOnce(forced);
    if (beforeStart)
        beforeStart(worker);
    worker.start();
    worker.join();
}

// Emits eight flags, goods_in_stock_0 to goods_in_stock_7, each set to 1 when its index is listed.
// For example, relisting({1}, 5) sets only goods_in_stock_1 and goods_up_count 5. Listed
// categories outside 0..7 are ignored.
std::vector<std::pair<std::string, store::Value>>
relisting(const std::vector<int>& categories, long long limit, bool keepExisting, long long setQuantity) {
    std::vector<std::pair<std::string, store::Value>> columns;
    for (int n = 0; n < 8; ++n) {
        const bool on = std::find(categories.begin(), categories.end(), n) != categories.end();
        columns.emplace_back("goods_in_stock_" + std::to_string(n), store::Value(on ? 1LL : 0LL));
    }
    columns.emplace_back("goods_up_count", store::Value(limit));
    columns.emplace_back("goods_num_existing", store::Value(keepExisting ? 1LL : 0LL));
    columns.emplace_back("goods_num", store::Value(setQuantity));
    return columns;
}

// A null warehouse becomes an empty array; every shop starts with the "home" login and nothing on
// sale.
nlohmann::json shop(const std::string& name, const std::string& password, const nlohmann::json& warehouse) {
    return {{"name", name},
            {"password", password},
            {"login", "home"},
            {"warehouse", warehouse.is_null() ? nlohmann::json::array() : warehouse},
            {"onSale", nlohmann::json::array()}};
}

nlohmann::json stockItem(const std::string& id, const std::string& title, long long quantity, int category) {
    return {{"id", id}, {"title", title}, {"quantity", quantity}, {"category", category}, {"price", "10.00"}};
}

nlohmann::json stockItems(const std::string& prefix, int n, int category, long long quantity) {
    nlohmann::json items = nlohmann::json::array();
    for (int i = 1; i <= n; ++i)
        items.push_back(
            stockItem(prefix + std::to_string(i), "item " + prefix + std::to_string(i), quantity, category));
    return items;
}

// checkToken is always on in scenarios built here.
nlohmann::json scenario(const std::vector<nlohmann::json>& shops, bool keepItems, bool failPost,
                        bool failStockAfterPost) {
    return {{"checkToken", true},
            {"keepItems", keepItems},
            {"failPost", failPost},
            {"failStockAfterPost", failStockAfterPost},
            {"accounts", shops}};
}

// at() throws when the account has no "posts" or a post has no "ids".
std::vector<std::vector<std::string>> postedIds(const nlohmann::json& account) {
    std::vector<std::vector<std::string>> posts;
    for (const auto& post : account.at("posts"))
        posts.push_back(post.at("ids").get<std::vector<std::string>>());
    return posts;
}

} // namespace vendrel::e2e
