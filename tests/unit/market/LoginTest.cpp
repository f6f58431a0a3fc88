/*
 * Drives the login function against a local recording server that replays queued raw HTTP replies
 * in order and keeps every request it received, so each test queues the answers the login will ask
 * for and then checks the exact bytes sent, the result fields and the Login.htm capture. The
 * fixture creates a fresh temporary folder per test and points only the login host role at the
 * recording server. Its pacer has zero delay and is tied to a stop signal. Table-driven tests
 * cover redirect outcomes and the wording of failure reasons, and a last test checks how host
 * roles become URLs.
 */
#include "RecordingServer.h"

#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/SleepingPacer.h"
#include "market/StopSignal.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>

using namespace vendrel::market;
using vendrel::market::test::RecordingServer;
using vendrel::market::test::ScriptedReply;
namespace fs = std::filesystem;

namespace {

// A minimal login form whose only input is the hidden token; the first test expects its value,
// t0k3n, at the head of the posted body.
const std::string kLoginPage = "<html><body><form action='/member/login.jhtml' method='post'>"
                               "<input name='_tb_token_' type='hidden' value='t0k3n'>"
                               "</form></body></html>";
// "账号管理" in GBK.
const std::string kLinkPage =
    "<html><div><a href=\"http://member.example/member/fresh/account_security.htm\">"
    "<span>\xD5\xCB\xBA\xC5\xB9\xDC\xC0\xED</span></a></div></html>";

// Each test gets its own server, session, stop signal, pacer and folder. m_pacer is built from
// m_stop, so m_stop must stay declared before it.
class LoginTest : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp rewrites the six X characters in place, so the pattern must be a writable array
        // and is read as the path only after the call succeeds.
        char pattern[] = "/tmp/vendrel-login-XXXXXX";
        // A fatal failure in SetUp skips the test body, so no test runs without its folder.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_logPath = pattern;
        // Only the login role is the recording server. The member and home names match the link
        // page and the scripted Location headers, which is how the login recognises them.
        m_hosts.login = m_server.host();
        m_hosts.member = "member.example";
        m_hosts.home = "my.example";
    }
    // Removes the temporary folder together with any capture written into it.
    void TearDown() override { fs::remove_all(m_logPath); }

    // Forwards the fixture's own session, so cookies and header changes from one call carry into
    // the next call in the same test.
    LoginResult login(std::string_view name = "shop", std::string_view password = "secret") {
        return vendrel::market::login(m_session, m_hosts, name, password, m_pacer, m_logPath);
    }

    // Returns nullopt when the file is absent, so a test can tell "never written" apart from
    // "written but short".
    std::optional<std::string> capture() const {
        // Binary mode keeps the CRLF line ends the login writes, and the expected captures compare
        // against them byte for byte.
        std::ifstream in(m_logPath / "Login.htm", std::ios::binary);
        if (!in)
            return std::nullopt;
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    RecordingServer m_server;
    HttpSession m_session;
    StopSignal m_stop;
    // A zero delay means the pacer records what was asked for without sleeping; the first test
    // reads that back through requestedMs.
    SleepingPacer m_pacer{0, m_stop};
    HostRoles m_hosts;
    fs::path m_logPath;
};

// The three replies are the login page with a cookie, a post answer holding the account link, and
// the answer for the later GET to /next.
TEST_F(LoginTest, SendsTheLoginFormByteForByte) {
    m_server.reply(RecordingServer::ok(kLoginPage, "Set-Cookie: cna=abc; Path=/\r\n"));
    m_server.reply(RecordingServer::ok(kLinkPage));
    m_server.reply(RecordingServer::ok("next"));
    // "测试店" in GBK; the password holds the two bytes that split form fields.
    const LoginResult result = login("\xB2\xE2\xCA\xD4\xB5\xEA", "p&ss=w rd");
    EXPECT_TRUE(result.success);
    EXPECT_EQ(result.failureText, "");
    // The login asked the pacer to wait 300 ms in total before the post.
    EXPECT_EQ(m_pacer.requestedMs(), 300);

    const auto requests = m_server.requests();
    ASSERT_GE(requests.size(), 2u);
    // The first GET carries no Connection, Cookie or Expect header; those appear only once the
    // login has changed the session.
    EXPECT_EQ(requests[0].bytes, "GET /member/login.jhtml HTTP/1.1\r\n"
                                 "Host: " +
                                     m_server.host() +
                                     "\r\n"
                                     "Accept: text/html, */*\r\n"
                                     "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                     "\r\n");
    // Worked encoding: the username bytes become uppercase %XX, and the password "p&ss=w rd"
    // becomes p%26ss%3Dw+rd. The Submit value's bytes and its space go out raw, and the empty
    // fields keep their "=".
    const std::string fields = "_tb_token_=t0k3n&TPL_username=%B2%E2%CA%D4%B5%EA&TPL_password=p%26ss%3Dw+rd"
                               "&Submit=\xB5\xC7 \xC2\xBC&action=Authenticator&event_submit_do_login=anything"
                               "&TPL_redirect_url=&from=tb&fc=2&style=default&tid=&support=000001"
                               "&CtrlVersion=1,0,0,7&loginType=3&minititle=&minipara=&pstrong=1&longLogin=-1";
    // The field list is sent twice, joined by one "&", so Content-Length is twice the list's size
    // plus one.
    const std::string body = fields + "&" + fields;
    // Header order is compared exactly. The post adds Connection, the cookie set by the login page
    // and Expect ahead of the body.
    EXPECT_EQ(requests[1].bytes, "POST /member/login.jhtml HTTP/1.1\r\n"
                                 "Host: " +
                                     m_server.host() +
                                     "\r\n"
                                     "Content-Type: application/x-www-form-urlencoded\r\n"
                                     "Content-Length: " +
                                     std::to_string(body.size()) +
                                     "\r\n"
                                     "Connection: keep-Alive\r\n"
                                     "Accept: text/html, */*\r\n"
                                     "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                     "Cookie: cna=abc\r\n"
                                     "Expect: 100-continue\r\n"
                                     "\r\n" +
                                     body);

    // The header changes of the login stay in force for GETs too.
    m_session.get(m_server.url("/next"));
    // Connection, Cookie and Expect remain on plain GETs after the login, while Content-Type and
    // Content-Length belonged to the post only.
    EXPECT_EQ(m_server.lastRequest().bytes, "GET /next HTTP/1.1\r\n"
                                            "Host: " +
                                                m_server.host() +
                                                "\r\n"
                                                "Connection: keep-Alive\r\n"
                                                "Accept: text/html, */*\r\n"
                                                "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                                "Cookie: cna=abc\r\n"
                                                "Expect: 100-continue\r\n"
                                                "\r\n");
}

// Without a token input the token is sent empty but the post still goes out; the second reply
// lacks the account link, so the login fails.
TEST_F(LoginTest, PageWithoutTokenStillLeadsToAPostWithEmptyTokens) {
    m_server.reply(RecordingServer::ok("<html>no form here</html>"));
    m_server.reply(RecordingServer::ok("<html>wrong password</html>"));
    m_session.setFollowRedirects(true); // the login switches following off for its post
    const LoginResult result = login();
    EXPECT_FALSE(result.success);
    // The login leaves redirect following off after it returns; it does not restore the earlier
    // setting.
    EXPECT_FALSE(m_session.followRedirects());
    const std::string body = m_server.lastRequest().body();
    // rfind with position 0 tests for a prefix: the body must start with the empty token followed
    // by the username.
    EXPECT_EQ(body.rfind("_tb_token_=&TPL_username=shop&", 0), 0u) << body;
    // The second copy of the field list must follow straight after the last field of the first
    // copy.
    EXPECT_NE(body.find("&longLogin=-1&_tb_token_=&TPL_username=shop&"), std::string::npos) << body;
}

// Each case uses a fresh server and session, so request counts, connection numbers and cookies
// stay within one case, while the fixture's pacer and folder are shared.
TEST_F(LoginTest, Outcomes) {
    struct Case {
        const char* name;
        std::vector<std::string> replies; // "@HOST@" stands for the server's host
        bool success;
        std::string failureText;
        // Compared against the file's exact bytes after the login returns.
        std::optional<std::string> capture; // none: "Login.htm" must not be written
        // True when the login closes its connection, seen as the next GET arriving on a connection
        // numbered one higher.
        bool dropped;
        // Requests the server must have seen after the login, before the extra GET to /after.
        std::size_t requests;
    };
    // A 302 to the home host: the cases expect success after two requests, so this Location is
    // taken as success without being followed.
    const std::string redirectHome = "HTTP/1.1 302 Moved Temporarily\r\n"
                                     "Set-Cookie: _nk_=shop; Path=/\r\n"
                                     "Location: http://my.example/my_taobao.htm\r\n"
                                     "Content-Length: 0\r\n\r\n";
    const std::string redirectElsewhere = "HTTP/1.1 302 Moved Temporarily\r\n"
                                          "Location: http://@HOST@/member/welcome.htm\r\n"
                                          "Content-Length: 0\r\n\r\n";
    // What the capture holds when the follow-up GET fails: the redirect's header lines without the
    // status line, each ending in CRLF.
    const std::string redirectElsewhereLines =
        "Location: http://@HOST@/member/welcome.htm\r\nContent-Length: 0\r\n";
    // Patterns across the table: failureText is the post answer's status line for redirects and
    // errors and is empty after a 200. Only 302 counts as a login redirect, whatever its reason
    // phrase, while 301 and 303 fail without a capture. A kept page gets CRLF line ends plus a
    // closing CRLF, so "<html>\ncheck code\n</html>" is stored with three CRLFs.
    const Case cases[] = {
        {"login page cannot be read",
         {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n"},
         false,
         "HTTP/1.1 500 Internal Server Error",
         std::nullopt,
         false,
         1},
        {"post fails with another redirect status",
         {RecordingServer::ok(kLoginPage),
          "HTTP/1.1 301 Moved Temporarily\r\nLocation: http://my.example/my_taobao.htm\r\n"
          "Content-Length: 0\r\n\r\n"},
         false,
         "HTTP/1.1 301 Moved Temporarily",
         std::nullopt,
         false,
         2},
        {"post fails with a 303 to the home",
         {RecordingServer::ok(kLoginPage),
          "HTTP/1.1 303 See Other\r\nLocation: http://my.example/my_taobao.htm\r\nContent-Length: 0\r\n\r\n"},
         false,
         "HTTP/1.1 303 See Other",
         std::nullopt,
         false,
         2},
        // A front end may rewrite the reason phrase or leave it out: the status code alone counts.
        {"302 Found with the home location mark",
         {RecordingServer::ok(kLoginPage),
          "HTTP/1.1 302 Found\r\nLocation: http://my.example/my_taobao.htm\r\nContent-Length: 0\r\n\r\n"},
         true,
         "HTTP/1.1 302 Found",
         "Location: http://my.example/my_taobao.htm\r\nContent-Length: 0\r\n",
         true,
         2},
        {"302 without a reason phrase, the followed page holds the link",
         {RecordingServer::ok(kLoginPage),
          "HTTP/1.1 302 \r\nLocation: http://@HOST@/member/welcome.htm\r\nContent-Length: 0\r\n\r\n",
          RecordingServer::ok(kLinkPage)},
         true,
         "HTTP/1.1 302 ",
         kLinkPage + "\r\n",
         true,
         3},
        {"302 Found elsewhere, no link",
         {RecordingServer::ok(kLoginPage),
          "HTTP/1.1 302 Found\r\nLocation: http://@HOST@/member/welcome.htm\r\nContent-Length: 0\r\n\r\n",
          RecordingServer::ok("<html>check code</html>")},
         false,
         "HTTP/1.1 302 Found",
         "<html>check code</html>\r\n",
         true,
         3},
        {"302 with the home location mark",
         {RecordingServer::ok(kLoginPage), redirectHome},
         true,
         "HTTP/1.1 302 Moved Temporarily",
         "Set-Cookie: _nk_=shop; Path=/\r\nLocation: http://my.example/my_taobao.htm\r\nContent-Length: "
         "0\r\n",
         true,
         2},
        {"302 elsewhere, the followed page holds the link",
         {RecordingServer::ok(kLoginPage), redirectElsewhere, RecordingServer::ok(kLinkPage)},
         true,
         "HTTP/1.1 302 Moved Temporarily",
         kLinkPage + "\r\n",
         true,
         3},
        {"302 elsewhere, no link",
         {RecordingServer::ok(kLoginPage), redirectElsewhere,
          RecordingServer::ok("<html>\ncheck code\n</html>")},
         false,
         "HTTP/1.1 302 Moved Temporarily",
         "<html>\r\ncheck code\r\n</html>\r\n",
         true,
         3},
        {"302 elsewhere, the follow-up GET fails",
         {RecordingServer::ok(kLoginPage), redirectElsewhere,
          "HTTP/1.1 404 Not Found\r\nContent-Length: " + std::to_string(kLinkPage.size()) + "\r\n\r\n" +
              kLinkPage},
         false,
         "HTTP/1.1 302 Moved Temporarily",
         redirectElsewhereLines,
         true,
         3},
        {"post answer holds the link",
         {RecordingServer::ok(kLoginPage), RecordingServer::ok(kLinkPage)},
         true,
         "",
         kLinkPage + "\r\n",
         true,
         2},
        {"post answer without the link",
         {RecordingServer::ok(kLoginPage), RecordingServer::ok("<html>wrong password</html>")},
         false,
         "",
         "<html>wrong password</html>\r\n",
         true,
         2},
    };
    // Replaces every "@HOST@" (6 characters) with the server's host. Each search restarts from the
    // start, which ends because the host never contains the marker.
    auto withHost = [](std::string text, const std::string& host) {
        for (std::size_t at = text.find("@HOST@"); at != std::string::npos; at = text.find("@HOST@"))
            text.replace(at, 6, host);
        return text;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        HttpSession session;
        HostRoles hosts = m_hosts;
        hosts.login = server.host();
        // Deleting the file first stops a previous case's capture from passing a case that expects
        // none.
        fs::remove(m_logPath / "Login.htm");
        for (const std::string& reply : c.replies)
            server.reply(withHost(reply, server.host()));
        // Queued after the case's own replies; each case's reply count equals its request count,
        // so this answer serves the GET to /after.
        server.reply(RecordingServer::ok("after"));

        const LoginResult result =
            vendrel::market::login(session, hosts, "shop", "secret", m_pacer, m_logPath);
        EXPECT_EQ(result.success, c.success);
        EXPECT_EQ(result.failureText, c.failureText);
        EXPECT_EQ(result.reason.empty(), c.success) << result.reason;
        EXPECT_EQ(capture(), c.capture ? std::optional(withHost(*c.capture, server.host())) : std::nullopt);
        ASSERT_EQ(server.requests().size(), c.requests);
        // A third request means a redirect was followed, and it must ask for the path from the
        // Location header.
        if (c.requests == 3) {
            EXPECT_EQ(server.lastRequest().requestLine(), "GET /member/welcome.htm HTTP/1.1");
        }

        // Connection is the server's number for the connection that carried a request; a dropped
        // connection makes the next GET open the next number.
        const int lastConnection = server.lastRequest().connection;
        EXPECT_EQ(session.get(server.url("/after")), "after");
        EXPECT_EQ(server.lastRequest().connection, c.dropped ? lastConnection + 1 : lastConnection);
    }
}

// A Location with no scheme or host is resolved against the login host, and its query string is
// kept.
TEST_F(LoginTest, RelativeRedirectLocationIsFollowedOnTheLoginHost) {
    m_server.reply(RecordingServer::ok(kLoginPage));
    m_server.reply(
        "HTTP/1.1 302 Moved Temporarily\r\nLocation: /member/welcome.htm?x=1\r\nContent-Length: 0\r\n\r\n");
    m_server.reply(RecordingServer::ok(kLinkPage));
    EXPECT_TRUE(login().success);
    EXPECT_EQ(m_server.lastRequest().requestLine(), "GET /member/welcome.htm?x=1 HTTP/1.1");
}

// The first login fails on its follow-up GET and captures the redirect headers. The second login,
// on the same session, replaces the file, and its empty failureText shows the first login's status
// line did not carry over.
TEST_F(LoginTest, EveryLoginRewritesTheCaptureAndReportsOnlyItsOwnFailure) {
    m_server.reply(RecordingServer::ok(kLoginPage));
    // The follow-up GET goes to a port nobody listens on and fails.
    m_server.reply(
        "HTTP/1.1 302 Moved Temporarily\r\nLocation: http://127.0.0.1:1/\r\nContent-Length: 0\r\n\r\n");
    const LoginResult first = login("first", "pw1");
    EXPECT_FALSE(first.success);
    EXPECT_EQ(first.failureText, "HTTP/1.1 302 Moved Temporarily");
    EXPECT_EQ(capture(),
              std::optional<std::string>("Location: http://127.0.0.1:1/\r\nContent-Length: 0\r\n"));

    m_server.reply(RecordingServer::ok(kLoginPage));
    m_server.reply(RecordingServer::ok("short"));
    const LoginResult second = login("second", "pw2");
    EXPECT_FALSE(second.success);
    EXPECT_EQ(second.failureText, "");
    EXPECT_EQ(capture(), std::optional<std::string>("short\r\n"));
}

// Writing Login.htm into a folder that does not exist raises an exception out of the login instead
// of producing a result.
TEST_F(LoginTest, CaptureThatCannotBeWrittenEndsTheLogin) {
    m_server.reply(RecordingServer::ok(kLoginPage));
    m_server.reply(RecordingServer::ok(kLinkPage));
    // Only the path changes; the subfolder is never created, so the capture cannot be written.
    m_logPath /= "missing-folder";
    EXPECT_THROW(login(), std::runtime_error);
}

// The stop is requested before the login starts. The login page is still fetched (one request),
// then the pause reports the stop, and the login returns before posting or writing a capture.
TEST_F(LoginTest, StopDuringThePauseEndsTheLoginBeforeThePost) {
    m_server.reply(RecordingServer::ok(kLoginPage));
    m_stop.request();
    const LoginResult result = login();
    EXPECT_FALSE(result.success);
    EXPECT_EQ(result.failureText, kRequestStopped);
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_EQ(capture(), std::nullopt);
}

// Every failed login says why in words a shop owner understands and what to do next, with the
// technical text after it: a network failure points at the network, never at the password; an
// answer that carries the marketplace's own message shows that message.
TEST_F(LoginTest, FailureReasonsAreToldInChineseWithTheNextStepAndTheDetailAfter) {
    // The reason is checked in three parts: how it begins, the next step it must contain, and the
    // technical detail in full-width brackets at its end.
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        bool refusedPort; // the login host is a port nobody listens on
        LoginResult::Failure failure;
        std::string reason;  // how the reason begins
        std::string next;    // the next step it names
        std::string detail;  // the technical text, in the brackets at the end
        std::string message; // the marketplace's own words
    };
    // "您输入的密码和账户名不匹配，请重新输入。" in GBK, in the marketplace's error box.
    const std::string refusal =
        "<html><div class=\"error-box\"><p class=\"error\">"
        "\xC4\xFA\xCA\xE4\xC8\xEB\xB5\xC4\xC3\xDC\xC2\xEB\xBA\xCD\xD5\xCB\xBB\xA7\xC3\xFB"
        "\xB2\xBB\xC6\xA5\xC5\xE4\xA3\xAC\xC7\xEB\xD6\xD8\xD0\xC2\xCA\xE4\xC8\xEB\xA1\xA3"
        "</p></div><form></form></html>";
    // Shared by the three network cases, whose reasons must point away from the credentials.
    const std::string networkNext = "这与用户名和密码无关：请检查本机的网络连接，或稍后再试。";
    // In the NoLink case the detail "14 字节" counts the body "<html>x</html>": 6 + 1 + 7 = 14
    // bytes.
    const Case cases[] = {
        {"connection refused",
         {},
         true,
         LoginResult::Failure::Network,
         "服务器拒绝连接。连不上淘宝，",
         networkNext,
         "（cannot connect to 127.0.0.1:",
         ""},
        {"no answer",
         {ScriptedReply{"", 0, true}},
         false,
         LoginResult::Failure::Network,
         "服务器没有应答就断开了连接。连不上淘宝，",
         networkNext,
         "（connection closed by",
         ""},
        {"timed out",
         {ScriptedReply{"", 0, false, true}},
         false,
         LoginResult::Failure::Network,
         "等待服务器应答超时（1 秒）。连不上淘宝，",
         networkNext,
         "（timed out waiting for an answer",
         ""},
        {"error status",
         {ScriptedReply{"HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\n\r\n"}},
         false,
         LoginResult::Failure::Server,
         "服务器应答错误。淘宝的服务器出了问题，",
         "这与用户名和密码无关：请稍后再试。",
         "（HTTP/1.1 503 Service Unavailable）",
         ""},
        {"refused with the marketplace's message",
         {ScriptedReply{RecordingServer::ok(kLoginPage)}, ScriptedReply{RecordingServer::ok(refusal)}},
         false,
         LoginResult::Failure::Refused,
         "淘宝的回答：“您输入的密码和账户名不匹配，请重新输入。”",
         "请核对这个账号的旺旺名和密码",
         "（应答已保存在 ",
         "您输入的密码和账户名不匹配，请重新输入。"},
        {"a check code asked for",
         {ScriptedReply{RecordingServer::ok(kLoginPage)},
          ScriptedReply{RecordingServer::ok("<html><form><input type=\"text\" name=\"TPL_checkcode\" />"
                                            "</form></html>")}},
         false,
         LoginResult::Failure::CheckCode,
         "淘宝要求输入验证码",
         "请先在浏览器中手动登录这个账号一次，然后再试。",
         "（应答已保存在 ",
         ""},
        {"answered without the account link or a message",
         {ScriptedReply{RecordingServer::ok(kLoginPage)},
          ScriptedReply{RecordingServer::ok("<html>x</html>")}},
         false,
         LoginResult::Failure::NoLink,
         "淘宝的应答中没有账号管理链接，也没有说明原因",
         "或在浏览器中手动登录这个账号一次，然后再试。",
         "（14 字节）",
         ""},
        {"redirected elsewhere without the link",
         {ScriptedReply{RecordingServer::ok(kLoginPage)},
          ScriptedReply{"HTTP/1.1 302 Moved Temporarily\r\nLocation: /member/welcome.htm\r\n"
                        "Content-Length: 0\r\n\r\n"},
          ScriptedReply{RecordingServer::ok("<html>welcome</html>")}},
         false,
         LoginResult::Failure::Redirected,
         "登录后被转到了其他页面，其中没有账号管理链接",
         "看淘宝要求做什么，然后再试。",
         "；HTTP/1.1 302 Moved Temporarily）",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        for (const ScriptedReply& reply : c.replies)
            server.reply(reply);
        // This session is built with explicit numeric settings instead of the defaults, so the
        // timed-out case ends quickly and names one second.
        HttpSession session(nullptr, 1000, 5000);
        HostRoles hosts = m_hosts;
        // The refused-port case queues no replies and sends the login to a loopback port nobody
        // listens on.
        hosts.login = c.refusedPort ? "127.0.0.1:1" : server.host();
        const LoginResult result =
            vendrel::market::login(session, hosts, "shop", "secret", m_pacer, m_logPath);
        EXPECT_FALSE(result.success);
        EXPECT_EQ(result.failure, c.failure);
        EXPECT_EQ(result.marketMessage, c.message);
        EXPECT_EQ(result.reason.rfind(c.reason, 0), 0u) << result.reason;
        EXPECT_NE(result.reason.find(c.next), std::string::npos) << result.reason;
        EXPECT_NE(result.reason.find(c.detail), std::string::npos) << result.reason;
        // The reason must end with the full-width closing bracket; its UTF-8 size (3 bytes) sets
        // how many bytes are compared.
        EXPECT_EQ(result.reason.substr(result.reason.size() - std::string("）").size()), "）")
            << result.reason;
        // The password must never appear in the reason text.
        EXPECT_EQ(result.reason.find("secret"), std::string::npos);
    }
    // The capture that the reason names is where the answer is kept.
    m_server.reply(RecordingServer::ok(kLoginPage));
    m_server.reply(RecordingServer::ok("<html>wrong password</html>"));
    EXPECT_NE(vendrel::market::login(m_session, m_hosts, "shop", "secret", m_pacer, m_logPath)
                  .reason.find((m_logPath.filename() / "Login.htm").generic_string()),
              std::string::npos);
}

} // namespace

namespace {

// A role names its scheme only for https; the plain form keeps today's addresses byte for byte.
TEST(HostRolesTest, RoleAddressesFollowTheirOwnScheme) {
    using vendrel::market::HostRoles;
    // A role with no scheme gives an http URL and keeps its port. The https prefix is matched
    // without regard to case and is written back in lowercase.
    struct Case {
        const char* role;
        const char* url;
        bool tls;
    };
    for (const Case& c :
         {Case{"login.example", "http://login.example/member/login.jhtml", false},
          Case{"127.0.0.1:18080", "http://127.0.0.1:18080/member/login.jhtml", false},
          Case{"https://login.example", "https://login.example/member/login.jhtml", true},
          Case{"HTTPS://login.example:8443", "https://login.example:8443/member/login.jhtml", true}}) {
        EXPECT_EQ(HostRoles::url(c.role, "/member/login.jhtml"), c.url) << c.role;
        EXPECT_EQ(HostRoles::isTls(c.role), c.tls) << c.role;
    }
    // The stock role carries its own scheme, and stockReferer keeps https when it builds the fixed
    // stock-list address.
    HostRoles roles;
    roles.stock = "https://sell.example";
    EXPECT_EQ(roles.stockReferer(), "https://sell.example/auction/goods/goods_in_stock.htm?banner=0&page=1");
}

} // namespace
