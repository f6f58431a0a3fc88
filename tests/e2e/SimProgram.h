#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

namespace vendrel::e2e {

// vendrel-market-sim started as its own program on a free loopback port with a scenario file,
// ended with SIGTERM when the test is done.
class SimProgram {
public:
    explicit SimProgram(const std::filesystem::path& scenario);
    ~SimProgram();
    SimProgram(const SimProgram&) = delete;
    SimProgram& operator=(const SimProgram&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    // The answer body of GET /__sim/state (JSON).
    std::string state() const;
    // SIGTERM, then the exit status; -1 when the program did not end within 5 s.
    int stop();

private:
    pid_t m_pid = -1;
    int m_port = 0;
};

} // namespace vendrel::e2e
