// Loaded into a program with LD_PRELOAD: its initialisation runs with that of the program's other
// libraries, before main(), and writes to $VENDREL_PROBE_OUT which of the stop signals were blocked
// by then ("SIGINT 1", ...).
#include <csignal>
#include <cstdio>
#include <cstdlib>

#include <pthread.h>

namespace {

[[gnu::constructor]] void recordStopSignalMask() {
    const char* out = std::getenv("VENDREL_PROBE_OUT");
    if (!out)
        return;
    sigset_t mask;
    sigemptyset(&mask);
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    std::FILE* file = std::fopen(out, "w");
    if (!file)
        return;
    std::fprintf(file, "SIGINT %d\nSIGTERM %d\nSIGHUP %d\n", sigismember(&mask, SIGINT),
                 sigismember(&mask, SIGTERM), sigismember(&mask, SIGHUP));
    std::fclose(file);
}

} // namespace
