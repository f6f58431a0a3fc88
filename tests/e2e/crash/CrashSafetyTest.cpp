// Kills `vendrel-cli once` with SIGKILL at random moments of its pass, again and again on one home,
// and after every kill checks that the data file still opens with its key, passes SQLite's
// integrity check and keeps every row that was committed before: the accounts, every
// execution-log row an earlier check saw or the killed pass reported as written, and each
// account's showcase candidates as one whole scan (all of them or none).
//
// Then kills the window (`vendrel --run-once`) the same way, and checks besides that "RunLog.txt"
// lost no line the window had shown: the lines of earlier runs are all still there, and every
// execution-log row the killed run wrote has the run-log line shown before it in the file.
// With --rekeys M it then kills `vendrel-cli rekey` M times at random moments, and after each kill
// runs `vendrel-cli account list`: it must finish or undo the change, and the data file must open
// with the key the settings file names, holding every account and row, with nothing left behind.
//
//   crash_safety_test [--runs N] [--window-runs N] [--rekeys M] [--seed S]
//
// Exit status 0 when every check held. The test suite runs a short drill; bench/crash_safety.sh a
// long one.
#include "SimProgram.h"

#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/DateTime.h"
#include "store/ExecLog.h"
#include "store/Settings.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace vendrel;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr const char* kKey = "crash-drill-key";
// vendrel-cli once's status for a pass that ran but had failures.
constexpr int kPassWithFailures = 3;
constexpr int kAccounts = 6;
constexpr int kOnSale = 30;
// Small but not zero: the pass's pauses spread its writes over time, so kills land between them
// as well as inside them.
constexpr const char* kPaceScale = "0.02";

struct Failure : std::runtime_error {
    using std::runtime_error::runtime_error;
};

std::string accountName(int i) {
    return "shop" + std::to_string(i);
}

nlohmann::json drillScenario() {
    nlohmann::json accounts = nlohmann::json::array();
    for (int a = 0; a < kAccounts; ++a) {
        const std::string name = accountName(a);
        nlohmann::json warehouse = nlohmann::json::array();
        for (int i = 1; i <= 6; ++i)
            warehouse.push_back({{"id", name + "w" + std::to_string(i)},
                                 {"title", "仓库宝贝 " + std::to_string(i)},
                                 {"quantity", 3},
                                 {"category", 1},
                                 {"price", "10.00"}});
        nlohmann::json onSale = nlohmann::json::array();
        for (int i = 1; i <= kOnSale; ++i) {
            char listed[32];
            std::snprintf(listed, sizeof listed, "2010-11-%02d 09:%02d:00", 1 + i % 20, i % 60);
            onSale.push_back({{"id", name + "s" + std::to_string(i)},
                              {"title", "在售宝贝 " + std::to_string(i)},
                              {"quantity", 5},
                              {"listed", listed},
                              {"price", "10.00"}});
        }
        nlohmann::json sold = nlohmann::json::array();
        for (int i = 1; i <= 3; ++i)
            sold.push_back({{"tradeId", name + "t" + std::to_string(i)},
                            {"buyer", "买家" + std::to_string(i)},
                            {"buyerRated", true},
                            {"items", {{{"id", name + "s1"}, {"title", "在售宝贝 1"}, {"price", "10.00"}}}}});
        accounts.push_back({{"name", name},
                            {"password", "pw-" + name},
                            {"login", "home"},
                            {"warehouse", warehouse},
                            {"onSale", onSale},
                            {"showcase", {{"slots", 10}, {"items", nlohmann::json::array()}}},
                            {"sold", sold}});
    }
    // The marketplace keeps relisted items, so that every pass relists and settles anew.
    return {{"checkToken", true}, {"keepItems", true}, {"accounts", accounts}};
}

void prepareHome(const fs::path& home, const std::string& simHost) {
    fs::create_directories(home);
    std::ofstream ini(home / store::Settings::FileName);
    ini << "[Config]\nDatabasePassword=" << kKey << "\n[Market]\n";
    for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST",
                             "TRADE_HOST", "RATE_HOST"})
        ini << role << "=" << simHost << "\n";
    ini << "PaceScale=" << kPaceScale << "\nTimeoutMs=10000\n";
    ini.close();
    if (!store::initDataFile(home, kKey))
        throw Failure("cannot create the data file");
    auto db = store::Database::open(store::chooseDataFile(home), kKey);
    store::Accounts accounts(*db);
    for (int a = 0; a < kAccounts; ++a) {
        const std::string name = accountName(a);
        if (accounts.add(name, "pw-" + name, store::makeDateTime(2024, 11, 15, 9, 0)) !=
            store::AddOutcome::Added)
            throw Failure("cannot add " + name);
        accounts.setColumns(name, {{"goods_in_stock_1", store::Value(1LL)},
                                   {"goods_up_count", store::Value(3LL)},
                                   {"AutoComment", store::Value(1LL)},
                                   {"CommentType", store::Value(0LL)},
                                   // Check mode scans and rewrites the showcase candidates at every pass.
                                   {"Recommend_Option", store::Value(1LL)}});
    }
}

// vendrel-cli with one command (once by default), its standard input given, its standard output
// read into a string by a thread of its own.
class OncePass {
public:
    OncePass(const fs::path& cli, const fs::path& home, const std::vector<std::string>& command = {"once"},
             const std::string& input = {}) {
        int out[2], in[2];
        if (::pipe(out) != 0 || ::pipe(in) != 0)
            throw Failure("pipe failed");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDERR_FILENO);
        posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
        posix_spawn_file_actions_addclose(&actions, out[0]);
        posix_spawn_file_actions_addclose(&actions, in[1]);
        const std::string cliText = cli.string(), homeText = home.string();
        std::vector<char*> argv = {const_cast<char*>(cliText.c_str()), const_cast<char*>("--home"),
                                   const_cast<char*>(homeText.c_str())};
        for (const std::string& word : command)
            argv.push_back(const_cast<char*>(word.c_str()));
        argv.push_back(nullptr);
        const int rc = posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        ::close(in[0]);
        // Small enough for the pipe's buffer: never blocks.
        if (rc == 0 && !input.empty()) {
            const ssize_t written = ::write(in[1], input.data(), input.size());
            (void)written; // a program already gone reads nothing
        }
        ::close(in[1]);
        if (rc != 0) {
            ::close(out[0]);
            throw Failure("cannot start " + cliText);
        }
        m_reader = std::thread([this, fd = out[0]] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fd, buf, sizeof buf)) > 0)
                m_out.append(buf, static_cast<std::size_t>(n));
            ::close(fd);
        });
    }
    ~OncePass() {
        if (m_pid > 0)
            finish(SIGKILL);
    }

    // Sends the signal (0: none) and waits; the exit status, or -signal when killed.
    int finish(int sig) {
        if (sig)
            ::kill(m_pid, sig);
        int status = 0;
        ::waitpid(m_pid, &status, 0);
        m_pid = -1;
        m_reader.join();
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
    }
    // Complete once finish() has returned.
    const std::string& output() const { return m_out; }

private:
    pid_t m_pid = -1;
    std::string m_out;
    std::thread m_reader;
};

// The rows the killed pass said it had written: "[exec-log] id<TAB>time<TAB>name<TAB>remark<TAB>flag".
std::vector<std::vector<std::string>> reportedRows(const std::string& output) {
    std::vector<std::vector<std::string>> rows;
    std::istringstream in(output);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("[exec-log] ", 0) != 0)
            continue;
        std::vector<std::string> fields;
        std::istringstream parts(line.substr(11));
        std::string field;
        while (std::getline(parts, field, '\t'))
            fields.push_back(field);
        // A line cut by the kill has fewer fields: the row may or may not be there.
        if (fields.size() == 5)
            rows.push_back(fields);
    }
    return rows;
}

std::vector<std::string> fieldsOf(const store::ExecLogEntry& e) {
    return {std::to_string(e.id), store::formatDateTime(e.executedAt), e.username, e.remark,
            e.executed ? "1" : "0"};
}

class Drill {
public:
    Drill(fs::path cli, fs::path home) : m_cli(std::move(cli)), m_home(std::move(home)) {}

    // A whole pass, not killed: it must end well, and its length sets the range of the kills.
    std::chrono::milliseconds wholePass() {
        const auto start = Clock::now();
        OncePass pass(m_cli, m_home);
        const int status = pass.finish(0);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        // The marketplace keeps the relisted items: every account's relisting fails to take, which the
        // pass reports with status 3.
        if (status != kPassWithFailures)
            throw Failure("the whole pass ended with " + std::to_string(status) + ":\n" + pass.output());
        check(reportedRows(pass.output()));
        if (reportedRows(pass.output()).size() != kAccounts)
            throw Failure("a whole pass wrote no execution-log row for some account:\n" + pass.output());
        return took;
    }

    // Kills a pass after `delay`; returns how many rows it reported before.
    std::size_t killedPass(std::chrono::microseconds delay) {
        OncePass pass(m_cli, m_home);
        std::this_thread::sleep_for(delay);
        const int status = pass.finish(SIGKILL);
        const auto reported = reportedRows(pass.output());
        // A pass that ended before the kill must have ended well (not refused the home, say).
        if (status != -SIGKILL && status != kPassWithFailures)
            throw Failure("the pass ended with " + std::to_string(status) + ":\n" + pass.output());
        if (status == -SIGKILL)
            ++m_killedMidPass;
        check(reported);
        return reported.size();
    }

    // A whole change of key, not killed: it must end well; its length sets the range of the kills.
    std::chrono::milliseconds wholeRekey() {
        const auto start = Clock::now();
        OncePass rekey(m_cli, m_home, {"rekey"}, nextKey());
        const int status = rekey.finish(0);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
        if (status != 0)
            throw Failure("a whole rekey ended with " + std::to_string(status) + ":\n" + rekey.output());
        afterRekey();
        return took;
    }

    // Kills a change of key after `delay`; the next command must finish it or undo it.
    void killedRekey(std::chrono::microseconds delay) {
        OncePass rekey(m_cli, m_home, {"rekey"}, nextKey());
        std::this_thread::sleep_for(delay);
        const int status = rekey.finish(SIGKILL);
        if (status != -SIGKILL && status != 0)
            throw Failure("rekey ended with " + std::to_string(status) + ":\n" + rekey.output());
        if (status == -SIGKILL)
            ++m_killedMidRekey;
        afterRekey();
    }

    int killedMidRekey() const { return m_killedMidRekey; }
    std::size_t rowsKept() const { return m_seen.size(); }
    // Kills that met a pass still running (the others came after its end).
    int killedMidPass() const { return m_killedMidPass; }

    // Kills the window, which works one forced pass, after `delay`.
    void killedWindow(std::chrono::microseconds delay) {
        const fs::path runLog = m_home / "RunLog.txt";
        const std::vector<std::string> before = lines(runLog);
        const std::map<std::string, long long> rowsBefore = rowsPerAccount();
        const pid_t pid = startWindow();
        std::this_thread::sleep_for(delay);
        ::kill(pid, SIGKILL);
        int status = 0;
        ::waitpid(pid, &status, 0);
        if (WIFSIGNALED(status))
            ++m_killedMidPass;
        check({});

        const std::vector<std::string> after = lines(runLog);
        // The start empties a file over the run log's limit, as the run log empties itself; any
        // other file must still hold every line it held.
        const bool kept =
            after.size() >= before.size() && std::equal(before.begin(), before.end(), after.begin());
        if (!kept && before.size() <= kRunLogLimit)
            throw Failure("RunLog.txt lost lines of an earlier run (" + std::to_string(before.size()) +
                          " before, " + std::to_string(after.size()) + " after)");
        const std::vector<std::string> added(after.begin() + static_cast<long>(kept ? before.size() : 0),
                                             after.end());
        for (const auto& [name, rows] : rowsPerAccount()) {
            const long long written = rows - (rowsBefore.count(name) ? rowsBefore.at(name) : 0);
            // The worker writes an account's row only after the window has shown this line.
            const std::string shown = "正在检查 " + name + " 的推荐设置.";
            const long long lines = std::count_if(added.begin(), added.end(), [&](const std::string& line) {
                return line.find(shown) != std::string::npos;
            });
            if (lines < written)
                throw Failure("RunLog.txt lost lines the window had shown: " + std::to_string(written) +
                              " rows of " + name + " written, " + std::to_string(lines) +
                              " of its lines kept");
            m_windowRows += written;
        }
    }

    long long windowRows() const { return m_windowRows; }

private:
    std::string nextKey() { return "drill-key-" + std::to_string(++m_keys) + "\n"; }

    // The next command (a reading one) finds the home as a change of key left it: it must open
    // the file, and the file must hold everything, with the key the settings file names.
    void afterRekey() {
        OncePass list(m_cli, m_home, {"account", "list"});
        const int status = list.finish(0);
        if (status != 0)
            throw Failure("account list after a rekey ended with " + std::to_string(status) + ":\n" +
                          list.output());
        if (list.output().find("first start") != std::string::npos)
            throw Failure("a home a rekey left was taken for a first start:\n" + list.output());
        for (const char* left : {"vendrel.rekey", "vdData.mdb.rekey", "vdData.mdb.bak"})
            if (fs::exists(m_home / left))
                throw Failure(std::string(left) + " left after the next command");
        check({});
    }

    static constexpr std::size_t kRunLogLimit = 5000;

    static std::vector<std::string> lines(const fs::path& file) {
        std::ifstream in(file, std::ios::binary);
        std::vector<std::string> out;
        std::string line;
        while (std::getline(in, line))
            out.push_back(line);
        return out;
    }

    std::map<std::string, long long> rowsPerAccount() const {
        auto db = store::Database::open(store::chooseDataFile(m_home), kKey);
        std::map<std::string, long long> rows;
        for (const auto& entry : store::ExecLog(*db).allView())
            ++rows[entry.username];
        return rows;
    }

    pid_t startWindow() const {
        const std::string program = VENDREL_PROGRAM, homeText = m_home.string();
        std::vector<char*> argv = {const_cast<char*>(program.c_str()), const_cast<char*>("--home"),
                                   const_cast<char*>(homeText.c_str()), const_cast<char*>("--run-once"),
                                   nullptr};
        // Offscreen, with a configuration folder of the drill's own (the start-with-the-system entry).
        std::vector<std::string> env = {"QT_QPA_PLATFORM=offscreen",
                                        "XDG_CONFIG_HOME=" + (m_home / "xdg").string()};
        for (char** e = environ; *e; ++e)
            if (std::strncmp(*e, "QT_QPA_PLATFORM=", 16) != 0 &&
                std::strncmp(*e, "XDG_CONFIG_HOME=", 16) != 0)
                env.emplace_back(*e);
        std::vector<char*> envp;
        envp.reserve(env.size() + 1);
        for (std::string& e : env)
            envp.push_back(e.data());
        envp.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
        pid_t pid = -1;
        const int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            throw Failure("cannot start " + program);
        return pid;
    }

    void check(const std::vector<std::vector<std::string>>& reported) {
        std::unique_ptr<store::Database> db;
        // The key the settings file names, whatever a change of key left behind.
        const store::Settings settings(m_home / store::Settings::FileName);
        if (settings.fileError())
            throw Failure(settings.fileErrorMessage());
        const std::string key = settings.text(store::Setting::DatabasePassword);
        try {
            db = store::Database::open(store::chooseDataFile(m_home), key);
        } catch (const store::DbError& e) {
            throw Failure("the data file does not open with the key the settings file names (" + key +
                          "): " + e.what());
        }
        const auto integrity = db->query("PRAGMA integrity_check");
        if (integrity.size() != 1 || integrity[0].text("integrity_check") != "ok")
            throw Failure("integrity_check: " + (integrity.empty() ? std::string("no answer")
                                                                   : integrity[0].text("integrity_check")));

        const auto accounts = store::Accounts(*db).list();
        if (accounts.size() != kAccounts)
            throw Failure(std::to_string(accounts.size()) + " accounts left of " + std::to_string(kAccounts));
        for (int a = 0; a < kAccounts; ++a)
            if (accounts[static_cast<std::size_t>(a)].text("username") != accountName(a) ||
                accounts[static_cast<std::size_t>(a)].text("password") != "pw-" + accountName(a))
                throw Failure("account " + accountName(a) + " changed");

        std::map<long long, std::vector<std::string>> now;
        for (const auto& entry : store::ExecLog(*db).allView())
            now[entry.id] = fieldsOf(entry);
        auto expectRow = [&now](const std::vector<std::string>& row, const char* why) {
            const auto found = now.find(std::stoll(row[0]));
            if (found == now.end() || found->second != row)
                throw Failure(std::string("execution-log row ") + row[0] + " (" + why + ") lost or changed");
        };
        for (const auto& [id, row] : m_seen)
            expectRow(row, "kept before");
        for (const auto& row : reported)
            expectRow(row, "reported written");
        m_seen = now;

        for (int a = 0; a < kAccounts; ++a) {
            const auto count =
                db->query("SELECT count(*) AS n FROM RecommendItems WHERE UserName = ?", {accountName(a)})[0]
                    .integer("n");
            if (count != 0 && count != kOnSale)
                throw Failure(std::to_string(count) + " showcase candidates of " + accountName(a) +
                              ": a scan half written");
        }
    }

    fs::path m_cli, m_home;
    int m_killedMidPass = 0;
    int m_killedMidRekey = 0;
    int m_keys = 0;
    long long m_windowRows = 0;
    std::map<long long, std::vector<std::string>> m_seen;
};

} // namespace

int main(int argc, char** argv) {
    int runs = 100;
    int rekeys = 0;
    int windowRuns = 10;
    unsigned seed = std::random_device{}();
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--runs")
            runs = std::atoi(argv[i + 1]);
        else if (option == "--rekeys")
            rekeys = std::atoi(argv[i + 1]);
        else if (option == "--window-runs")
            windowRuns = std::atoi(argv[i + 1]);
        else if (option == "--seed")
            seed = static_cast<unsigned>(std::strtoul(argv[i + 1], nullptr, 10));
    }
    const fs::path home = fs::temp_directory_path() / ("vendrel-crash-drill-" + std::to_string(::getpid()));
    int status = 0;
    try {
        e2e::SimProgram sim(drillScenario());
        prepareHome(home, sim.host());
        Drill drill(VENDREL_CLI_PROGRAM, home);
        // The first pass rates the trades; the ones after it, like the killed ones, find them rated.
        drill.wholePass();
        const auto whole = drill.wholePass();
        std::cout << "seed " << seed << "; a whole pass takes " << whole.count() << " ms\n";
        std::mt19937 random(seed);
        // Past the end of a pass too: some kills then meet a pass that has just ended.
        std::uniform_int_distribution<long long> moment(0, whole.count() * 1100);
        std::size_t reported = 0;
        for (int run = 1; run <= runs; ++run) {
            const std::chrono::microseconds delay(moment(random));
            reported += drill.killedPass(delay);
        }
        std::cout << runs << " passes killed with SIGKILL at random moments (" << drill.killedMidPass()
                  << " still running); after each the data file "
                  << "opened, passed integrity_check and kept every committed row (" << reported
                  << " rows reported written by killed passes, " << drill.rowsKept() << " rows in the end)\n";
        // The window: its start-up and the pass's first accounts.
        std::uniform_int_distribution<long long> windowMoment(300000, 1500000 + whole.count() * 1200);
        const int killedBefore = drill.killedMidPass();
        for (int run = 1; run <= windowRuns; ++run)
            drill.killedWindow(std::chrono::microseconds(windowMoment(random)));
        std::cout << windowRuns << " windows killed with SIGKILL (" << drill.killedMidPass() - killedBefore
                  << " still running); RunLog.txt kept every line shown (" << drill.windowRows()
                  << " rows written by them, each with its line in the file)\n";
        if (rekeys > 0) {
            const auto wholeRekey = drill.wholeRekey();
            std::uniform_int_distribution<long long> rekeyMoment(
                0, std::max<long long>(1, wholeRekey.count()) * 1100);
            for (int run = 1; run <= rekeys; ++run)
                drill.killedRekey(std::chrono::microseconds(rekeyMoment(random)));
            std::cout << "a whole rekey takes " << wholeRekey.count() << " ms; " << rekeys
                      << " rekeys killed with SIGKILL at random moments (" << drill.killedMidRekey()
                      << " still running); after each the next command opened the data file with the key "
                      << "the settings file names, with every account and row\n";
        }
    } catch (const std::exception& e) {
        std::cout << "FAILED: " << e.what() << '\n';
        status = 1;
    }
    std::error_code ignored;
    fs::remove_all(home, ignored);
    return status;
}
