/*
 * Runs the simulator as a child process for one test. Construction spawns it with standard output
 * on a pipe and reads the first line to learn its port. The JSON constructor first writes the
 * scenario to a temporary file, which is removed again on failure or in the destructor. state()
 * and account() query the running program over HTTP. stop() ends it with SIGTERM, then SIGKILL,
 * reaps it and sets m_pid to -1, so later calls do nothing.
 */
#include "SimProgram.h"

#include "market/HostRoles.h"
#include "market/HttpSession.h"

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <thread>

namespace vendrel::e2e {

namespace {

// The process id and a per-process atomic counter keep names apart across concurrent test
// processes and objects: in process 4321 the second call gives vendrel-sim-scenario-4321-1.json.
std::filesystem::path tempScenarioPath() {
    static std::atomic<int> serial{0};
    return std::filesystem::temp_directory_path() /
           ("vendrel-sim-scenario-" + std::to_string(::getpid()) + "-" + std::to_string(serial++) + ".json");
}

// Up to the first newline, the end of the output, or 20 s of silence (a guard against a program
// that hangs, generous for a loaded machine).
std::string readFirstLine(int fd) {
    std::string line;
    pollfd p{fd, POLLIN, 0};
    char c;
    // The 20 s wait applies to each byte, not to the whole line; the loop also ends when read
    // returns 0 because the child closed its output, and the newline is not kept.
    while (::poll(&p, 1, 20000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
        line += c;
    return line;
}

} // namespace

SimProgram::SimProgram(const std::filesystem::path& scenarioFile) {
    start(scenarioFile);
}

SimProgram::SimProgram(const nlohmann::json& scenario) : m_tempScenario(tempScenarioPath()) {
    std::ofstream(m_tempScenario) << scenario.dump(2);
    try {
        start(m_tempScenario);
    } catch (...) {
        std::error_code ignored;
        std::filesystem::remove(m_tempScenario, ignored);
        throw;
    }
}

void SimProgram::start(const std::filesystem::path& scenarioFile) {
    // Close-on-exec, so that no other child started meanwhile holds the pipe open.
    int out[2];
    if (::pipe2(out, O_CLOEXEC) != 0)
        throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    const std::string program = VENDREL_SIM_PROGRAM;
    const std::string file = scenarioFile.string();
    char* argv[] = {
        const_cast<char*>(program.c_str()), const_cast<char*>("--port"),     const_cast<char*>("0"),
        const_cast<char*>("--scenario"),    const_cast<char*>(file.c_str()), nullptr};
    const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    if (rc != 0) {
        m_pid = -1;
        ::close(out[0]);
        throw std::runtime_error("cannot start " + program);
    }
    // The first line names the port; a program that cannot start says why on standard error.
    const std::string line = readFirstLine(out[0]);
    ::close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    m_port = line.rfind(prefix, 0) == 0 ? std::atoi(line.c_str() + prefix.size()) : 0;
    if (m_port <= 0) {
        stop();
        throw std::runtime_error("vendrel-market-sim did not start: \"" + line + "\"");
    }
}

SimProgram::~SimProgram() {
    if (m_pid > 0)
        stop();
    if (!m_tempScenario.empty()) {
        std::error_code ignored;
        std::filesystem::remove(m_tempScenario, ignored);
    }
}

std::string SimProgram::state() const {
    market::HttpSession session(nullptr, 10000);
    return session.get(market::HostRoles::url(host(), "/__sim/state"));
}

nlohmann::json SimProgram::account(const std::string& name) const {
    const nlohmann::json all = nlohmann::json::parse(state());
    for (const auto& a : all.at("accounts"))
        if (a.at("name") == name)
            return a;
    throw std::runtime_error("no shop " + name + " in the simulator");
}

int SimProgram::stop() {
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    while (std::chrono::steady_clock::now() < end) {
        // Polled every 10 ms; an exit by a signal, including an unhandled SIGTERM, reports -1 just
        // like a timeout.
        if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
            m_pid = -1;
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ::kill(m_pid, SIGKILL);
    ::waitpid(m_pid, &status, 0);
    m_pid = -1;
    return -1;
}

} // namespace vendrel::e2e
