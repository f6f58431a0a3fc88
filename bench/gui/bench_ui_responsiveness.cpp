// How well the window's UI thread keeps up while a pass runs: a 5 ms timer on the UI thread notes
// how late each of its ticks comes, first with the window idle, then while forced passes run
// against vendrel-market-sim at PaceScale 0 (every account relists, so the worker hands over a
// stream of run-log lines, status texts, notices and execution-log rows). Prints the largest and
// the 99th percentile delay; the goal is a largest delay of at most 16 ms.
//
// Usage: bench_ui_responsiveness [passes] (default 20). Runs offscreen unless QT_QPA_PLATFORM says
// otherwise.

#include "MainWindow.h"
#include "MessageBox.h"
#include "RunControl.h"
#include "RunLogView.h"
#include "SimProgram.h"

#include "market/HostRoles.h"
#include "market/HttpSession.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/Settings.h"
#include "store/SystemClock.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <fstream>
#include <string>
#include <vector>

namespace {

using namespace vendrel;

constexpr int kAccounts = 6;
constexpr int kItemsPerAccount = 60;
constexpr int kRelistLimit = 40;
constexpr int kTickMs = 5;
constexpr const char* kKey = "bench-key";

// Six shops with 60 warehouse items each over categories 1 and 2.
std::string scenarioJson() {
    std::string json = R"({"checkToken": true, "accounts": [)";
    for (int a = 1; a <= kAccounts; ++a) {
        json += std::string(a > 1 ? "," : "") + R"({"name": "shop)" + std::to_string(a) +
                R"(", "password": "pw", "warehouse": [)";
        for (int i = 1; i <= kItemsPerAccount; ++i)
            json += std::string(i > 1 ? "," : "") + R"({"id": ")" + std::to_string(a * 1000 + i) +
                    R"(", "title": "宝贝 )" + std::to_string(i) + R"(", "quantity": 5, "category": )" +
                    std::to_string(1 + i % 2) + "}";
        json += "]}";
    }
    return json + "]}";
}

void prepareHome(const std::filesystem::path& home, const std::string& host) {
    std::ofstream ini(home / store::Settings::FileName);
    ini << "[Config]\nAutoRun=0\nDatabasePassword=" << kKey << "\n[Market]\n";
    for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST",
                             "TRADE_HOST", "RATE_HOST"})
        ini << role << "=" << host << "\n";
    ini << "PaceScale=0\nTimeoutMs=10000\n";
    ini.close();
    store::initDataFile(home, kKey);
    auto db = store::Database::open(store::chooseDataFile(home), kKey);
    store::Accounts accounts(*db);
    const auto now = store::SystemClock::instance().now();
    for (int a = 1; a <= kAccounts; ++a) {
        const std::string name = "shop" + std::to_string(a);
        accounts.add(name, "pw", now);
        accounts.setColumns(name, {{"goods_up_count", store::Value(static_cast<long long>(kRelistLimit))}});
    }
}

// Late ticks of a kTickMs timer, in ms, while it is running.
class TickWatch {
public:
    TickWatch() {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setInterval(kTickMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] {
            const double elapsed = static_cast<double>(m_clock.nsecsElapsed()) / 1e6;
            m_clock.restart();
            m_delays.push_back(std::max(0.0, elapsed - kTickMs));
        });
    }
    void start() {
        m_delays.clear();
        m_clock.start();
        m_timer.start();
    }
    void stop() { m_timer.stop(); }
    const std::vector<double>& delays() const { return m_delays; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    std::vector<double> m_delays;
};

void report(const char* what, std::vector<double> delays, double wallMs) {
    if (delays.empty()) {
        std::printf("%-22s no ticks\n", what);
        return;
    }
    std::sort(delays.begin(), delays.end());
    const auto at = [&](double q) {
        return delays[static_cast<std::size_t>(q * static_cast<double>(delays.size() - 1))];
    };
    std::printf("%-22s %7.0f ms  %6zu ticks  median %5.2f ms  p99 %6.2f ms  max %6.2f ms\n", what, wallMs,
                delays.size(), at(0.5), at(0.99), delays.back());
}

void waitMs(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The measurements; main reports what they throw.
int measure(int argc, char* argv[]) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir dir;
    qputenv("XDG_CONFIG_HOME", (dir.path() + QStringLiteral("/xdg")).toLocal8Bit());
    QApplication app(argc, argv);
    const int passes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    app::MessageBox::setUnattended(true);

    const std::filesystem::path base = dir.path().toStdString();
    std::filesystem::create_directories(base / "home");
    std::ofstream(base / "scenario.json") << scenarioJson();
    e2e::SimProgram sim(base / "scenario.json");
    prepareHome(base / "home", sim.host());

    app::MainWindow::Options options;
    options.home = base / "home";
    options.programFile = QString::fromStdString((base / "vendrel").string());
    options.trayAvailable = false;
    app::MainWindow window(options);
    window.show();
    waitMs(500); // start-up, account list and execution log

    TickWatch watch;
    QElapsedTimer wall;
    wall.start();
    watch.start();
    waitMs(2000);
    watch.stop();
    report("idle window", watch.delays(), static_cast<double>(wall.elapsed()));

    app::RunControl* rc = window.runControl();
    std::vector<double> all;
    double allMs = 0;
    int runLogLines = 0;
    for (int p = 1; p <= passes; ++p) {
        // Every pass finds the full warehouse again.
        market::HttpSession(nullptr, 5000).post(market::HostRoles::url(sim.host(), "/__sim/reset"), "");
        const int linesBefore = static_cast<int>(window.runLog()->lines().size());
        QEventLoop ended;
        const auto connection = QObject::connect(rc, &app::RunControl::passEnded, &ended, &QEventLoop::quit);
        wall.restart();
        watch.start();
        rc->runOnce(); // "执行一次"
        ended.exec();
        watch.stop();
        QObject::disconnect(connection);
        const auto ms = static_cast<double>(wall.elapsed());
        runLogLines = static_cast<int>(window.runLog()->lines().size()) - linesBefore;
        const std::string label = "pass " + std::to_string(p);
        report(label.c_str(), watch.delays(), ms);
        all.insert(all.end(), watch.delays().begin(), watch.delays().end());
        allMs += ms;
    }
    report("all passes", all, allMs);
    std::size_t onSale = 0;
    const nlohmann::json state = nlohmann::json::parse(sim.state());
    for (const auto& shop : state.at("accounts"))
        onSale += shop.at("onSale").size();
    std::printf("(%d accounts; the last pass relisted %zu items and added %d run-log lines)\n", kAccounts,
                onSale, runLogLines);
    window.quitProgram();
    return 0;
}

} // namespace

int main(int argc, char* argv[]) {
    try {
        return measure(argc, argv);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_ui_responsiveness: %s\n", e.what());
        return 1;
    }
}
