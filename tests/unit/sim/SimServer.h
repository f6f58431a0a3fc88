#pragma once

#include "sim/Server.h"
#include "sim/Simulator.h"

#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

namespace vendrel::sim::test {

// A simulator serving on a free loopback port from a thread of its own, for the test's lifetime.
// The scenario is written to a file so that /__sim/reset without a body reloads it.
class SimServer {
public:
    explicit SimServer(const nlohmann::json& scenario);
    ~SimServer();
    SimServer(const SimServer&) = delete;
    SimServer& operator=(const SimServer&) = delete;

    unsigned short port() const { return m_server->port(); }
    std::string host() const { return "127.0.0.1:" + std::to_string(port()); }
    const std::filesystem::path& scenarioFile() const { return m_file; }

    // GET /__sim/state, parsed.
    nlohmann::json state();

private:
    std::filesystem::path m_file;
    std::unique_ptr<Simulator> m_simulator;
    std::unique_ptr<Server> m_server;
    std::thread m_thread;
};

} // namespace vendrel::sim::test
