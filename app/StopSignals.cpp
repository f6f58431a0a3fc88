#include "StopSignals.h"

#include <QCoreApplication>

#ifdef Q_OS_UNIX
#include <QSocketNotifier>

#include <csignal>
#include <sys/socket.h>
#include <unistd.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <system_error>

namespace vendrel::app {

namespace {

std::atomic<bool> g_requested{false};

#ifdef Q_OS_UNIX
int g_pipe[2] = {-1, -1};

void onStopSignal(int) {
    g_requested.store(true);
    const char byte = 1;
    [[maybe_unused]] const auto written = ::write(g_pipe[0], &byte, 1);
}
#endif

} // namespace

StopSignals::StopSignals(QObject* parent) : QObject(parent) {
#ifdef Q_OS_UNIX
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, g_pipe) != 0) {
        // The program still runs; it only cannot be stopped gently.
        std::fprintf(stderr, "vendrel: stop signals not handled: %s\n",
                     std::generic_category().message(errno).c_str());
        return;
    }
    m_notifier = new QSocketNotifier(g_pipe[1], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &StopSignals::onSignal);
    struct sigaction action {};
    action.sa_handler = onStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
#endif
}

StopSignals::~StopSignals() {
#ifdef Q_OS_UNIX
    if (!m_notifier)
        return;
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    for (const int sig : {SIGTERM, SIGINT, SIGHUP})
        sigaction(sig, &action, nullptr);
    ::close(g_pipe[0]);
    ::close(g_pipe[1]);
    g_pipe[0] = g_pipe[1] = -1;
#endif
}

bool StopSignals::requested() {
    return g_requested.load();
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
