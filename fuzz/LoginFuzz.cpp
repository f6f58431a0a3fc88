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

#include <fuzzer/FuzzedDataProvider.h>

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
    server.reply(ScriptedReply{input.ConsumeRandomLengthString(), 0, true});
    server.reply(ScriptedReply{input.ConsumeRandomLengthString(), 0, true});
    server.reply(ScriptedReply{input.ConsumeRemainingBytesAsString(), 0, true});

    HostRoles hosts;
    hosts.login = server.host();
    hosts.member = "member.example";
    hosts.home = server.host();
    StopSignal stop;
    SleepingPacer pacer(0, stop);
    HttpSession session(&stop, 1000, 2000);
    const LoginResult result = login(session, hosts, "shop", "pw&=%#", pacer, logPath());
    if (result.success && result.failureText != "" && result.failureText != "HTTP/1.1 302 Moved Temporarily")
        std::abort();
    return 0;
}
