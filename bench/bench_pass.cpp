// A whole forced pass at PaceScale 1 against vendrel-market-sim (started here on a free port): the
// pass's wall time beside the sum of the pauses it asked for, and what is left over (logins,
// warehouse pages, relisting posts, the data file); and what keeping the activity record costs: the
// same pass with it and without it. Runs the simulator of the same build tree.

#include "SimProgram.h"

#include "automation/AccountPass.h"
#include "automation/PassConfig.h"
#include "automation/PassHost.h"
#include "market/Gbk.h"
#include "store/Accounts.h"
#include "store/ActivityLog.h"
#include "store/DataFile.h"
#include "store/Settings.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vendrel;

// Scenario for the simulator: two accounts, each with warehouse items of given quantity and
// category and nothing on sale.
constexpr const char* kScenario = R"({"checkToken": true, "accounts": [
  {"name": "bench_a", "password": "pw", "login": "home", "warehouse": [
    {"id": "1001", "title": "羊毛呢大衣", "quantity": 3, "category": 1},
    {"id": "1002", "title": "纯棉衬衫", "quantity": 0, "category": 1},
    {"id": "1003", "title": "保温杯", "quantity": 9, "category": 2}], "onSale": []},
  {"name": "bench_b", "password": "pw", "login": "home", "warehouse": [
    {"id": "2001", "title": "茶具套装", "quantity": 5, "category": 6}], "onSale": []}]})";

// Host that shows nothing. It only counts run-log lines and the execution-log entries marked
// executed.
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

// Times are in milliseconds. withEffect counts executed execution-log entries, and recorded counts
// activity-record rows after the pass.
struct PassRun {
    double wallMs = 0;
    double pausedMs = 0;
    long long pauses = 0;
    int lines = 0;
    int withEffect = 0;
    long long recorded = 0;
};

// One forced pass on a fresh simulator and a fresh home.
PassRun runPass(bool recordActivity, double paceScale) {
    // One directory per process, emptied first so that nothing from an earlier run is read.
    const fs::path dir = fs::temp_directory_path() / ("vendrel-bench-pass-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Log");
    PassRun run;
    try {
        const e2e::SimProgram sim(nlohmann::json::parse(kScenario));
        const std::string host = sim.host();
        {
            // The inner scope closes the stream, so the file is flushed before Settings reads it.
            // Every market host role points at the simulator.
            std::ofstream ini(dir / store::Settings::FileName);
            ini << "[Market]\n";
            for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST",
                                     "MY_HOST", "TRADE_HOST", "RATE_HOST"})
                ini << role << "=" << host << "\n";
            ini << "PaceScale=" << paceScale << "\n";
        }
        const store::Settings settings(dir / store::Settings::FileName);
        store::initDataFile(dir, settings.text(store::Setting::DatabasePassword));
        {
            // The scope releases this database handle before the pass opens the data file itself.
            auto db = store::Database::open(store::chooseDataFile(dir),
                                            settings.text(store::Setting::DatabasePassword));
            store::Accounts accounts(*db);
            for (const char* name : {"bench_a", "bench_b"}) {
                accounts.add(name, "pw", store::SystemClock::instance().now());
                // The stock flags name categories 1, 2 and 6, the categories of the scenario's
                // warehouse items.
                accounts.setColumns(name, {{"goods_in_stock_1", 1LL},
                                           {"goods_in_stock_2", 1LL},
                                           {"goods_in_stock_6", 1LL},
                                           {"goods_up_count", 10LL}});
            }
        }

        QuietHost quiet;
        automation::PassConfig config = automation::passConfigFor(dir, settings);
        config.recordActivity = recordActivity;
        automation::AccountPass worker(config, quiet);
        // A single pass, so join returns once it has ended and the wall time covers exactly one
        // pass.
        worker.setRunOnce(true);
        const auto start = std::chrono::steady_clock::now();
        worker.start();
        worker.join();
        run.wallMs =
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        // The pauses the pass asked for, kept apart from the wall time so that the rest can be
        // reported as overhead.
        run.pausedMs = static_cast<double>(worker.pausedMsRequested());
        run.pauses = worker.pauseCount();
        run.lines = quiet.lines;
        run.withEffect = quiet.relisted;
        // Reopened after the pass to count the rows the activity record holds.
        auto db = store::Database::open(store::chooseDataFile(dir),
                                        settings.text(store::Setting::DatabasePassword));
        run.recorded = store::ActivityLog(*db).count({});
    } catch (...) {
        fs::remove_all(dir);
        throw;
    }
    fs::remove_all(dir);
    return run;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

// Usage: bench_pass [runs] [PaceScale]: runs passes (3) with the activity record and as many without,
// alternating, at the PaceScale given (1).
int main(int argc, char** argv) {
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // Text that is not a number reads as 0 from atof.
    const double paceScale = argc > 2 ? std::atof(argv[2]) : 1.0;
    try {
        std::vector<double> with, without;
        PassRun last;
        // With and without alternate, so a slow spell of the machine falls on both series.
        for (int i = 0; i < runs; ++i) {
            // Only the last run with the record supplies the detailed figures printed below.
            last = runPass(true, paceScale);
            with.push_back(last.wallMs);
            without.push_back(runPass(false, paceScale).wallMs);
        }
        std::printf("pass over 2 accounts at PaceScale %g: %d run-log lines, %d accounts with an effect, "
                    "%lld rows of the activity record\n",
                    paceScale, last.lines, last.withEffect, last.recorded);
        std::printf("wall time      %9.1f ms\n", last.wallMs);
        std::printf("sum of pauses  %9.1f ms (%lld pauses)\n", last.pausedMs, last.pauses);
        // With a wall time of 12000 ms and 11000 ms of pauses, the overhead is 1000 ms, 8.3 %.
        std::printf("overhead       %9.1f ms (%.1f%% of the wall time)\n", last.wallMs - last.pausedMs,
                    100.0 * (last.wallMs - last.pausedMs) / last.wallMs);
        // With a median of 1050 ms with the record and 1000 ms without, the difference prints as
        // +5.00 %.
        const double a = median(with), b = median(without);
        std::printf("median of %d passes: with the activity record %.1f ms, without %.1f ms: %+.2f%%\n", runs,
                    a, b, 100.0 * (a - b) / b);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_pass: %s\n", e.what());
        return 1;
    }
    return 0;
}
