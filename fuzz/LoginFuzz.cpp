// The whole login against a loopback server that answers with made-up bytes: the login page, the
// answer to the login post and the page a redirect leads to. Reads the answers, their cookies and
// redirects, judges the outcome and writes the capture; it must never fail in any other way than
// by returning a failed login.
#include "RecordingServer.h"

#include "market/HostRoles.h"
#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/SleepingPacer.h"
#include "market/StopSignal.h"
#include "market/Text.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace vendrel::market;
using vendrel::market::test::RecordingServer;
using vendrel::market::test::ScriptedReply;

const std::filesystem::path& logPath() {
    static const std::filesystem::path path = [] {
        char pattern[] = "/tmp/vendrel-fuzz-login-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        return std::filesystem::path(pattern);
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    RecordingServer server;
    // Every answer ends with the connection, so that an answer without a length ends at once.
    const std::string answers[] = {input.ConsumeRandomLengthString(), input.ConsumeRandomLengthString(),
                                   input.ConsumeRemainingBytesAsString()};
    for (const std::string& answer : answers)
        server.reply(ScriptedReply{answer, 0, true});

    HostRoles hosts;
    hosts.login = server.host();
    hosts.member = "member.example";
    hosts.home = server.host();
    StopSignal stop;
    SleepingPacer pacer(0, stop);
    HttpSession session(&stop, 1000, 2000);
    const std::string password = "pw&=%#";
    const LoginResult result = login(session, hosts, "shop", password, pacer, logPath());
    if (result.success && result.failureText != "" && result.failureText != "HTTP/1.1 302 Moved Temporarily")
        std::abort();
    // A failure always says why, a success never has a reason.
    if (result.success == !result.reason.empty())
        std::abort();
    // The texts are shown and logged: they never carry the password, in clear or as it was sent,
    // unless the server wrote it into its own answer.
    auto holdsPassword = [&password](const std::string& text) {
        return text.find(password) != std::string::npos ||
               text.find(formEncode(password)) != std::string::npos;
    };
    if ((holdsPassword(result.failureText) || holdsPassword(result.reason)) &&
        std::none_of(std::begin(answers), std::end(answers), holdsPassword)) {
        std::fprintf(stderr, "failure text: %s\nreason: %s\n", result.failureText.c_str(),
                     result.reason.c_str());
        std::abort();
    }
    return 0;
}
