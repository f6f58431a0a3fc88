#pragma once

#include <chrono>
#include <optional>

namespace vendrel::cli {

// SIGINT, SIGTERM and SIGHUP as vendrel-cli takes them. main() blocks them before it does anything
// else, so a signal that comes while a command starts up waits for it instead of killing the
// program. once, preview and run read them through a CommandWait; every other command releases
// them and ends by their default action, as any command-line program does.
void blockStopSignals();
// A signal that waits is delivered now.
void releaseStopSignals();

// What the command of a pass waits for: a stop signal, the end of the pass, or the next tick.
// Nothing polls: the wait sleeps on a signalfd and an eventfd until one of them has something.
class CommandWait {
public:
    enum class Wake { StopSignal, PassDone, Timeout };

    // Blocks the stop signals on this thread as well (a caller that is not main() after
    // blockStopSignals()); throws std::system_error when the descriptors cannot be had.
    CommandWait();
    ~CommandWait();
    CommandWait(const CommandWait&) = delete;
    CommandWait& operator=(const CommandWait&) = delete;

    // Without a timeout it waits for a signal or a pass's end. A stop signal that waited from
    // before this object existed comes first.
    Wake wait(std::optional<std::chrono::milliseconds> timeout = std::nullopt);
    // From any thread: a pass has ended.
    void passDone();

private:
    int m_signals = -1;
    int m_passDone = -1;
};

} // namespace vendrel::cli
