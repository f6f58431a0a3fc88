// Forced passes through the other web servers found in front of shops: lighttpd and HAProxy (in its
// default http mode) as reverse proxies before the simulator, each with a configuration of its own.
// Each pass must leave the same execution-log row, activity record and marketplace state as a pass
// against the simulator alone. lighttpd names the login's redirect "302 Found", and HAProxy loses
// the end of an answer when a post's body reached it before the simulator's "100 Continue": the
// passes hold because the login judges the status code alone and a post carrying
// "Expect: 100-continue" sends its body only after the server's leave.
#include "FrontEndPass.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <sstream>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

constexpr const char* kLoginPage = "GET /member/login.jhtml HTTP/1.1";

// One request as the server logged it.
struct Logged {
    std::string request, status, expect, detail;
};

// "request<TAB>status<TAB>expect[<TAB>detail...]" per line; the detail is only shown.
std::vector<Logged> parseLog(const std::string& text) {
    std::vector<Logged> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        f.push_back(line.substr(start));
        if (f.size() >= 3)
            lines.push_back(
                {f[0], f[1], f[2], f.size() > 3 ? line.substr(line.find(f[3], f[0].size())) : ""});
    }
    return lines;
}

std::string shown(const std::vector<Logged>& log) {
    std::string text;
    for (const Logged& l : log)
        text += l.request + " " + l.status + " expect=" + l.expect + " " + l.detail + "\n";
    return text;
}

struct FrontEnd {
    const char* name;
    const char* program;
    // The configuration file's text for the port it listens on, the simulator's host and the folder.
    std::function<std::string(int port, const std::string& upstream, const std::filesystem::path& dir)>
        config;
    // The command line, given the configuration file.
    std::function<std::vector<std::string>(const std::filesystem::path& conf)> argv;
    const char* logFile;    // in the folder, where the requests are logged one a line
    const char* noExpect;   // what the log shows for a request without the line
    const char* withExpect; // and for one with it
    // Whether the log shows the line of a post: lighttpd answers it itself and logs it as absent.
    bool postsShowExpect;
    // What this server shows in its log.
    std::function<void(const std::vector<Logged>&)> checkLog;
};

void PrintTo(const FrontEnd& f, std::ostream* out) {
    *out << f.name;
}

// Every request after the login page carries the line, but for the repeat of one whose answer was
// cut short, which follows it at once.
void expectLines(const std::vector<Logged>& log, const FrontEnd& f, std::size_t* repeats) {
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.front().request, kLoginPage);
    EXPECT_EQ(log.front().expect, f.noExpect);
    for (std::size_t i = 1; i < log.size(); ++i) {
        if (log[i].expect == f.withExpect || (!f.postsShowExpect && log[i].request.rfind("POST ", 0) == 0))
            continue;
        EXPECT_EQ(log[i].expect, f.noExpect) << log[i].request;
        EXPECT_EQ(log[i - 1].request, log[i].request);
        EXPECT_EQ(log[i - 1].expect, f.withExpect) << log[i].request;
        EXPECT_EQ(log[i].request.rfind("GET ", 0), 0u) << log[i].request;
        ++*repeats;
    }
}

class ThroughFrontEnd : public testing::TestWithParam<FrontEnd> {};

TEST_P(ThroughFrontEnd, PassDoesTheSameWorkAsWithTheSimulatorAlone) {
    const FrontEnd& f = GetParam();
    ASSERT_STRNE(f.program, "") << f.name << " is missing: scripts/setup.sh installs it";
    const PassOutcome& expected = directPass();
    ASSERT_EQ(expected.status, 0) << expected.output;
    // The comparison is only worth something when the pass relisted, recommended and rated.
    ASSERT_NE(expected.remark.find("上架 "), std::string::npos) << expected.remark;
    ASSERT_EQ(expected.remark.find("上架 0 件"), std::string::npos) << expected.remark;
    ASSERT_EQ(expected.remark.find("推荐 0 件"), std::string::npos) << expected.remark;
    ASSERT_EQ(expected.remark.find("评价 0 件"), std::string::npos) << expected.remark;
    ASSERT_FALSE(expected.activity.empty());

    SimProgram sim(std::filesystem::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    const auto dir = std::filesystem::temp_directory_path() /
                     ("vendrel-" + std::string(f.name) + "-" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    {
        // The port is taken again by the server a moment after it was found free; a rare clash is
        // tried again with another port.
        std::unique_ptr<ServerProcess> server;
        int port = 0;
        for (int attempt = 0; attempt < 3 && !server; ++attempt) {
            port = freePort();
            const auto conf = dir / "server.conf";
            std::ofstream(conf) << f.config(port, sim.host(), dir);
            server = std::make_unique<ServerProcess>(f.argv(conf), dir / "output.txt");
            if (!server->waitUntilServing(port))
                server.reset();
        }
        ASSERT_TRUE(server) << f.name << " did not start: " << readFile(dir / "output.txt");

        const PassOutcome outcome = forcedPass(sim, "127.0.0.1:" + std::to_string(port));
        server->stop();
        const auto log = parseLog(readFile(dir / f.logFile));
        SCOPED_TRACE(std::string(f.name) + " log:\n" + shown(log));
        EXPECT_EQ(outcome.status, 0) << outcome.output << readFile(dir / "output.txt");
        EXPECT_EQ(outcome.remark, expected.remark) << outcome.output;
        EXPECT_EQ(outcome.work, expected.work) << outcome.work.dump(1) << "\n" << expected.work.dump(1);
        EXPECT_EQ(outcome.activity, expected.activity) << outcome.activity.dump(1) << "\n"
                                                       << expected.activity.dump(1);
        f.checkLog(log);
    }
    std::filesystem::remove_all(dir);
}

const FrontEnd kLighttpd{
    "lighttpd",
    VENDREL_LIGHTTPD_PROGRAM,
    [](int port, const std::string& upstream, const std::filesystem::path& dir) {
        const std::string d = dir.string();
        const std::string upstreamPort = upstream.substr(upstream.rfind(':') + 1);
        return "server.modules = (\"mod_proxy\", \"mod_accesslog\")\n"
               "server.document-root = \"" +
               d + "\"\nserver.bind = \"127.0.0.1\"\nserver.port = " + std::to_string(port) +
               "\nserver.errorlog = \"" + d + "/error.log\"\n" + "accesslog.filename = \"" + d +
               "/access.log\"\n"
               "accesslog.format = \"%r\\t%>s\\t%{Expect}i\"\n"
               "proxy.server = (\"\" => ((\"host\" => \"127.0.0.1\", \"port\" => " +
               upstreamPort + ")))\n";
    },
    [](const std::filesystem::path& conf) {
        return std::vector<std::string>{VENDREL_LIGHTTPD_PROGRAM, "-D", "-f", conf.string()};
    },
    "access.log",
    "-",
    "100-continue",
    false,
    [](const std::vector<Logged>& log) {
        std::size_t repeats = 0;
        expectLines(log, kLighttpd, &repeats);
        for (const Logged& l : log)
            EXPECT_TRUE(l.status == "200" || l.status == "302") << l.request << " " << l.status;
    },
};

const FrontEnd kHaproxy{
    "haproxy",
    VENDREL_HAPROXY_PROGRAM,
    [](int port, const std::string& upstream, const std::filesystem::path&) {
        // The requests are logged to standard output (the test's output file), one a line.
        return "global\n"
               "  log stdout format raw local0\n"
               "defaults\n"
               "  mode http\n"
               "  log global\n"
               "  option dontlognull\n"
               // The detail: how the exchange ended (HAProxy's termination state) and the bytes sent.
               "  log-format \"%r\\t%ST\\t%[capture.req.hdr(0)]\\t%ts\\t%B\"\n"
               "  timeout connect 5s\n"
               "  timeout client 5s\n"
               "  timeout server 5s\n"
               "frontend shop\n"
               "  bind 127.0.0.1:" +
               std::to_string(port) +
               "\n"
               "  http-request capture req.hdr(Expect) len 40\n"
               "  default_backend sim\n"
               "backend sim\n"
               "  server sim " +
               upstream + "\n";
    },
    [](const std::filesystem::path& conf) {
        return std::vector<std::string>{VENDREL_HAPROXY_PROGRAM, "-db", "-f", conf.string()};
    },
    "output.txt",
    "-",
    "100-continue",
    true,
    [](const std::vector<Logged>& log) {
        std::size_t repeats = 0;
        expectLines(log, kHaproxy, &repeats);
        // The showcase's lists (posts of 24 KB answers) came whole, so nothing needed a repeat.
        EXPECT_EQ(repeats, 0u);
        EXPECT_GE(std::count_if(log.begin(), log.end(),
                                [](const Logged& l) { return l.request.rfind("POST /auction/", 0) == 0; }),
                  1);
    },
};

const auto kCaseName = [](const testing::TestParamInfo<FrontEnd>& param_info) {
    return std::string(param_info.param.name);
};

INSTANTIATE_TEST_SUITE_P(Servers, ThroughFrontEnd, testing::Values(kLighttpd, kHaproxy), kCaseName);

} // namespace
