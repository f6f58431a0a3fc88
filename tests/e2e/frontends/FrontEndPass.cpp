/*
 * Runs one forced vendrel-cli pass over the demo shop in a fresh home whose host roles all point
 * at one given host, then gathers what the pass changed in the simulator and in the data file into
 * a PassOutcome, so that passes through different front servers can be compared field by field.
 * directPass makes the reference pass against the simulator alone, once. ServerProcess spawns a
 * server whose output goes to a file, polls until its port accepts connections, and stops it with
 * SIGTERM, then SIGKILL.
 */
#include "FrontEndPass.h"

#include "store/ActivityLog.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <thread>

namespace vendrel::e2e {

using nlohmann::json;
using store::Value;

namespace {

// The demo shop relists its waiting items, rates its finished trades and fills its showcase.
std::vector<std::pair<std::string, Value>> everyChore() {
    auto columns = relisting({1, 2, 6}, 10, true);
    // The rating columns are added to the relisting ones, so the single account exercises
    // relisting, rating and the showcase in one pass.
    columns.emplace_back("AutoComment", Value(1LL));
    columns.emplace_back("CommentType", Value(1LL));
    columns.emplace_back("CommentText", Value(std::string("谢谢惠顾，欢迎再来！")));
    return columns;
}

// Keeps only ids, quantities, ratings and showcase items, leaving out the simulator's times, so
// two runs of the same pass compare equal.
json workDone(const json& account) {
    json onSale = json::array();
    for (const auto& item : account.at("onSale"))
        onSale.push_back({item.at("id"), item.at("quantity")});
    json warehouse = json::array();
    for (const auto& item : account.at("warehouse"))
        warehouse.push_back(item.at("id"));
    json sold = json::array();
    for (const auto& trade : account.at("sold")) {
        json items = json::array();
        for (const auto& item : trade.at("items"))
            items.push_back({item.at("rateId"), item.at("rating"), item.at("comment")});
        sold.push_back({trade.at("tradeId"), trade.at("rated"), items});
    }
    // Sorting makes the on-sale and warehouse lists independent of the simulator's order. The sold
    // trades keep the simulator's order.
    std::sort(onSale.begin(), onSale.end());
    std::sort(warehouse.begin(), warehouse.end());
    return {{"onSale", onSale},
            {"warehouse", warehouse},
            {"sold", sold},
            {"showcase", account.at("showcase").at("items")}};
}

// The rows are sorted and carry no times, so two passes that did the same work produce equal
// arrays whatever order they wrote them in.
json activityDone(store::Database& db) {
    json rows = json::array();
    for (const store::ActivityEntry& e : store::ActivityLog(db).list({}))
        rows.push_back({std::string(store::activityKindName(e.kind)), e.category, e.itemId, e.title,
                        e.quantity, e.fallback, e.tradeId, e.comment, e.inCheck});
    std::sort(rows.begin(), rows.end());
    return rows;
}

} // namespace

PassOutcome forcedPass(const SimProgram& sim, const std::string& host,
                       const std::vector<std::pair<store::Setting, std::string>>& settings) {
    PassHome home(sim.port());
    for (const char* role : {"LOGIN_HOST", "MEMBER_HOST", "HOME_HOST", "SELL_HOST", "STOCK_HOST", "MY_HOST",
                             "TRADE_HOST", "RATE_HOST"})
        home.setHost(role, host);
    // The extra settings are written after the host roles. A value the settings file refuses
    // aborts the pass before it starts.
    if (!settings.empty()) {
        store::Settings file(home.dir() / store::Settings::FileName);
        for (const auto& [setting, value] : settings)
            if (!file.set(setting, value))
                throw std::runtime_error("cannot write the settings file");
    }
    home.addAccount("demo_shop", "demo-secret", everyChore());
    ChildProcess once({VENDREL_CLI_PROGRAM, "--home", home.dir().string(), "once"});
    PassOutcome outcome;
    outcome.status = once.wait(120000);
    // Standard error is appended after standard output, so the two streams are not interleaved in
    // time.
    outcome.output = once.out() + once.err();
    outcome.work = workDone(sim.account("demo_shop"));
    const auto rows = home.execLog();
    // An empty execution log leaves the remark empty.
    if (!rows.empty())
        outcome.remark = rows.back().remark;
    outcome.activity = activityDone(home.db());
    return outcome;
}

const PassOutcome& directPass() {
    // A function-local static: the pass runs on the first call only, and the simulator lives only
    // inside the lambda. If that call throws, the next call tries again.
    static const PassOutcome outcome = [] {
        SimProgram sim(std::filesystem::path(VENDREL_SIM_SCENARIOS) / "demo.json");
        return forcedPass(sim, sim.host());
    }();
    return outcome;
}

ServerProcess::ServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    std::vector<char*> args;
    args.reserve(argv.size() + 1);
    for (const std::string& arg : argv)
        args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    const std::string outputFile = output.string();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, outputFile.c_str(),
                                     O_WRONLY | O_CREAT | O_APPEND, 0600);
    // The dup runs after the open, so standard error goes into the same appended file as standard
    // output.
    posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
    const int rc = posix_spawn(&m_pid, argv.front().c_str(), &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
        m_pid = -1;
        throw std::runtime_error("cannot start " + argv.front());
    }
}

ServerProcess::~ServerProcess() {
    stop();
}

// Polls up to 200 times, 50 ms apart (about 10 s). A child that has exited is reaped here, and
// m_pid is cleared so that stop() never signals a reaped process id.
bool ServerProcess::waitUntilServing(int port) {
    for (int i = 0; i < 200; ++i) {
        if (m_pid <= 0 || ::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return false;
        }
        if (accepts(port))
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void ServerProcess::stop() {
    if (m_pid <= 0)
        return;
    ::kill(m_pid, SIGTERM);
    // Gives the server about 10 s to exit on SIGTERM before killing it. The blocking waitpid then
    // reaps it.
    for (int i = 0; i < 200; ++i) {
        if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
            m_pid = -1;
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, nullptr, 0);
    m_pid = -1;
}

} // namespace vendrel::e2e
