#pragma once

#include "market/HostRoles.h"
#include "market/Pacer.h"
#include "store/DateTime.h"
#include "store/SystemClock.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace vendrel::market {
class StopSignal;
}
namespace vendrel::store {
class Settings;
}

namespace vendrel::automation {

class Scheduler;

// Everything a pass needs besides its host, gathered on the owner's thread before the worker
// starts so that the worker never reads the configuration file.
struct PassConfig {
    std::filesystem::path dataFile;
    std::string key; // the data file's key (DatabasePassword)
    market::HostRoles hosts;
    std::string showcaseToken; // the showcase count page's nekot value (RecommendToken)
    // The private CA trusted for https roles besides the system's (CaFile, made absolute against
    // the home folder); empty: none.
    std::string caFile;
    int timeoutMs = 40000;
    int requestDeadlineMs = 180000;
    double paceScale = 1.0;
    std::filesystem::path logPath; // where page captures go (the home's Log folder)
    std::reference_wrapper<const store::Clock> clock = store::SystemClock::instance();
    // The pacer of the pass, made for its stop signal; empty: a SleepingPacer with paceScale.
    std::function<std::unique_ptr<market::Pacer>(market::StopSignal&)> makePacer;
    // The owner's timetable, which keeps failed logins between passes; none: every due account is
    // tried. Outlives the pass.
    Scheduler* scheduler = nullptr;
    // Whether the pass keeps the activity record (off only to measure what keeping it costs).
    bool recordActivity = true;
};

// The host roles of the [Market] section.
market::HostRoles hostRolesFrom(const store::Settings& settings);

// The pass configuration of a home folder: its data file (chosen as at start-up), key, host roles,
// showcase token, private CA, time-outs, pace and Log folder.
PassConfig passConfigFor(const std::filesystem::path& home, const store::Settings& settings,
                         const store::Clock& clock = store::SystemClock::instance());

} // namespace vendrel::automation
