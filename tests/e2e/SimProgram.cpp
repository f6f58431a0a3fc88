/*
 * Starts vendrel-market-sim as a child process with --port 0 and a scenario, reads its first
 * stdout line to learn the port, and later ends it. stop() sends SIGTERM, waits up to 5 seconds,
 * then sends SIGKILL; the destructor calls it if the child is still running. state() fetches
 * /__sim/state from the running simulator.
 */
#include "SimProgram.h"

#include "market/HttpSession.h"

#include <chrono>
#include <csignal>
#include <poll.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vendrel::e2e {

SimProgram::SimProgram(const std::filesystem::path& scenario) {
    int out[2];
    if (::pipe(out) != 0)
        throw std::runtime_error("pipe failed");
    m_pid = ::fork();
    // In the child, stdout goes to the pipe; if exec fails, exit status 127 follows.
    if (m_pid == 0) {
        ::dup2(out[1], 1);
        ::close(out[0]);
        ::execl(VENDREL_SIM_PROGRAM, VENDREL_SIM_PROGRAM, "--port", "0", "--scenario", scenario.c_str(),
                static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(out[1]);
    // The first line names the port; a program that cannot start says so on standard error.
    std::string line;
    pollfd p{out[0], POLLIN, 0};
    char c;
    // Reads one byte at a time until a newline, EOF, a read error, or 10 s without data.
    while (::poll(&p, 1, 10000) > 0 && ::read(out[0], &c, 1) == 1 && c != '\n')
        line += c;
    ::close(out[0]);
    const std::string prefix = "listening on 127.0.0.1:";
    if (line.rfind(prefix, 0) != 0) {
        // The constructor throws, so the destructor will not run; stop() reaps the child here
        // first.
        stop();
        throw std::runtime_error("vendrel-market-sim did not start: \"" + line + "\"");
    }
    m_port = std::stoi(line.substr(prefix.size()));
}

SimProgram::~SimProgram() {
    if (m_pid > 0)
        stop();
}

std::string SimProgram::state() const {
    market::HttpSession session(nullptr, 5000);
    return session.Get("http://" + host() + "/__sim/state");
}

int SimProgram::stop() {
    if (m_pid <= 0)
        return -1;
    ::kill(m_pid, SIGTERM);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    int status = 0;
    // Checks every 10 ms without blocking until the child has exited or the 5 s have passed.
    while (std::chrono::steady_clock::now() < end) {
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
