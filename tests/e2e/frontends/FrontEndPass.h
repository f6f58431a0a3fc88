#pragma once

#include "LoopbackListener.h"
#include "PassFixture.h"
#include "TempDir.h"

#include "store/Settings.h"

#include <nlohmann/json.hpp>

#include <sys/types.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

namespace vendrel::e2e {

// What a forced pass of vendrel-cli did, to compare a pass through a web server in front of the
// simulator with the pass against the simulator alone.
struct PassOutcome { // NOLINT(bugprone-exception-escape): json moves cannot throw
    int status = -1;
    std::string output;
    nlohmann::json work;     // what the pass changed in the shop, without the simulator's times
    std::string remark;      // the execution-log row
    nlohmann::json activity; // the activity record's rows, without their times
};

// One forced pass of vendrel-cli over the demo shop, relisting, rating and filling the showcase,
// with every host role at `host` and the other settings given.
PassOutcome forcedPass(const SimProgram& sim, const std::string& host,
                       const std::vector<std::pair<store::Setting, std::string>>& settings = {});
// The same pass against the simulator alone, made once for every case to compare with.
const PassOutcome& directPass();

using test::accepts;
using test::freePort;
using test::readFile;

// A web server run in the foreground as a child of the test, its output in a file of its own; ended
// by its process id (SIGTERM, then SIGKILL) when the object goes, whatever the test did.
class ServerProcess {
public:
    ServerProcess(const std::vector<std::string>& argv, const std::filesystem::path& output);
    ~ServerProcess();
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;

    // True once the port accepts connections; false when the program ended first or it took too long.
    bool waitUntilServing(int port);
    void stop();

private:
    pid_t m_pid = -1;
};

} // namespace vendrel::e2e
