// A whole forced pass at PaceScale 1 against vendrel-market-sim (started here on a free port): the
// pass's wall time beside the sum of the pauses it asked for, and what is left over (logins,
// warehouse pages, relisting posts, the data file). Usage: bench_pass [path/to/vendrel-market-sim]
// (default: ../sim/vendrel-market-sim next to this program).

#include "automation/PassConfig.h"
#include "automation/PassHost.h"
#include "automation/TStart.h"
#include "market/Gbk.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Settings.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>

extern char** environ;

namespace {

namespace fs = std::filesystem;
using namespace vendrel;

constexpr const char* kScenario = R"({"checkToken": true, "accounts": [
  {"name": "bench_a", "password": "pw", "login": "home", "warehouse": [
    {"id": "1001", "title": "羊毛呢大衣", "quantity": 3, "category": 1},
    {"id": "1002", "title": "纯棉衬衫", "quantity": 0, "category": 1},
    {"id": "1003", "title": "保温杯", "quantity": 9, "category": 2}], "onSale": []},
  {"name": "bench_b", "password": "pw", "login": "home", "warehouse": [
    {"id": "2001", "title": "茶具套装", "quantity": 5, "category": 6}], "onSale": []}]})";

class QuietHost : public automation::PassHost {
public:
    void showStatus(const std::string&) override {}
    void addRunLog(const std::string& text) override {
        ++lines;
        (void)text;
    }
    void showTip(const std::string&, const std::string&, int) override {}
    void raiseTimerInterval(int) override {}
    void execLogWritten(const store::ExcLogEntry& entry) override { relisted += entry.isExec ? 1 : 0; }
    void setCurrentUser(const std::string&, const std::string&) override {}
    void passDone(const automation::TStart&) override {}
    int lines = 0;
    int relisted = 0;
};

struct Sim {
    pid_t pid = -1;
    int port = 0;

    Sim(const std::string& program, const fs::path& scenario) {
        int out[2];
        if (::pipe(out) != 0)
            throw std::runtime_error("pipe");
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
        const std::string file = scenario.string();
        char* argv[] = {
            const_cast<char*>(program.c_str()), const_cast<char*>("--port"),     const_cast<char*>("0"),
            const_cast<char*>("--scenario"),    const_cast<char*>(file.c_str()), nullptr};
        const int rc = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        ::close(out[1]);
        if (rc != 0)
            throw std::runtime_error("cannot start " + program);
        std::string line;
        char c;
        while (::read(out[0], &c, 1) == 1 && c != '\n')
            line += c;
        ::close(out[0]);
        const auto colon = line.rfind(':');
        port = colon == std::string::npos ? 0 : std::atoi(line.c_str() + colon + 1);
        if (port <= 0)
            throw std::runtime_error("the simulator said: " + line);
    }
    ~Sim() {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
    }
};

} // namespace

int main(int argc, char** argv) {
    const std::string simProgram =
        argc > 1 ? argv[1]
                 : (fs::read_symlink("/proc/self/exe").parent_path() / ".." / "sim" / "vendrel-market-sim")
                       .string();
    const fs::path dir = fs::temp_directory_path() / ("vendrel-bench-pass-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Log");
    std::ofstream(dir / "scenario.json") << kScenario;

    try {
        Sim sim(simProgram, dir / "scenario.json");
        const std::string host = "127.0.0.1:" + std::to_string(sim.port);
        {
            std::ofstream ini(dir / store::Settings::FileName);
            ini << "[Market]\n";
            for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST",
                                     "MY_HOST", "TRADE_HOST", "RATE_HOST"})
                ini << role << "=" << host << "\n";
            ini << "PaceScale=1\n";
        }
        const store::Settings settings(dir / store::Settings::FileName);
        store::initDataFile(dir, settings.text(store::Setting::DatabasePassword));
        {
            auto db = store::Database::open(store::chooseDataFile(dir),
                                            settings.text(store::Setting::DatabasePassword));
            store::Accounts accounts(*db);
            for (const char* name : {"bench_a", "bench_b"}) {
                accounts.add(name, "pw", store::SystemClock::instance().now());
                accounts.setColumns(name, {{"goods_in_stock_1", 1LL},
                                           {"goods_in_stock_2", 1LL},
                                           {"goods_in_stock_6", 1LL},
                                           {"goods_up_count", 10LL}});
            }
        }

        QuietHost quiet;
        automation::TStart worker(automation::passConfigFor(dir, settings), quiet);
        worker.setRunOnce(true);
        const auto start = std::chrono::steady_clock::now();
        worker.start();
        worker.join();
        const double wall =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        const double paused = static_cast<double>(worker.pausedMsRequested());
        std::printf("pass over 2 accounts at PaceScale 1: %d run-log lines, %d accounts with an effect\n",
                    quiet.lines, quiet.relisted);
        std::printf("wall time      %9.1f ms\n", wall);
        std::printf("sum of pauses  %9.1f ms (%lld pauses)\n", paused, worker.pauseCount());
        std::printf("overhead       %9.1f ms (%.1f%% of the wall time)\n", wall - paused,
                    100.0 * (wall - paused) / wall);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pass: %s\n", e.what());
        fs::remove_all(dir);
        return 1;
    }
    fs::remove_all(dir);
    return 0;
}
