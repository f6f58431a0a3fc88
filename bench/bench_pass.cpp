// A whole forced pass at PaceScale 1 against vendrel-market-sim (started here on a free port): the
// pass's wall time beside the sum of the pauses it asked for, and what is left over (logins,
// warehouse pages, relisting posts, the data file). Runs the simulator of the same build tree.

#include "SimProgram.h"

#include "automation/AccountPass.h"
#include "automation/PassConfig.h"
#include "automation/PassHost.h"
#include "market/Gbk.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Settings.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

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
    void execLogWritten(const store::ExecLogEntry& entry) override { relisted += entry.executed ? 1 : 0; }
    void setCurrentUser(const std::string&) override {}
    void passDone(const automation::AccountPass&) override {}
    int lines = 0;
    int relisted = 0;
};

} // namespace

int main() {
    const fs::path dir = fs::temp_directory_path() / ("vendrel-bench-pass-" + std::to_string(::getpid()));
    fs::create_directories(dir / "Log");

    try {
        const e2e::SimProgram sim(nlohmann::json::parse(kScenario));
        const std::string host = sim.host();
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
        automation::AccountPass worker(automation::passConfigFor(dir, settings), quiet);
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
