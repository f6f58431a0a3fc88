// A whole forced pass over TLS beside the same pass over plain HTTP: nginx in front of
// vendrel-market-sim (both started here) with one TLS port and one plain port, certificates made by
// the openssl command-line tool, the same pauses (PaceScale) for both. The goal: the pass over TLS
// costs at most 5 % more wall time. Then how long a stop takes to end a request whose TLS handshake
// never gets an answer (the goal: under 100 ms).
//
// Usage: bench_tls [runs] [PaceScale] (3 runs of each, alternating; PaceScale 1).

#include "RecordingServer.h"
#include "SimProgram.h"
#include "TlsFront.h"

#include "automation/AccountPass.h"
#include "automation/PassConfig.h"
#include "automation/PassHost.h"
#include "market/HttpError.h"
#include "market/HttpSession.h"
#include "market/StopSignal.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Settings.h"
#include "store/SystemClock.h"

#include <nlohmann/json.hpp>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace vendrel;
using SteadyClock = std::chrono::steady_clock;

constexpr const char* kScenario = R"({"checkToken": true, "accounts": [
  {"name": "bench_a", "password": "pw", "login": "home", "warehouse": [
    {"id": "1001", "title": "羊毛呢大衣", "quantity": 3, "category": 1},
    {"id": "1002", "title": "纯棉衬衫", "quantity": 0, "category": 1},
    {"id": "1003", "title": "保温杯", "quantity": 9, "category": 2}], "onSale": []},
  {"name": "bench_b", "password": "pw", "login": "home", "warehouse": [
    {"id": "2001", "title": "茶具套装", "quantity": 5, "category": 6}], "onSale": []}]})";

// Discards all status, log and tip output and only counts the execution-log entries marked as
// executed; the count is printed for each mode.
class QuietHost : public automation::PassHost {
public:
    void showStatus(const std::string&) override {}
    void addRunLog(const std::string&) override {}
    void showTip(const std::string&, const std::string&, int) override {}
    void execLogWritten(const store::ExecLogEntry& entry) override { relisted += entry.executed ? 1 : 0; }
    void setCurrentUser(const std::string&) override {}
    void passDone(const automation::AccountPass&) override {}
    int relisted = 0;
};

// Elapsed steady-clock time in fractional milliseconds.
double msSince(SteadyClock::time_point start) {
    return std::chrono::duration<double, std::milli>(SteadyClock::now() - start).count();
}

// One forced pass of both accounts on a fresh simulator behind a fresh nginx; tls picks the port.
double runPass(const e2e::TestCertificates& certificates, bool tls, double paceScale, int& relisted) {
    // One scratch folder per process, wiped before and after each pass, so every pass starts with
    // new settings and a new data file.
    const fs::path dir = fs::temp_directory_path() / ("vendrel-bench-tls-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "Log");
    double wallMs = 0;
    try {
        // The simulator and nginx are built for each pass and destroyed at the end of this block,
        // so plain and TLS passes share no server state.
        const e2e::SimProgram sim(nlohmann::json::parse(kScenario));
        const e2e::TlsFront front(dir / "nginx", VENDREL_NGINX_PROGRAM, sim.host(),
                                  certificates.certificate(e2e::TestCertificates::Kind::Good),
                                  certificates.key(e2e::TestCertificates::Kind::Good));
        // The TLS run uses an https URL on the TLS port; the plain run gives host:port with no
        // scheme.
        const std::string host = tls ? "https://localhost:" + std::to_string(front.tlsPort())
                                     : "localhost:" + std::to_string(front.plainPort());
        {
            std::ofstream ini(dir / store::Settings::FileName);
            ini << "[Market]\n";
            // Every role points at the same front, so all of a pass's traffic goes through the
            // chosen port.
            for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST",
                                     "MY_HOST", "TRADE_HOST", "RATE_HOST"})
                ini << role << "=" << host << "\n";
            // Both modes get the same PaceScale, and CaFile names the CA file that the test
            // certificates come from.
            ini << "PaceScale=" << paceScale << "\nCaFile=" << certificates.caFile().string() << "\n";
        }
        const store::Settings settings(dir / store::Settings::FileName);
        store::initDataFile(dir, settings.text(store::Setting::DatabasePassword));
        {
            // The handle is released at the end of this block, before the worker opens the data
            // file itself.
            auto db = store::Database::open(store::chooseDataFile(dir),
                                            settings.text(store::Setting::DatabasePassword));
            store::Accounts accounts(*db);
            for (const char* name : {"bench_a", "bench_b"}) {
                accounts.add(name, "pw", store::SystemClock::instance().now());
                // The three stock columns match the scenario's categories 1, 2 and 6.
                accounts.setColumns(name, {{"goods_in_stock_1", 1LL},
                                           {"goods_in_stock_2", 1LL},
                                           {"goods_in_stock_6", 1LL},
                                           {"goods_up_count", 10LL}});
            }
        }
        QuietHost quiet;
        automation::AccountPass worker(automation::passConfigFor(dir, settings), quiet);
        worker.setRunOnce(true);
        // The clock starts only after all setup, so the measured time covers start() through
        // join().
        const auto start = SteadyClock::now();
        worker.start();
        worker.join();
        wallMs = msSince(start);
        relisted = quiet.relisted;
    } catch (...) {
        fs::remove_all(dir);
        throw;
    }
    fs::remove_all(dir);
    return wallMs;
}

// Sorts a copy and returns the middle element; for an even count this is the upper of the two
// middle values, so {3,1,4,2} gives 3.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// From the stop request to the end of a request stuck in its TLS handshake, at a random moment of it.
std::vector<double> stopLatencies(int runs) {
    market::test::RecordingServer silent;
    const std::string url = "https://127.0.0.1:" + std::to_string(silent.port()) + "/member/login.jhtml";
    // A fixed seed gives the same sequence of delays on every run, each drawn evenly from 20 to
    // 400 ms.
    std::mt19937 random(20261214);
    std::uniform_int_distribution<int> delayMs(20, 400);
    std::vector<double> latencies;
    for (int i = 0; i < runs; ++i) {
        // A new signal and session on each run, so a stop from the previous run cannot end this
        // request early.
        market::StopSignal stop;
        market::HttpSession session(&stop);
        SteadyClock::time_point stoppedAt;
        // The stopper sleeps for the random delay, records the time and then requests the stop,
        // while this thread blocks in session.get.
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
            stoppedAt = SteadyClock::now();
            stop.request();
        });
        // The stopped request is expected to end with HttpError, which is swallowed; the time is
        // taken either way.
        try {
            session.get(url);
        } catch (const market::HttpError&) {
        }
        // The end time is read before join, so the stopper thread's own exit does not add to the
        // latency.
        const auto ended = SteadyClock::now();
        stopper.join();
        latencies.push_back(std::chrono::duration<double, std::milli>(ended - stoppedAt).count());
    }
    return latencies;
}

} // namespace

int main(int argc, char** argv) {
    // A non-numeric count parses as 0 and is raised to 1.
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    const double paceScale = argc > 2 ? std::atof(argv[2]) : 1.0;
    const fs::path certDir =
        fs::temp_directory_path() / ("vendrel-bench-tls-certs-" + std::to_string(::getpid()));
    try {
        // The certificates are made once and shared by all passes; certDir is removed on both the
        // success and the error path.
        const e2e::TestCertificates certificates(certDir);
        std::vector<double> plain, tls;
        int relistedPlain = 0, relistedTls = 0;
        // Alternating the two modes makes slow drift over the whole run affect both series alike;
        // each relisted counter keeps the value from the last pass of its mode.
        for (int i = 0; i < runs; ++i) {
            plain.push_back(runPass(certificates, false, paceScale, relistedPlain));
            tls.push_back(runPass(certificates, true, paceScale, relistedTls));
        }
        // Overhead = 100 * (b - a) / a; a plain median of 1000 ms against a TLS median of 1040 ms
        // prints +4.00%.
        const double a = median(plain), b = median(tls);
        std::printf("pass over 2 accounts through nginx at PaceScale %g, median of %d: plain HTTP %.1f ms "
                    "(%d relisted), TLS %.1f ms (%d relisted): %+.2f%% (goal: at most +5%%)\n",
                    paceScale, runs, a, relistedPlain, b, relistedTls, 100.0 * (b - a) / a);
        const std::vector<double> latencies = stopLatencies(20);
        std::printf(
            "stop during a stalled TLS handshake, %zu runs: median %.1f ms, worst %.1f ms (goal: under "
            "100 ms)\n",
            latencies.size(), median(latencies), *std::max_element(latencies.begin(), latencies.end()));
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_tls: %s\n", e.what());
        fs::remove_all(certDir);
        return 1;
    }
    fs::remove_all(certDir);
    return 0;
}
