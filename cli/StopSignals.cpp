/*
 * Blocks SIGINT, SIGTERM and SIGHUP and reads them through a signalfd, so a command learns of a
 * stop in an ordinary wait instead of in a handler. An eventfd carries the end of a pass from the
 * worker thread: passDone writes it, and wait polls both descriptors. Threads started after a
 * CommandWait is built inherit the blocked mask, so the signal stays pending for the signalfd.
 */
#include "StopSignals.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdint>
#include <system_error>

#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <unistd.h>

namespace vendrel::cli {

namespace {

sigset_t stopSignals() {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The terminal going away ends a pass as a stop does, with its record and stop line.
    sigaddset(&set, SIGHUP);
    return set;
}

[[noreturn]] void fail(const char* what) {
    throw std::system_error(errno, std::generic_category(), what);
}

} // namespace

void blockStopSignals() {
    const sigset_t set = stopSignals();
    // Changes the mask of the calling thread only.
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

void releaseStopSignals() {
    const sigset_t set = stopSignals();
    pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
}

CommandWait::CommandWait() {
    blockStopSignals();
    const sigset_t set = stopSignals();
    m_signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    if (m_signals < 0)
        fail("stop signals cannot be read");
    m_passDone = ::eventfd(0, EFD_CLOEXEC);
    if (m_passDone < 0) {
        // Kept because close may change errno, so the reported error is eventfd's.
        const int error = errno;
        ::close(m_signals);
        errno = error;
        fail("the end of a pass cannot be awaited");
    }
}

CommandWait::~CommandWait() {
    ::close(m_signals);
    ::close(m_passDone);
}

CommandWait::Wake CommandWait::wait(std::optional<std::chrono::milliseconds> timeout) {
    pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_passDone, POLLIN, 0}};
    // A negative timeout, such as a tick already past, becomes 0; no timeout becomes -1, which
    // waits without end.
    const int timeoutMs = timeout ? static_cast<int>(std::max<long long>(0, timeout->count())) : -1;
    for (;;) {
        const int ready = ::poll(fds, 2, timeoutMs);
        if (ready < 0 && errno == EINTR)
            continue; // another signal's handler ran; the wait is not over
        if (ready < 0)
            fail("waiting for a stop signal");
        if (ready == 0)
            return Wake::Timeout;
        // The signal is checked first, so when both are ready, the stop wins.
        if (fds[0].revents & POLLIN) {
            signalfd_siginfo info{};
            if (::read(m_signals, &info, sizeof info) == static_cast<ssize_t>(sizeof info))
                return Wake::StopSignal;
        }
        if (fds[1].revents & POLLIN) {
            // Reading an eventfd returns its counter and resets it, so several passDone calls
            // before one wait give a single PassDone; a short read polls again.
            std::uint64_t count = 0;
            if (::read(m_passDone, &count, sizeof count) == static_cast<ssize_t>(sizeof count))
                return Wake::PassDone;
        }
    }
}

void CommandWait::passDone() {
    const std::uint64_t one = 1;
    // Adds 1 to the eventfd's counter, which makes it readable and wakes the poll in wait.
    [[maybe_unused]] const auto written = ::write(m_passDone, &one, sizeof one);
}

} // namespace vendrel::cli
