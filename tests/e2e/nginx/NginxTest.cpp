// Forced passes through a real web server: nginx as a reverse proxy in front of the simulator, one
// configuration per case. Each pass must do the same work (execution-log row, activity record,
// marketplace state) as a pass against the simulator alone,
// and nginx's access log must show the requests the way the client is meant to send them.
#include "FrontEndPass.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <ostream>
#include <sstream>
#include <thread>
#include <utility>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

constexpr const char* kRecommendPost = "POST /mytaobao/recommend/search_recommend_item.jhtml HTTP/1.1";
constexpr const char* kLoginPage = "GET /member/login.jhtml HTTP/1.1";
// The page slowed down by the limit_rate case: the sold-trades list, read once per rating view.
constexpr const char* kSlowPath = "/trade/itemlist/list_sold_items.htm";

// One request as nginx logged it.
struct Logged {
    std::string request, status, acceptEncoding, expect, contentEncoding, transferEncoding, connection,
        connectionRequests, cookie;
    double seconds = 0;
};

// Tab-separated, in the order of Logged; nginx writes "-" for a value that is not there and escapes
// tabs inside values, so the fields never run into each other.
constexpr const char* kLogFormat = "$request\t$status\t$http_accept_encoding\t$http_expect\t"
                                   "$sent_http_content_encoding\t$sent_http_transfer_encoding\t$connection\t"
                                   "$connection_requests\t$request_time\t$http_cookie";

std::vector<Logged> parseAccessLog(const std::string& text) {
    std::vector<Logged> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> f;
        std::size_t start = 0;
        for (std::size_t tab; (tab = line.find('\t', start)) != std::string::npos; start = tab + 1)
            f.push_back(line.substr(start, tab - start));
        f.push_back(line.substr(start));
        if (f.size() != 10)
            throw std::runtime_error("unexpected access log line: " + line);
        lines.push_back({f[0], f[1], f[2], f[3], f[4], f[5], f[6], f[7], f[9], std::stod(f[8])});
    }
    return lines;
}

// nginx in the foreground (daemon off) with everything it writes in one temporary folder, proxying
// every path to the simulator with the client's Host, so the pages' absolute links lead back here.
// Ended through its own PID file when the object goes, whatever the test did.
class Nginx {
public:
    Nginx(std::filesystem::path dir, const std::string& upstream, const std::string& serverLines,
          const std::string& locationLines)
        : m_dir(std::move(dir)) {
        std::filesystem::create_directories(m_dir);
        // The port is taken again by nginx a moment after it was found free; a rare clash is
        // tried again with another port.
        for (int attempt = 0; attempt < 3 && m_port == 0; ++attempt) {
            const int port = freePort();
            writeConfig(port, upstream, serverLines, locationLines);
            start();
            if (waitUntilServing(port))
                m_port = port;
            else
                stop();
        }
        if (m_port == 0)
            throw std::runtime_error("nginx did not start: " + readFile(m_dir / "error.log"));
    }
    ~Nginx() { stop(); }
    Nginx(const Nginx&) = delete;
    Nginx& operator=(const Nginx&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    std::vector<Logged> accessLog() const { return parseAccessLog(readFile(m_dir / "access.log")); }
    std::string errorLog() const { return readFile(m_dir / "error.log"); }

private:
    void writeConfig(int port, const std::string& upstream, const std::string& serverLines,
                     const std::string& locationLines) {
        const std::string d = m_dir.string();
        std::ofstream conf(m_dir / "nginx.conf");
        // As root the workers would switch to "nobody", which cannot use the folder.
        if (::geteuid() == 0)
            conf << "user root;\n";
        conf << "worker_processes 1;\ndaemon off;\nmaster_process on;\n"
             << "pid " << d << "/nginx.pid;\nerror_log " << d << "/error.log info;\n"
             << "events { worker_connections 64; }\n"
             << "http {\n"
             << "  log_format vendrel \"" << kLogFormat << "\";\n"
             << "  access_log " << d << "/access.log vendrel;\n"
             << "  client_body_temp_path " << d << "/body;\n  proxy_temp_path " << d << "/proxy;\n"
             << "  fastcgi_temp_path " << d << "/fastcgi;\n  uwsgi_temp_path " << d << "/uwsgi;\n"
             << "  scgi_temp_path " << d << "/scgi;\n"
             << "  server {\n    listen 127.0.0.1:" << port << ";\n"
             << withUpstream(serverLines, upstream) << "    location / {\n      proxy_pass http://"
             << upstream << ";\n      proxy_set_header Host $http_host;\n"
             << withUpstream(locationLines, upstream) << "    }\n  }\n}\n";
    }

    // The case's lines name the simulator as {UPSTREAM}.
    static std::string withUpstream(std::string lines, const std::string& upstream) {
        for (std::size_t at; (at = lines.find("{UPSTREAM}")) != std::string::npos;)
            lines.replace(at, 10, upstream);
        return lines;
    }

    void start() {
        std::error_code ignored;
        std::filesystem::remove(m_dir / "nginx.pid", ignored);
        const std::string program = VENDREL_NGINX_PROGRAM;
        const std::string prefix = m_dir.string() + "/";
        const std::string conf = (m_dir / "nginx.conf").string();
        const std::string errors = (m_dir / "error.log").string();
        const std::string output = (m_dir / "output.txt").string();
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output.c_str(),
                                         O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2(&actions, STDOUT_FILENO, STDERR_FILENO);
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>("-p"),
                        const_cast<char*>(prefix.c_str()),  const_cast<char*>("-c"),
                        const_cast<char*>(conf.c_str()),    const_cast<char*>("-e"),
                        const_cast<char*>(errors.c_str()),  nullptr};
        const int rc = posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0) {
            m_pid = -1;
            throw std::runtime_error("cannot start " + program);
        }
    }

    // The master writes its PID file once its sockets are open; a master that ended meanwhile
    // could not have them (the port was taken, the configuration refused).
    bool waitUntilServing(int port) {
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return false;
            }
            if (std::filesystem::exists(m_dir / "nginx.pid") && accepts(port))
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

    // By the PID nginx wrote, as its own tools do; the child's own id ends it when there is no file.
    void stop() {
        if (m_pid <= 0)
            return;
        pid_t target = m_pid;
        std::istringstream written(readFile(m_dir / "nginx.pid"));
        long fromFile = 0;
        if (written >> fromFile && fromFile > 0)
            target = static_cast<pid_t>(fromFile);
        ::kill(target, SIGTERM);
        for (int i = 0; i < 200; ++i) {
            if (::waitpid(m_pid, nullptr, WNOHANG) == m_pid) {
                m_pid = -1;
                return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        ::kill(m_pid, SIGKILL);
        ::waitpid(m_pid, nullptr, 0);
        m_pid = -1;
    }

    std::filesystem::path m_dir;
    pid_t m_pid = -1;
    int m_port = 0;
};

std::string shown(const std::vector<Logged>& log) {
    std::string text;
    for (const Logged& l : log)
        text += l.request + " " + l.status + " ae=" + l.acceptEncoding + " expect=" + l.expect +
                " ce=" + l.contentEncoding + " te=" + l.transferEncoding + " conn=" + l.connection + "/" +
                l.connectionRequests + " t=" + std::to_string(l.seconds) + "\n";
    return text;
}

struct NginxCase {
    const char* name;
    std::string serverLines;
    std::string locationLines;
    // What this case's configuration shows in the access log.
    std::function<void(const std::vector<Logged>&)> checkLog;
};

// Named by the case in the test's listing, not by its bytes.
void PrintTo(const NginxCase& c, std::ostream* out) {
    *out << c.name;
}

class ThroughNginx : public testing::TestWithParam<NginxCase> {};

TEST_P(ThroughNginx, PassDoesTheSameWorkAsWithTheSimulatorAlone) {
    ASSERT_STRNE(VENDREL_NGINX_PROGRAM, "") << "nginx is missing: scripts/setup.sh installs nginx-light";
    const PassOutcome& expected = directPass();
    ASSERT_EQ(expected.status, 0) << expected.output;
    // The demo pass relists, rates and fills the showcase; the comparison below is only worth
    // something when it did.
    ASSERT_NE(expected.remark.find("上架 "), std::string::npos) << expected.remark;
    ASSERT_EQ(expected.remark.find("上架 0 件"), std::string::npos) << expected.remark;
    ASSERT_EQ(expected.remark.find("推荐 0 件"), std::string::npos) << expected.remark;
    ASSERT_EQ(expected.remark.find("评价 0 件"), std::string::npos) << expected.remark;

    const NginxCase& c = GetParam();
    SimProgram sim(std::filesystem::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    const auto dir =
        std::filesystem::temp_directory_path() /
        ("vendrel-nginx-" + std::to_string(::getpid()) + "-" + std::to_string(GetParam().serverLines.size()) +
         "-" + std::to_string(std::hash<std::string>{}(c.name)));
    std::filesystem::remove_all(dir);
    {
        Nginx nginx(dir, sim.host(), c.serverLines, c.locationLines);
        const PassOutcome outcome = forcedPass(sim, nginx.host());
        const auto log = nginx.accessLog();
        SCOPED_TRACE("access log:\n" + shown(log));
        EXPECT_EQ(outcome.status, 0) << outcome.output << nginx.errorLog();
        EXPECT_EQ(outcome.remark, expected.remark) << outcome.output;
        EXPECT_EQ(outcome.work, expected.work) << outcome.work.dump(1) << "\n" << expected.work.dump(1);
        EXPECT_EQ(outcome.activity, expected.activity) << outcome.activity.dump(1) << "\n"
                                                       << expected.activity.dump(1);

        // What every case sends: the login page without the session's lines, then "Expect" on
        // every request of the chores; "gzip, deflate" asked for by the recommendation post only.
        ASSERT_FALSE(log.empty());
        EXPECT_EQ(log.front().request, kLoginPage);
        EXPECT_EQ(log.front().expect, "-");
        EXPECT_EQ(log.front().acceptEncoding, "-");
        std::size_t recommendPosts = 0;
        for (std::size_t i = 0; i < log.size(); ++i) {
            const Logged& l = log[i];
            if (l.request == kRecommendPost && l.acceptEncoding == "gzip, deflate")
                ++recommendPosts;
            else
                EXPECT_EQ(l.acceptEncoding, "-") << l.request;
            // The one exception: the repeat of a request refused for its expectation.
            if (i > 0) {
                EXPECT_EQ(l.expect, log[i - 1].status == "417" ? "-" : "100-continue") << l.request;
            }
        }
        EXPECT_GE(recommendPosts, 1u);
        c.checkLog(log);
    }
    std::filesystem::remove_all(dir);
}

void noFailures(const std::vector<Logged>& log) {
    for (const Logged& l : log)
        EXPECT_TRUE(l.status == "200" || l.status == "302") << l.request << " " << l.status;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ThroughNginx,
    testing::Values(
        NginxCase{"plain", "", "", noFailures},
        NginxCase{"gzip", "    gzip on;\n    gzip_types *;\n    gzip_min_length 0;\n    gzip_proxied any;\n",
                  "",
                  [](const std::vector<Logged>& log) {
                      noFailures(log);
                      // Only the answers of requests that asked for it come compressed.
                      std::size_t compressed = 0;
                      for (const Logged& l : log) {
                          if (l.contentEncoding == "gzip") {
                              ++compressed;
                              EXPECT_EQ(l.acceptEncoding, "gzip, deflate") << l.request;
                          }
                      }
                      EXPECT_GE(compressed, 1u);
                  }},
        // sub_filter rewrites the pages as they pass, so their length is not known in advance and
        // every page goes out chunked.
        NginxCase{"chunked", "", "      sub_filter_types *;\n      sub_filter '@@never@@' '';\n",
                  [](const std::vector<Logged>& log) {
                      noFailures(log);
                      for (const Logged& l : log) {
                          if (l.status == "200") {
                              EXPECT_EQ(l.transferEncoding, "chunked") << l.request;
                          }
                      }
                  }},
        NginxCase{"close after every answer", "    keepalive_requests 1;\n", "",
                  [](const std::vector<Logged>& log) {
                      noFailures(log);
                      std::vector<std::string> connections;
                      for (const Logged& l : log) {
                          EXPECT_EQ(l.connectionRequests, "1") << l.request;
                          connections.push_back(l.connection);
                      }
                      std::sort(connections.begin(), connections.end());
                      EXPECT_EQ(std::unique(connections.begin(), connections.end()), connections.end());
                  }},
        NginxCase{"expectation refused", "    if ($http_expect) { return 417; }\n", "",
                  [](const std::vector<Logged>& log) {
                      // Each refused request is repeated at once without the line, and succeeds.
                      std::size_t refused = 0;
                      for (std::size_t i = 0; i < log.size(); ++i) {
                          if (log[i].status != "417") {
                              EXPECT_TRUE(log[i].status == "200" || log[i].status == "302") << log[i].request;
                              continue;
                          }
                          ++refused;
                          ASSERT_LT(i + 1, log.size());
                          EXPECT_EQ(log[i + 1].request, log[i].request);
                          EXPECT_NE(log[i + 1].status, "417");
                      }
                      // Everything but the login page went twice.
                      EXPECT_EQ(refused * 2 + 1, log.size());
                  }},
        NginxCase{"extra cookie",
                  "    add_header Set-Cookie \"proxy_seen=1; Domain=127.0.0.1; Path=/; "
                  "Expires=Wed, 01 Jan 2031 00:00:00 GMT; HttpOnly\" always;\n",
                  "",
                  [](const std::vector<Logged>& log) {
                      noFailures(log);
                      // Sent back on every request after the first answer.
                      for (std::size_t i = 1; i < log.size(); ++i)
                          EXPECT_NE(log[i].cookie.find("proxy_seen=1"), std::string::npos) << log[i].request;
                  }},
        NginxCase{"slow page",
                  "    location = " + std::string(kSlowPath) +
                      " {\n      limit_rate 4k;\n      proxy_pass http://{UPSTREAM};\n"
                      "      proxy_set_header Host $http_host;\n    }\n",
                  "",
                  [](const std::vector<Logged>& log) {
                      noFailures(log);
                      std::size_t slow = 0;
                      for (const Logged& l : log) {
                          if (l.request.find(kSlowPath) != std::string::npos && l.status == "200") {
                              ++slow;
                              // Sent at 4 KiB a second: the limit was in force for the page.
                              EXPECT_GE(l.seconds, 1.0) << l.request;
                          }
                      }
                      EXPECT_GE(slow, 1u);
                  }}),
    [](const testing::TestParamInfo<NginxCase>& param_info) {
        std::string name = param_info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

} // namespace
