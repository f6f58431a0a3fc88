#pragma once

// Included by the main() file of a program, and only there: SIGINT, SIGTERM and SIGHUP are blocked
// before any library the program loads runs its initialisation and before main(), so that a stop
// signal that comes while the program starts (Qt alone takes tens of milliseconds to initialise)
// waits for the program's stop handler instead of ending it by the default action. Threads made
// later inherit the mask. Only the dynamic loader's own work comes before this.

#include <csignal>

#include <pthread.h>

namespace vendrel::base::startup {

inline void blockStopSignalsFirst(int /*argc*/, char** /*argv*/, char** /*envp*/) {
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
}

// An executable's .preinit_array runs before the constructors of every shared library it loads.
[[gnu::section(".preinit_array"),
  gnu::used]] static void (*const blockStopSignalsAtStart)(int, char**, char**) = &blockStopSignalsFirst;

} // namespace vendrel::base::startup
