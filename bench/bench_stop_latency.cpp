// How fast a stop signal ends the programs: SIGTERM at a random moment of `vendrel-cli run` and
// of the window (`vendrel --run-once`, on a display of its own under Xvfb unless DISPLAY is set),
// each working the demo shop of the simulator at PaceScale 1 (real pauses, all three chores). The
// moments fall between the start of the program and the end of its first pass, so they hit
// start-up, the wait for the first tick, requests and pauses. A third series signals the window
// in its first 3 s in a home whose data file does not open, where it shows a message box. Prints
// every run and the worst time from the signal to the end of the process; the goal is under
// 100 ms.
//
// Usage: bench_stop_latency [runs] (default 20 per program). A program still alive 10 s after the
// signal is killed and counted as 10 s.

#include "SimProgram.h"

#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/ExecLog.h"
#include "store/Settings.h"
#include "store/SystemClock.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vendrel;
using Clock = std::chrono::steady_clock;

constexpr int kGiveUpMs = 10000;
constexpr const char* kKey = "bench-key";

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

pid_t spawn(const std::vector<std::string>& argv, const fs::path& output) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        throw std::runtime_error("cannot start " + argv.front());
    return pid;
}

// Waits for the end of the process; the time it took, or nullopt when it was still running
// after timeoutMs (it is then killed).
std::optional<double> waitForExit(pid_t pid, int timeoutMs, int& status) {
    const auto start = Clock::now();
    for (;;) {
        const pid_t done = ::waitpid(pid, &status, WNOHANG);
        if (done == pid)
            return msSince(start);
        if (msSince(start) > timeoutMs) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return std::nullopt;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
}

// A home with the demo shop's account, every chore on and due at any time of day, pointed at the
// simulator.
void prepareHome(const fs::path& home, const std::string& market) {
    fs::remove_all(home);
    fs::create_directories(home / "Log");
    {
        std::ofstream ini(home / store::Settings::FileName);
        ini << "[Config]\nAutoRun=0\nDatabasePassword=" << kKey << "\n[Market]\n";
        for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST",
                                 "MY_HOST", "TRADE_HOST", "RATE_HOST"})
            ini << role << "=" << market << "\n";
        ini << "PaceScale=1\n";
    }
    store::initDataFile(home, kKey);
    auto db = store::Database::open(store::chooseDataFile(home), kKey);
    store::Accounts accounts(*db);
    accounts.add("demo_shop", "demo-secret", store::SystemClock::instance().now());
    accounts.setColumns("demo_shop", {{"goods_in_stock_1", 1LL},
                                      {"goods_in_stock_2", 1LL},
                                      {"goods_in_stock_6", 1LL},
                                      {"goods_up_count", 10LL},
                                      {"goods_num_existing", 1LL},
                                      {"goods_num", 20LL},
                                      {"AutoComment", 1LL},
                                      {"CommentType", 1LL},
                                      {"CommentText", std::string("谢谢惠顾，欢迎再来！")},
                                      {"starttime1", 0.0},
                                      {"Endtime1", 0.99999}});
}

// The last non-empty line of the file, or the one before it when skipLast.
std::string lastLine(const fs::path& file, bool skipLast = false) {
    std::ifstream in(file, std::ios::binary);
    std::string line, last, beforeLast;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (!line.empty()) {
            beforeLast = last;
            last = line;
        }
    }
    return skipLast ? beforeLast : last;
}

struct Series {
    std::string name;
    std::vector<std::string> argv; // the program, then its arguments after --home DIR
    // The program prints its run log as it goes (its last line tells what the signal hit); else
    // the run log is read from RunLog.txt, which the window saves as it ends.
    bool printsRunLog = false;
    // 0: the signals fall between the start and the end of the first pass, measured first; else
    // between the start and this many milliseconds, in a home whose data file does not open, so
    // that the window sits in its start-up message box.
    double startupBoxSpanMs = 0;
};

// Runs the program through one whole pass to learn how long start-up and a pass take.
double measurePass(const Series& series, const fs::path& home, const fs::path& scenario) {
    const e2e::SimProgram sim(scenario);
    prepareHome(home, sim.host());
    std::vector<std::string> argv = {series.argv.front(), "--home", home.string()};
    argv.insert(argv.end(), series.argv.begin() + 1, series.argv.end());
    const fs::path output = home.parent_path() / "output.txt";
    const auto start = Clock::now();
    const pid_t pid = spawn(argv, output);
    // The pass is over once the execution log has its row: the window then idles, `run` waits for
    // the next tick.
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        auto db = store::Database::open(store::chooseDataFile(home), kKey);
        if (!store::ExecLog(*db).allView().empty() || msSince(start) > 120000)
            break;
    }
    const double passMs = msSince(start);
    ::kill(pid, SIGTERM);
    int status = 0;
    waitForExit(pid, kGiveUpMs, status);
    return passMs;
}

int runSeries(const Series& series, int runs, const fs::path& work, const fs::path& scenario,
              std::mt19937& random) {
    const fs::path home = work / "home";
    const double spanMs =
        series.startupBoxSpanMs > 0 ? series.startupBoxSpanMs : measurePass(series, home, scenario);
    if (series.startupBoxSpanMs > 0)
        std::printf("\n%s: signals fall in [0, %.0f] ms\n", series.name.c_str(), spanMs);
    else
        std::printf("\n%s: start to the end of the first pass %.0f ms; signals fall in [0, %.0f] ms\n",
                    series.name.c_str(), spanMs, spanMs);
    std::uniform_real_distribution<double> moment(0, spanMs);
    double worst = 0;
    std::vector<double> latencies;
    int unclean = 0;
    for (int run = 1; run <= runs; ++run) {
        const e2e::SimProgram sim(scenario);
        prepareHome(home, sim.host());
        if (series.startupBoxSpanMs > 0) {
            fs::remove(store::chooseDataFile(home));
            std::ofstream(home / store::DeliveredFileName) << "not a database";
        }
        std::vector<std::string> argv = {series.argv.front(), "--home", home.string()};
        argv.insert(argv.end(), series.argv.begin() + 1, series.argv.end());
        const fs::path output = work / "output.txt";
        const double delay = moment(random);
        const auto start = Clock::now();
        const pid_t pid = spawn(argv, output);
        std::this_thread::sleep_until(start +
                                      std::chrono::microseconds(static_cast<long long>(delay * 1000)));
        const std::string before = series.printsRunLog ? lastLine(output) : std::string();
        ::kill(pid, SIGTERM);
        int status = 0;
        const std::optional<double> took = waitForExit(pid, kGiveUpMs, status);
        // The window's run log ends with its closing line; the line before tells what was going on.
        const std::string last = series.printsRunLog ? before : lastLine(home / "RunLog.txt", true);
        const double latency = took ? *took : kGiveUpMs;
        // A signal that comes before the program has set up its handler ends it at once, by the
        // signal's own default action: ended, but with nothing saved.
        const bool byDefaultAction = took && WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM;
        // Status 0, or 4: a pass cut short whose work done so far is in the execution log.
        const bool clean =
            took && WIFEXITED(status) && (WEXITSTATUS(status) == 0 || WEXITSTATUS(status) == 4);
        unclean += clean || byDefaultAction ? 0 : 1;
        latencies.push_back(latency);
        worst = std::max(worst, latency);
        const char* how = clean             ? ""
                          : byDefaultAction ? "  ended by the signal's default action"
                          : took            ? "  NOT STATUS 0 OR 4"
                                            : "  STILL RUNNING, KILLED";
        std::printf("  run %2d: signal at %6.0f ms, exit after %7.1f ms%s  (%s: %s)\n", run, delay, latency,
                    how, series.printsRunLog ? "last line before the signal" : "run log saved", last.c_str());
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%s: %d runs, median %.1f ms, worst %.1f ms, %d ended otherwise than by status 0, 4 or the "
                "signal's default action (goal: worst under 100 ms)\n",
                series.name.c_str(), runs, latencies[latencies.size() / 2], worst, unclean);
    return worst < 100 && unclean == 0 ? 0 : 1;
}

// An X server of our own when there is no display: the window is measured as it runs on a desktop.
pid_t startXvfb() {
    int fds[2];
    if (::pipe(fds) != 0)
        return -1;
    const std::string fd = std::to_string(fds[1]);
    std::vector<std::string> argv = {"/usr/bin/Xvfb", "-displayfd", fd,  "-nolisten",
                                     "tcp",           "-screen",    "0", "1280x1024x24"};
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const auto& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = -1;
    if (posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) != 0) {
        ::close(fds[0]);
        ::close(fds[1]);
        return -1;
    }
    ::close(fds[1]);
    std::string display;
    char c = 0;
    while (::read(fds[0], &c, 1) == 1 && c != '\n')
        display += c;
    ::close(fds[0]);
    if (display.empty()) {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        return -1;
    }
    ::setenv("DISPLAY", (":" + display).c_str(), 1); // NOLINT(concurrency-mt-unsafe): before any thread
    return pid;
}

} // namespace

int main(int argc, char* argv[]) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0); // each run's line as it is measured
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const fs::path work = fs::temp_directory_path() / ("vendrel-bench-stop-" + std::to_string(::getpid()));
    fs::create_directories(work);
    std::random_device seed;
    std::mt19937 random(seed());
    int result = 0;
    pid_t xvfb = -1;
    try {
        result |= runSeries({"vendrel-cli run", {VENDREL_CLI_PROGRAM, "run"}, true}, runs, work,
                            VENDREL_DEMO_SCENARIO, random);
#ifdef VENDREL_WINDOW_PROGRAM
        if (!std::getenv("DISPLAY"))
            xvfb = startXvfb();
        if (!std::getenv("DISPLAY")) {
            std::printf("\nthe window: no display and no Xvfb, not measured\n");
            result |= 1;
        } else {
            ::setenv("QT_QPA_PLATFORM", "xcb", 1); // NOLINT(concurrency-mt-unsafe): the one thread
            result |= runSeries({"vendrel (window)", {VENDREL_WINDOW_PROGRAM, "--run-once"}, false}, runs,
                                work, VENDREL_DEMO_SCENARIO, random);
            result |= runSeries(
                {"vendrel (window) at its start-up message box", {VENDREL_WINDOW_PROGRAM}, false, 3000}, runs,
                work, VENDREL_DEMO_SCENARIO, random);
        }
#endif
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_stop_latency: %s\n", e.what());
        result = 1;
    }
    if (xvfb > 0) {
        ::kill(xvfb, SIGTERM);
        ::waitpid(xvfb, nullptr, 0);
    }
    std::error_code ignored;
    fs::remove_all(work, ignored);
    return result;
}
