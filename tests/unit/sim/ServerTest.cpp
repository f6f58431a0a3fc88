/*
 * Tests the simulated marketplace server at the HTTP level and as a standalone program. The Wire
 * tests speak raw HTTP to an in-process SimServer to check keep-alive, pipelining, 100-continue,
 * refusal of malformed or oversized requests, host-based links and 404 pages. ScenarioReset posts
 * scenarios to /__sim/reset and checks both the refusals and the replaced state. Scenarios loads
 * the shipped scenario files. Program forks and executes the built binary with stdout and stderr
 * piped back, so the last tests can read its port line and error messages, signal it and collect
 * its exit status.
 */
#include "SimServer.h"
#include "SimSteps.h"
#include "TestClient.h"

#include "market/Gbk.h"
#include "sim/Scenario.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <poll.h>
#include <set>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace vendrel::sim::test {
namespace {

using nlohmann::json;

// One account with no goods, using the home login mode.
json oneShop() {
    return {{"accounts", {{{"name", "shop"}, {"password", "pw"}, {"login", "home"}}}}};
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// server is declared before client, so it is constructed first; the client needs the port the
// server already listens on.
class Wire : public testing::Test {
protected:
    SimServer server{oneShop()};
    TestClient client{server.port()};
};

TEST_F(Wire, KeepsTheConnectionForPipelinedRequests) {
    const std::string get = "GET /member/login.jhtml HTTP/1.1\r\nHost: " + client.host() + "\r\n\r\n";
    // Both requests go out in one write. raw returns the first reply, and read takes the second
    // from the same connection.
    const Reply first = client.raw(get + get);
    const Reply second = client.read();
    EXPECT_EQ(first.status, 200);
    EXPECT_EQ(second.status, 200);
    // The connection stays open because neither request asked to close it.
    EXPECT_FALSE(client.closedByServer());
}

TEST_F(Wire, ClosesWhenTheClientAsks) {
    const Reply reply =
        client.raw("GET /member/login.jhtml HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.header("Connection"), "close");
}

TEST_F(Wire, AnswersInterim100OnlyWhenABodyIsAwaited) {
    // A login body with an empty token, so the server will not log in and shows the form again.
    const std::string body = loginBody("", "shop", "pw");
    const Reply interim =
        client.raw("POST /member/login.jhtml HTTP/1.1\r\nHost: " + client.host() +
                   "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                   std::to_string(body.size()) + "\r\nExpect: 100-continue\r\n\r\n" + body);
    // The interim 100 arrives as a reply of its own, ahead of the final one.
    EXPECT_EQ(interim.status, 100);
    EXPECT_EQ(client.read().status, 200); // the token is missing: the login page again

    // The seller tool sends the Expect line on its GETs as well; those are answered at once.
    const Reply get = client.raw("GET /member/login.jhtml HTTP/1.1\r\nHost: " + client.host() +
                                 "\r\nExpect: 100-continue\r\n\r\n");
    EXPECT_EQ(get.status, 200);
}

TEST_F(Wire, GarbageGetsA400AndTheServerGoesOn) {
    // A header block of over 70 KiB, which the server must refuse with 400.
    const std::string hugeHeader =
        "GET / HTTP/1.1\r\nHost: x\r\nX-Filler: " + std::string(std::size_t{70} * 1024, 'a') + "\r\n\r\n";
    // Announces a 50,000,000-byte body but sends none, so the 400 must come from the length alone,
    // before any body arrives.
    const std::string hugeBody =
        "POST /member/login.jhtml HTTP/1.1\r\nHost: x\r\nContent-Length: 50000000\r\n\r\n";
    for (const std::string& bytes : {std::string("GARBAGE\r\n\r\n"),
                                     std::string("\x16\x03\x01\x02\x00\x01\x00\x01\xfc\x03\x03\r\n\r\n", 15),
                                     std::string("GET / HTTP/1.1\r\nHost x\r\n\r\n"), hugeHeader, hugeBody}) {
        SCOPED_TRACE(bytes.substr(0, 40));
        // Each input uses a fresh connection, so one bad request cannot colour the next case.
        TestClient bad(server.port());
        EXPECT_EQ(bad.raw(bytes).status, 400);
    }
    // The fixture's client, connected before the bad ones, is still served.
    EXPECT_EQ(client.get("/member/login.jhtml").status, 200);
}

TEST_F(Wire, ClientThatHangsUpMidRequestDoesNotDisturbOthers) {
    {
        TestClient quitter(server.port());
        // The quitter first gets a full answer, then sends a POST promising 100 body bytes but
        // only 3, and goes out of scope with the request unfinished.
        quitter.raw("GET /member/login.jhtml HTTP/1.1\r\nHost: x\r\n\r\n");
        quitter.send("POST /member/login.jhtml HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\nabc");
    }
    EXPECT_EQ(client.get("/member/login.jhtml").status, 200);
}

TEST_F(Wire, LinksFollowTheHostHeaderOrTheListeningAddress) {
    // With a Host header the page's links use that name and port; an HTTP/1.0 request without one
    // gets links on the listening address.
    const Reply named = client.raw("GET /member/login.jhtml HTTP/1.1\r\nHost: login.example:8080\r\n\r\n");
    EXPECT_TRUE(contains(named.body, "action=\"http://login.example:8080/member/login.jhtml\""));
    const Reply unnamed = client.raw("GET /member/login.jhtml HTTP/1.0\r\n\r\n");
    EXPECT_TRUE(contains(unnamed.body, "action=\"http://" + client.host() + "/member/login.jhtml\""));
}

TEST_F(Wire, UnknownPagesAre404) {
    // Even the root path has no page.
    for (const char* target : {"/", "/nothing.htm", "/member/other.jhtml"}) {
        SCOPED_TRACE(target);
        const Reply reply = client.get(target);
        EXPECT_EQ(reply.status, 404);
        EXPECT_TRUE(contains(reply.body, market::utf8ToGbk("您访问的页面不存在")));
    }
}

// One refused scenario: a label for the trace, the raw text posted, and a fragment the error
// message must contain.
struct BadScenario {
    const char* label;
    std::string text;
    const char* message;
};

TEST(ScenarioReset, RefusesABadScenarioAndKeepsTheCurrentOne) {
    const BadScenario cases[] = {
        {"not json", "{accounts:", "not valid JSON"},
        {"not an object", "[1, 2]", "must be an object"},
        {"accounts not a list", R"({"accounts": {}})", "\"accounts\" must be an array"},
        {"switch not a flag", R"({"keepItems": "yes"})", "\"keepItems\" must be true or false"},
        {"no password", R"({"accounts": [{"name": "a"}]})", "missing \"password\""},
        {"empty name", R"({"accounts": [{"name": "", "password": "p"}]})", "\"name\" must not be empty"},
        {"unknown login mode", R"({"accounts": [{"name": "a", "password": "p", "login": "maybe"}]})",
         "unknown login mode \"maybe\""},
        {"same account twice",
         R"({"accounts": [{"name": "a", "password": "p"}, {"name": "a", "password": "q"}]})", "occurs twice"},
        {"category out of range",
         R"({"accounts": [{"name": "a", "password": "p", "warehouse": [{"id": 1, "title": "t", "category": 8}]}]})",
         "accounts[0].warehouse[0]: \"category\" must be 1 to 7"},
        {"negative quantity",
         R"({"accounts": [{"name": "a", "password": "p", "warehouse": [{"id": 1, "title": "t", "quantity": -1}]}]})",
         "must not be negative"},
        {"item id twice",
         R"({"accounts": [{"name": "a", "password": "p", "warehouse": [{"id": 1, "title": "t"}],
             "onSale": [{"id": "1", "title": "u", "listed": "2010-11-02 09:15:00"}]}]})",
         "item id 1 occurs twice"},
        {"on-sale item without listing time",
         R"({"accounts": [{"name": "a", "password": "p", "onSale": [{"id": 1, "title": "t"}]}]})",
         "missing \"listed\""},
    };
    // One server takes every case, so each refusal must leave the one-shop scenario in place, as
    // checked at the end.
    SimServer server(oneShop());
    TestClient client(server.port());
    for (const BadScenario& c : cases) {
        SCOPED_TRACE(c.label);
        const Reply reply = client.post("/__sim/reset", c.text);
        EXPECT_EQ(reply.status, 400);
        // Error replies are JSON objects whose error field holds the message.
        EXPECT_TRUE(contains(json::parse(reply.body)["error"].get<std::string>(), c.message)) << reply.body;
    }
    EXPECT_EQ(server.state()["accounts"][0]["name"], "shop");
}

TEST(ScenarioReset, PostedScenarioReplacesTheMarketplace) {
    SimServer server(oneShop());
    TestClient client(server.port());
    const json scenario = {
        {"failPost", true},
        {"accounts",
         {{{"name", "新店"},
           {"password", "p"},
           {"login", "page"},
           {"warehouse", {{{"id", 42}, {"title", "茶叶"}, {"price", 12.5}}}},
           {"onSale", {{{"id", "43"}, {"title", "茶壶"}, {"listed", "2010-11-02 09:15:00"}}}}}}}};
    ASSERT_EQ(client.post("/__sim/reset", scenario.dump()).status, 200);
    const json state = server.state();
    EXPECT_EQ(state["failPost"], true);
    // checkToken was not posted and is expected to default to true.
    EXPECT_EQ(state["checkToken"], true);
    const json& shop = state["accounts"][0];
    EXPECT_EQ(shop["name"], "新店");
    EXPECT_EQ(shop["login"], "page");
    // The numeric id 42 comes back as the string "42" and the price 12.5 as "12.50"; the missing
    // quantity and category both default to 1.
    EXPECT_EQ(shop["warehouse"][0],
              json({{"id", "42"}, {"title", "茶叶"}, {"quantity", 1}, {"category", 1}, {"price", "12.50"}}));
    EXPECT_EQ(shop["onSale"][0]["listed"], "2010-11-02 09:15:00");
    // The page login mode answers the login with 200, where the default mode gives the 302 seen in
    // the other tests.
    EXPECT_EQ(logIn(client, "新店", "p").status, 200);
    // Reset accepts POST only.
    EXPECT_EQ(client.get("/__sim/reset").status, 405);
}

TEST(Scenarios, DemoShopHasAWarehouseToRelist) {
    // VENDREL_SIM_SCENARIOS is a macro holding the directory of the scenario files.
    const Scenario demo = Scenario::load(std::filesystem::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    ASSERT_EQ(demo.accounts.size(), 1u);
    const Account& shop = demo.accounts[0];
    EXPECT_EQ(shop.name, "demo_shop");
    EXPECT_EQ(shop.password, "demo-secret");
    EXPECT_EQ(shop.login, LoginMode::Home);
    EXPECT_GE(shop.warehouse.size(), 20u);
    EXPECT_LE(shop.warehouse.size(), 30u);
    std::set<int> categories;
    int soldOut = 0;
    for (const StockItem& item : shop.warehouse) {
        categories.insert(item.category);
        soldOut += item.quantity == 0;
        // Each title must survive a round trip from UTF-8 to GBK and back, since pages are served
        // in GBK, and must hold no double quote.
        EXPECT_EQ(market::gbkToUtf8(market::utf8ToGbk(item.title)), item.title)
            << "title not representable in GBK";
        EXPECT_EQ(item.title.find('"'), std::string::npos);
    }
    // Exactly categories 1, 2 and 6 appear, and at least two items have quantity 0.
    EXPECT_EQ(categories, (std::set<int>{1, 2, 6}));
    EXPECT_GE(soldOut, 2);
}

TEST(Scenarios, LoginModesFileHasEveryMode) {
    const Scenario modes = Scenario::load(std::filesystem::path(VENDREL_SIM_SCENARIOS) / "login-modes.json");
    std::set<LoginMode> seen;
    for (const Account& account : modes.accounts)
        seen.insert(account.login);
    // Five distinct login modes are expected across the file's accounts.
    EXPECT_EQ(seen.size(), 5u);
}

// The program itself, started the way scripts start it.
class Program {
public:
    explicit Program(std::vector<std::string> args) {
        int out[2];
        int err[2];
        if (::pipe(out) != 0 || ::pipe(err) != 0)
            throw std::runtime_error("pipe");
        m_pid = ::fork();
        // In the child, stdout and stderr are redirected into the pipes' write ends and the read
        // ends are closed, leaving reading to the parent.
        if (m_pid == 0) {
            ::dup2(out[1], 1);
            ::dup2(err[1], 2);
            ::close(out[0]);
            ::close(err[0]);
            // argv[0] is the program path. args is taken by value, so its strings are writable for
            // execv's char* array.
            std::vector<char*> argv{const_cast<char*>(VENDREL_SIM_PROGRAM)};
            for (auto& a : args)
                argv.push_back(a.data());
            // execv needs a null-terminated array. _exit(127) ends the child if exec fails,
            // without running the test process's destructors in the child.
            argv.push_back(nullptr);
            ::execv(VENDREL_SIM_PROGRAM, argv.data());
            ::_exit(127);
        }
        ::close(out[1]);
        ::close(err[1]);
        // The parent closed its write ends above, so reading these sees end of file once the child
        // has closed its copies.
        m_out = out[0];
        m_err = err[0];
    }
    ~Program() {
        // A child that wait never reaped is killed and reaped here, so no program outlives its
        // test.
        if (m_pid > 0 && !m_exited) {
            ::kill(m_pid, SIGKILL);
            ::waitpid(m_pid, nullptr, 0);
        }
        ::close(m_out);
        ::close(m_err);
    }

    // The first line of standard output, waiting at most 5 s.
    std::string firstLine() { return readLine(m_out); }
    // Like firstLine, but on standard error.
    std::string errorText() { return readLine(m_err); }
    // Sends the given signal to the child.
    void signal(int number) { ::kill(m_pid, number); }
    // The exit status, or -1 when the program has not ended within the time given.
    int wait(std::chrono::milliseconds limit) {
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            int status = 0;
            // Checks every 10 ms without blocking. A normal exit yields its code; a death by
            // signal yields 128 plus the signal number, e.g. 137 for SIGKILL.
            if (::waitpid(m_pid, &status, WNOHANG) == m_pid) {
                // Marks the child as reaped so the destructor sends no signal to its pid.
                m_exited = true;
                return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return -1;
    }

private:
    static std::string readLine(int fd) {
        std::string line;
        pollfd p{fd, POLLIN, 0};
        char c;
        // Reads one byte at a time, so nothing past the newline is consumed. The 5 s poll limit
        // applies to each byte, and end of file, a read error or a timeout end the line early. The
        // newline itself is not kept.
        while (::poll(&p, 1, 5000) > 0 && ::read(fd, &c, 1) == 1 && c != '\n')
            line += c;
        return line;
    }

    // Stays -1 until fork succeeds; m_out and m_err are the read ends of the stdout and stderr
    // pipes, and m_exited is set once wait reaps the child.
    pid_t m_pid = -1;
    int m_out = -1;
    int m_err = -1;
    bool m_exited = false;
};

// Runs the test once for each signal listed in the instantiation below.
class ProgramSignals : public testing::TestWithParam<int> {};

TEST_P(ProgramSignals, PrintsItsPortServesAndEndsCleanly) {
    // Port 0 lets the program take a free port, which it reports on its first output line.
    Program program({"--port", "0", "--scenario", std::string(VENDREL_SIM_SCENARIOS) + "/demo.json"});
    const std::string line = program.firstLine();
    const std::string prefix = "listening on 127.0.0.1:";
    // rfind with position 0 can only match at the start, so this checks that the line begins with
    // the prefix.
    ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
    const unsigned short port = static_cast<unsigned short>(std::stoi(line.substr(prefix.size())));

    TestClient client(port);
    // A 302 means the demo shop's login succeeded.
    ASSERT_EQ(logIn(client, "demo_shop", "demo-secret").status, 302);
    EXPECT_EQ(client.get("/auction/goods/goods_in_stock.htm?banner=0").status, 200);
    // An open kept-alive connection must not hold the program up.
    program.signal(GetParam());
    // Exit code 0 within 5 s: not -1 for a timeout, and not 128 plus the signal.
    EXPECT_EQ(program.wait(std::chrono::seconds(5)), 0);
}

INSTANTIATE_TEST_SUITE_P(Sim, ProgramSignals, testing::Values(SIGTERM, SIGINT),
                         [](const testing::TestParamInfo<int>& caseInfo) {
                             // Names each instance after its signal.
                             return caseInfo.param == SIGTERM ? "SIGTERM" : "SIGINT";
                         });

TEST(ProgramArguments, BadInputEndsWithAMessage) {
    struct Case {
        std::vector<std::string> args;
        int status;
        const char* message;
    };
    // Bad ports, including 70000, which is above the port range, and unknown flags end with status
    // 2; an unreadable scenario ends with 1. Each message is looked for in the first line of
    // standard error.
    const Case cases[] = {
        {{"--port", "http"}, 2, "not a port: http"},
        {{"--port", "70000"}, 2, "not a port: 70000"},
        {{"--verbose"}, 2, "unexpected argument: --verbose"},
        {{"--scenario", "/nonexistent/scenario.json"}, 1, "cannot read /nonexistent/scenario.json"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        Program program(c.args);
        EXPECT_EQ(program.wait(std::chrono::seconds(5)), c.status);
        EXPECT_TRUE(contains(program.errorText(), c.message));
    }
}

} // namespace
} // namespace vendrel::sim::test
