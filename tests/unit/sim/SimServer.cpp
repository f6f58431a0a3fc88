/*
 * Starts a simulator from a scenario written to a temporary file, serves it on a port the OS
 * picks, in its own thread, and undoes each step in the destructor.
 */
#include "SimServer.h"

#include "TestClient.h"

#include <atomic>
#include <fstream>
#include <stdexcept>
#include <unistd.h>

namespace vendrel::sim::test {

SimServer::SimServer(const nlohmann::json& scenario) {
    // The process id plus an atomic per-process counter keeps file names apart between fixtures
    // and between concurrent test processes.
    static std::atomic<int> serial{0};
    m_file = std::filesystem::temp_directory_path() /
             ("vendrel-sim-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".json");
    // The temporary stream closes at the end of this statement, so the file is complete before
    // Simulator reads it.
    std::ofstream(m_file) << scenario.dump(2);
    m_simulator = std::make_unique<Simulator>(m_file);
    m_server = std::make_unique<Server>(*m_simulator, 0);
    m_thread = std::thread([this] { m_server->run(); });
}

SimServer::~SimServer() {
    // Stopping run before join lets the thread end. File removal ignores errors so the destructor
    // does not throw.
    m_server->stop();
    m_thread.join();
    std::error_code ignored;
    std::filesystem::remove(m_file, ignored);
}

nlohmann::json SimServer::state() {
    // A fresh client without a session reads the state; any status other than 200 throws.
    TestClient client(port());
    const Reply reply = client.get("/__sim/state");
    if (reply.status != 200)
        throw std::runtime_error("state answered " + std::to_string(reply.status));
    return nlohmann::json::parse(reply.body);
}

} // namespace vendrel::sim::test
