#include "StopSignals.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <poll.h>
#include <pthread.h>
#include <sys/eventfd.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <system_error>

namespace vendrel::app {

namespace {

std::atomic<bool> g_requested{false};

#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1}; // the waiting thread writes to [0], the UI thread reads [1]

sigset_t stopSignalSet() {
    sigset_t set;
    sigemptyset(&set);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaddset(&set, sig);
    return set;
}

// The watch of endAtOnceUntilReady(), and the eventfd that ends it.
std::thread g_startWatch;
int g_startWatchQuit = -1;

void reportUnhandled(const char* what) {
    // The program still runs; it only cannot be stopped gently.
    std::fprintf(stderr, "vendrel: stop signals not handled (%s): %s\n", what,
                 std::generic_category().message(errno).c_str());
}
#endif

} // namespace

void StopSignals::blockStopSignals() {
#ifdef Q_OS_UNIX
    const sigset_t set = stopSignalSet();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
#endif
}

void StopSignals::endAtOnceUntilReady() {
#ifdef Q_OS_UNIX
    if (g_startWatch.joinable())
        return;
    const sigset_t set = stopSignalSet();
    const int stopFd = ::signalfd(-1, &set, SFD_CLOEXEC);
    g_startWatchQuit = ::eventfd(0, EFD_CLOEXEC);
    if (stopFd < 0 || g_startWatchQuit < 0) {
        // The signals keep waiting for this object, as without the watch.
        for (const int fd : {stopFd, g_startWatchQuit})
            if (fd >= 0)
                ::close(fd);
        g_startWatchQuit = -1;
        return;
    }
    g_startWatch = std::thread([stopFd] {
        pollfd fds[2] = {{stopFd, POLLIN, 0}, {g_startWatchQuit, POLLIN, 0}};
        while (::poll(fds, 2, -1) < 0 && errno == EINTR) {
        }
        // A signal that came while the watch was being ended still ends the program: this object
        // has not read anything yet.
        if (fds[0].revents & POLLIN)
            ::_exit(0);
        ::close(stopFd);
    });
#endif
}

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (g_startWatch.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(g_startWatchQuit, &one, sizeof one);
        g_startWatch.join();
        ::close(g_startWatchQuit);
        g_startWatchQuit = -1;
    }
    // For a caller that is not main() after blockStopSignals(): this thread at least.
    blockStopSignals();
    const sigset_t set = stopSignalSet();
    m_signals = ::signalfd(-1, &set, SFD_CLOEXEC);
    m_quit = ::eventfd(0, EFD_CLOEXEC);
    if (m_signals < 0 || m_quit < 0 || ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        reportUnhandled("no descriptors");
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onSignal);
    // A signal that came before this object existed waits in the signalfd: taken here, so that
    // requested() says so from now on.
    pollfd pending{m_signals, POLLIN, 0};
    if (::poll(&pending, 1, 0) == 1)
        takeSignal();
    m_waiter = std::thread([this] { waitForSignals(); });
#endif
}

StopSignals::~StopSignals() {
#ifdef Q_OS_UNIX
    if (m_waiter.joinable()) {
        const std::uint64_t one = 1;
        [[maybe_unused]] const auto written = ::write(m_quit, &one, sizeof one);
        m_waiter.join();
    }
    // The signals stay blocked: one that comes while the program ends must not kill it by default.
    for (int* fd : {&m_signals, &m_quit, &g_pipe[0], &g_pipe[1]})
        if (*fd >= 0) {
            ::close(*fd);
            *fd = -1;
        }
#endif
}

bool StopSignals::requested() {
    return g_requested.load();
}

void StopSignals::waitForSignals() {
#ifdef Q_OS_UNIX
    pollfd fds[2] = {{m_signals, POLLIN, 0}, {m_quit, POLLIN, 0}};
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR)
                continue;
            reportUnhandled("poll");
            return;
        }
        if (fds[1].revents & POLLIN)
            return;
        if (fds[0].revents & POLLIN)
            takeSignal();
    }
#endif
}

void StopSignals::takeSignal() {
#ifdef Q_OS_UNIX
    signalfd_siginfo info{};
    if (::read(m_signals, &info, sizeof info) != static_cast<ssize_t>(sizeof info))
        return;
    g_requested.store(true);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
#endif
}

void StopSignals::onSignal() {
#ifdef Q_OS_UNIX
    char bytes[16];
    [[maybe_unused]] const auto got = ::read(g_pipe[1], bytes, sizeof bytes);
#endif
    // exit() ends every event loop of the UI thread, the loop of an open message box included, and
    // keeps the notifier on: a second signal during the shutdown finds it still listening.
    QCoreApplication::exit(0);
    emit stopRequested();
}

} // namespace vendrel::app
