/*
 * Runs market::login against a vendrel-market-sim process loaded with login-modes.json and checks
 * the result, the failure text, the Login.htm capture written to a temp log folder, and whether
 * the session's cookies then open a seller page. One simulator is started per test suite and
 * shared by the parameterised cases and by the test that counts logins through the simulator's
 * state endpoint. Every host role points at that one simulator. A last test logs in against the
 * port of a simulator that has already stopped.
 */
#include "SimProgram.h"

#include "market/Gbk.h"
#include "market/HostRoles.h"
#include "market/HttpError.h"
#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/SleepingPacer.h"
#include "market/StopSignal.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fstream>
#include <memory>
#include <sstream>
#include <unistd.h>

namespace vendrel::e2e {
namespace {

namespace fs = std::filesystem;

// Every host role is set to the same host, so all login, redirect and seller requests reach the
// one simulator.
market::HostRoles hostsAt(const std::string& host) {
    market::HostRoles hosts;
    hosts.login = hosts.member = hosts.home = hosts.sell = hosts.stock = hosts.my = hosts.trade = hosts.rate =
        host;
    return hosts;
}

std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream content;
    content << in.rdbuf();
    return content.str();
}

// What Login.htm is expected to hold after a login: nothing, the answer's header lines, or the
// answered page.
enum class Capture { None, HeaderLines, Page };

struct LoginCase {
    const char* label;
    const char* name; // UTF-8, as in sim/scenarios/login-modes.json
    const char* password;
    bool success;
    // The exact failureText expected: for some successful cases it is the status line of the
    // answer, and for the refusals it is empty.
    const char* failureText;
    Capture capture;
};

// The outcomes of the login against each way the marketplace may answer.
const LoginCase kCases[] = {
    {"home_redirect", "home_shop", "secret-1", true, "HTTP/1.1 302 Moved Temporarily", Capture::HeaderLines},
    {"redirect_to_page_with_link", "other_shop", "secret-2", true, "HTTP/1.1 302 Moved Temporarily",
     Capture::Page},
    {"page_with_link", "page_shop", "secret-3", true, "", Capture::Page},
    {"302_found_accepted", "found_shop", "secret-4", true, "HTTP/1.1 302 Found", Capture::HeaderLines},
    {"refused", "refuse_shop", "secret-5", false, "", Capture::Page},
    {"wrong_password", "home_shop", "secret-2", false, "", Capture::Page},
    {"chinese_name_and_password", "小店铺", "秘密 pass", true, "HTTP/1.1 302 Moved Temporarily",
     Capture::HeaderLines},
    {"symbols_in_password", "symbol_shop", "a&b=c+d%e f", true, "HTTP/1.1 302 Moved Temporarily",
     Capture::Page},
};

// Lets gtest print the label of a failing case instead of the struct's raw bytes.
void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.label;
}

class LoginAgainstSim : public testing::TestWithParam<LoginCase> {
protected:
    // Started once and shared by every test of this fixture, so login counts on the server carry
    // over between tests.
    static void SetUpTestSuite() {
        s_sim = new SimProgram(fs::path(VENDREL_SIM_SCENARIOS) / "login-modes.json");
    }
    static void TearDownTestSuite() {
        // The simulator must end with exit status 0 on SIGTERM.
        EXPECT_EQ(s_sim->stop(), 0);
        delete s_sim;
        s_sim = nullptr;
    }
    void SetUp() override {
        // The folder is per process id; removing a leftover capture keeps a file from an earlier
        // case from satisfying the check at 397.
        m_logPath = fs::temp_directory_path() / ("vendrel-e2e-login-" + std::to_string(::getpid()));
        fs::create_directories(m_logPath);
        fs::remove(m_logPath / "Login.htm");
    }
    void TearDown() override { fs::remove_all(m_logPath); }

    static SimProgram* s_sim;
    fs::path m_logPath;
    market::StopSignal m_stop;
    // Constructed from m_stop, which is declared just above it and is therefore already built.
    market::SleepingPacer m_pacer{0, m_stop};
};
SimProgram* LoginAgainstSim::s_sim = nullptr;

TEST_P(LoginAgainstSim, OutcomeFollowsTheMarketplacesAnswer) {
    const LoginCase& c = GetParam();
    const market::HostRoles hosts = hostsAt(s_sim->host());
    market::HttpSession session(&m_stop, 5000);
    // The UTF-8 name and password are converted to GBK before the login sends them.
    const market::LoginResult result = market::login(session, hosts, market::utf8ToGbk(c.name),
                                                     market::utf8ToGbk(c.password), m_pacer, m_logPath);

    EXPECT_EQ(result.success, c.success);
    EXPECT_EQ(result.failureText, c.failureText);
    const fs::path capture = m_logPath / "Login.htm";
    ASSERT_EQ(fs::exists(capture), c.capture != Capture::None);
    const std::string captured = readFile(capture.string());
    if (c.capture == Capture::HeaderLines) {
        EXPECT_NE(captured.find("Location: http://" + hosts.home + "/my_taobao.htm"), std::string::npos)
            << captured;
    } else if (c.capture == Capture::Page) {
        EXPECT_NE(captured.find("charset=gbk"), std::string::npos) << captured;
    }

    // A successful login leaves the cookies that open the seller pages; a failed one does not.
    if (c.capture != Capture::None) {
        bool opened = true;
        try {
            session.get("http://" + hosts.sell + "/auction/goods/goods_in_stock.htm?banner=0");
        } catch (const market::HttpError& e) {
            opened = false;
            EXPECT_STREQ(e.what(), "HTTP/1.1 302 Moved Temporarily");
        }
        EXPECT_EQ(opened, c.success);
    }
}

// Each case is named by its label, e.g.
// Sim/LoginAgainstSim.OutcomeFollowsTheMarketplacesAnswer/refused.
INSTANTIATE_TEST_SUITE_P(Sim, LoginAgainstSim, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<LoginCase>& caseInfo) {
                             return std::string(caseInfo.param.label);
                         });

TEST_F(LoginAgainstSim, EveryLoginRewritesTheCaptureAndCountsOnTheServer) {
    const market::HostRoles hosts = hostsAt(s_sim->host());
    // Reads page_shop's login count from the simulator's state JSON; -1 if that account is not
    // listed.
    const auto logins = [&] {
        const nlohmann::json state = nlohmann::json::parse(s_sim->state());
        for (const auto& account : state["accounts"])
            if (account["name"] == "page_shop")
                return account["logins"].get<int>();
        return -1;
    };
    const int before = logins();
    for (int i = 0; i < 2; ++i) {
        market::HttpSession session(&m_stop, 5000);
        const market::LoginResult result =
            market::login(session, hosts, "page_shop", "secret-3", m_pacer, m_logPath);
        EXPECT_TRUE(result.success);
        // Removing the capture between rounds makes the check at 445 show that even the failed
        // login writes it again.
        fs::remove(m_logPath / "Login.htm");
    }
    EXPECT_EQ(logins(), before + 2);

    market::HttpSession session(&m_stop, 5000);
    EXPECT_FALSE(market::login(session, hosts, "page_shop", "wrong", m_pacer, m_logPath).success);
    EXPECT_TRUE(fs::exists(m_logPath / "Login.htm"));
    // A wrong password does not raise the server's login count.
    EXPECT_EQ(logins(), before + 2);
}

TEST(LoginWithoutMarketplace, UnreachableLoginPageFailsWithoutCapture) {
    const fs::path logPath = fs::temp_directory_path() / ("vendrel-e2e-nosim-" + std::to_string(::getpid()));
    fs::create_directories(logPath);
    // A simulator that has ended leaves its port closed.
    std::string host;
    {
        // Started and stopped inside this scope, so its port is closed when the login runs.
        SimProgram sim(fs::path(VENDREL_SIM_SCENARIOS) / "login-modes.json");
        host = sim.host();
        ASSERT_EQ(sim.stop(), 0);
    }
    market::StopSignal stop;
    market::SleepingPacer pacer(0, stop);
    market::HttpSession session(&stop, 5000);
    const market::LoginResult result =
        market::login(session, hostsAt(host), "home_shop", "secret-1", pacer, logPath);
    EXPECT_FALSE(result.success);
    EXPECT_FALSE(result.failureText.empty());
    // No capture is written when the login page cannot be reached at all.
    EXPECT_FALSE(fs::exists(logPath / "Login.htm"));
    fs::remove_all(logPath);
}

} // namespace
} // namespace vendrel::e2e
