#pragma once

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vendrel::e2e {

// vendrel-market-sim started as its own program on a free loopback port, ended with SIGTERM when
// the test is done.
class SimProgram {
public:
    // Serves a scenario file as it stands.
    explicit SimProgram(const std::filesystem::path& scenarioFile);
    // Serves a scenario written to a temporary file that lives as long as this object.
    explicit SimProgram(const nlohmann::json& scenario);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    int port() const { return m_port; }
    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The answer body of GET /__sim/state (JSON).
    std::string state() const;
    // The state of one shop of the scenario; throws when it has none.
    nlohmann::json account(const std::string& name) const;
    // SIGTERM, then the exit status; -1 when the program did not end within 5 s.
    int stop();

private:
    void start(const std::filesystem::path& scenarioFile);

    std::filesystem::path m_tempScenario;
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace vendrel::e2e
