#include "PassFixture.h"

#include <gtest/gtest.h>

#include "RecordingServer.h"
#include "TempDir.h"
#include "automation/LoginCheck.h"
#include "market/Login.h"

#include <filesystem>
#include <functional>

using namespace vendrel;
using namespace vendrel::e2e;
using Failure = market::LoginResult::Failure;

namespace {

// Where a login is sent and what it is sent with.
struct Target {
    std::string host;
    std::string account = "shop";
    std::string password = "right";
};

struct LoginFailureCase {
    const char* name;
    std::function<Target(SimProgram&, market::test::RecordingServer&, const std::filesystem::path&)> setup;
    std::string says;   // how the explanation after the fixed first words begins
    std::string next;   // the next step it gives
    std::string detail; // the technical reason, kept in the brackets at the end
};

market::HostRoles allOn(const std::string& host) {
    return {host, host, host, host, host, host, host, host};
}

// The text the window's 测试登录 and vendrel-cli's account test show (and a pass writes), for each
// way a login goes wrong: what happened in Chinese, what to do next, the technical reason after it.
TEST(LoginFailure, EachKindSaysWhatHappenedAndWhatToDo) {
    const LoginFailureCase cases[] = {
        {"connection refused",
         [](SimProgram&, market::test::RecordingServer&, const std::filesystem::path&) {
             return Target{"127.0.0.1:9"};
         },
         "服务器拒绝连接。连不上淘宝，这与用户名和密码无关", "请检查本机的网络连接，或稍后再试。",
         "（cannot connect to 127.0.0.1:9: Connection refused）"},
        {"host not found",
         [](SimProgram&, market::test::RecordingServer&, const std::filesystem::path&) {
             return Target{"no-such-host.invalid"};
         },
         "找不到服务器。连不上淘宝，这与用户名和密码无关", "请检查本机的网络连接，或稍后再试。",
         "（cannot find host no-such-host.invalid"},
        {"no answer in time",
         [](SimProgram&, market::test::RecordingServer& server, const std::filesystem::path&) {
             server.reply(market::test::ScriptedReply{"", 0, false, true});
             return Target{server.host()};
         },
         "等待服务器应答超时（1 秒）。连不上淘宝，这与用户名和密码无关", "请检查本机的网络连接，或稍后再试。",
         "（timed out"},
        {"server error",
         [](SimProgram&, market::test::RecordingServer& server, const std::filesystem::path&) {
             server.reply(std::string("HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"));
             return Target{server.host()};
         },
         "服务器应答错误。淘宝的服务器出了问题，这与用户名和密码无关", "请稍后再试。",
         "（HTTP/1.1 503 Service Unavailable）"},
        {"wrong password",
         [](SimProgram& sim, market::test::RecordingServer&, const std::filesystem::path&) {
             return Target{sim.host(), "shop", "wrong"};
         },
         "淘宝的回答：“您输入的密码和账户名不匹配，请重新输入。”",
         "请核对这个账号的旺旺名和密码（密码可用“修改密码”改正），然后再试。", "（应答已保存在 "},
        {"check code asked",
         [](SimProgram& sim, market::test::RecordingServer&, const std::filesystem::path&) {
             return Target{sim.host(), "guarded"};
         },
         "淘宝要求输入验证码", "请先在浏览器中手动登录这个账号一次，然后再试。",
         "（淘宝的回答：“为了您的账户安全，请输入验证码。”；应答已保存在 "},
        {"disk full",
         [](SimProgram& sim, market::test::RecordingServer&, const std::filesystem::path& log) {
             // Every write into /dev/full fails as on a full disk, whoever runs the test.
             std::filesystem::create_symlink("/dev/full", log / "Login.htm");
             return Target{sim.host()};
         },
         "淘宝的应答无法保存到 Log 文件夹中：磁盘已满", "请在数据文件夹所在的磁盘上腾出空间，然后再试",
         "（cannot write capture "},
    };
    nlohmann::json guarded = shop("guarded", "right");
    guarded["login"] = "captcha";
    SimProgram sim(scenario({shop("shop", "right"), guarded}));
    for (const LoginFailureCase& c : cases) {
        SCOPED_TRACE(c.name);
        test::TempDir home;
        market::test::RecordingServer server;
        const Target target = c.setup(sim, server, home.path());
        automation::PassConfig config;
        config.hosts = allOn(target.host);
        config.timeoutMs = 1000;
        config.paceScale = 0;
        config.logPath = home.path();
        const automation::LoginCheck check = automation::checkLogin(config, target.account, target.password);
        EXPECT_FALSE(check.ok);
        const std::string first = automation::kLoginFailed;
        ASSERT_EQ(check.text.rfind(first, 0), 0u) << check.text;
        const std::string explanation = check.text.substr(first.size());
        EXPECT_EQ(explanation.rfind(c.says, 0), 0u) << explanation;
        EXPECT_NE(explanation.find(c.next), std::string::npos) << explanation;
        const std::size_t detail = explanation.find(c.detail);
        EXPECT_NE(detail, std::string::npos) << explanation;
        EXPECT_GT(detail, c.says.size()) << "the technical reason follows the explanation: " << explanation;
        EXPECT_EQ(explanation.substr(explanation.size() - std::string("）").size()), "）") << explanation;
        EXPECT_EQ(check.text.find(target.password), std::string::npos);
    }
}

// The same words in a pass: the status and the execution-log row begin with the fixed first words,
// and the pass's notice names the failed login once, then why, in full.
TEST(LoginFailure, APassToldTheNetworkNotThePassword) {
    PassHome home(0); // every host role on a closed port
    home.addAccount("alice", "secret", relisting({1}, 5));
    TestClock clock(store::makeDateTime(2024, 11, 15, 10, 0));
    RecordingHost host;
    home.runPass(host, clock, true);

    const auto outcomes = host.outcomes();
    ASSERT_EQ(outcomes.size(), 1u);
    const std::string reason = outcomes[0].loginReason;
    EXPECT_EQ(reason.rfind("服务器拒绝连接。连不上淘宝，这与用户名和密码无关：", 0), 0u) << reason;
    EXPECT_NE(reason.find("Connection refused）"), std::string::npos) << reason;
    EXPECT_EQ(outcomes[0].summaryLine(), "alice 登录失败：" + reason);
    const auto rows = home.execLog();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].remark, automation::kLoginFailed + reason);
    EXPECT_EQ(host.countRunLog("alice " + rows[0].remark), 1);
}

} // namespace
