/*
 * Drives a SimServer login scenario through TestClient to check the login flow. Each account's
 * login mode decides how a correct login answers: a 302 redirect under one of two reasons, a 200
 * page holding the account link, or a refusal. The server hands out a fresh per-client token with
 * each login page and checks it unless the scenario turns checkToken off. Gated pages redirect to
 * the login page until a valid cookie2 session is set, and logout ends that session. Suites that
 * only read share one server built in SetUpTestSuite, while tests that count logins get their own.
 */
#include "SimServer.h"
#include "SimSteps.h"
#include "TestClient.h"

#include "market/Gbk.h"
#include "market/Text.h"

#include <gtest/gtest.h>

#include <cctype>
#include <iterator>
#include <memory>

namespace vendrel::sim::test {
namespace {

using nlohmann::json;

// Seven accounts, each with a login mode. The last two reuse the home mode to test a non-ASCII
// name and a password full of form separators. Passing false lets a post skip fetching the login
// page.
json loginScenario(bool checkToken = true) {
    return {{"checkToken", checkToken},
            {"accounts",
             {{{"name", "home_shop"}, {"password", "pw-home"}, {"login", "home"}},
              {{"name", "other_shop"}, {"password", "pw-other"}, {"login", "other"}},
              {{"name", "page_shop"}, {"password", "pw-page"}, {"login", "page"}},
              {{"name", "found_shop"}, {"password", "pw-found"}, {"login", "found"}},
              {{"name", "refuse_shop"}, {"password", "pw-refuse"}, {"login", "refuse"}},
              {{"name", "小店铺"}, {"password", "秘密 pass"}, {"login", "home"}},
              {{"name", "symbol_shop"}, {"password", "a&b=c+d%e f"}, {"login", "home"}}}}};
}

// The account-management link as GBK bytes. Its host must be the client's own host for a page to
// count as logged in.
std::string accountLink(const std::string& host) {
    return market::utf8ToGbk("<a href=\"http://" + host +
                             "/member/fresh/account_security.htm\"><span>账号管理</span>");
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// One login attempt per row, with what the answer must show.
struct LoginCase {
    const char* label;
    const char* name;
    const char* password;
    int status;
    const char* reason;
    const char* location; // path of the Location, empty when none
    bool session;         // a session cookie is set
    bool linkInAnswer;    // the answer itself holds the account-management link
};

// wrong_password and unknown_account reuse real names or passwords from other rows, and
// name_case_matters shows account names are compared case-sensitively.
const LoginCase kLoginCases[] = {
    {"home", "home_shop", "pw-home", 302, "Moved Temporarily", "/my_taobao.htm", true, false},
    {"other", "other_shop", "pw-other", 302, "Moved Temporarily", "/member/login_result.htm", true, false},
    {"page", "page_shop", "pw-page", 200, "OK", "", true, true},
    {"found", "found_shop", "pw-found", 302, "Found", "/my_taobao.htm", true, false},
    {"refuse", "refuse_shop", "pw-refuse", 200, "OK", "", false, false},
    {"wrong_password", "home_shop", "pw-other", 200, "OK", "", false, false},
    {"unknown_account", "nobody", "pw-home", 200, "OK", "", false, false},
    {"name_case_matters", "HOME_SHOP", "pw-home", 200, "OK", "", false, false},
    {"chinese_name", "小店铺", "秘密 pass", 302, "Moved Temporarily", "/my_taobao.htm", true, false},
    {"symbols_in_password", "symbol_shop", "a&b=c+d%e f", 302, "Moved Temporarily", "/my_taobao.htm", true,
     false},
};

void PrintTo(const LoginCase& c, std::ostream* out) {
    *out << c.label;
}

// One simulator on the login scenario serves every test of a suite.
template <typename Param> class LoginServerSuite : public testing::TestWithParam<Param> {
protected:
    // Built once before the suite's first test and freed after its last, so these tests must not
    // rely on per-account login counts.
    static void SetUpTestSuite() { s_server = std::make_unique<SimServer>(loginScenario()); }
    static void TearDownTestSuite() { s_server.reset(); }
    static SimServer& server() { return *s_server; }

private:
    // static inline gives each Param instantiation its own server pointer without a definition
    // outside the class.
    static inline std::unique_ptr<SimServer> s_server;
};

class LoginModes : public LoginServerSuite<LoginCase> {};

TEST_P(LoginModes, AnswerMatchesTheAccountsMode) {
    const LoginCase& c = GetParam();
    TestClient client(server().port());
    const Reply answer = logIn(client, c.name, c.password);

    EXPECT_EQ(answer.status, c.status);
    EXPECT_EQ(answer.reason, c.reason);
    const std::string location = *c.location ? "http://" + client.host() + c.location : "";
    EXPECT_EQ(answer.header("Location"), location);
    EXPECT_EQ(client.cookies().count("cookie2"), c.session ? 1u : 0u);
    EXPECT_EQ(contains(answer.body, accountLink(client.host())), c.linkInAnswer);
    // A refusal, whatever its cause, answers with the mismatch message and a new login page
    // carrying its own token.
    if (!c.session) {
        EXPECT_TRUE(contains(answer.body, market::utf8ToGbk("您输入的密码和账户名不匹配")));
        EXPECT_FALSE(pageToken(answer.body).empty()) << "a refusal answers a fresh login page";
    }
    if (!location.empty()) {
        // The redirect target is served to the new session and holds the link.
        const Reply followed = client.get(c.location);
        EXPECT_EQ(followed.status, 200);
        EXPECT_TRUE(contains(followed.body, accountLink(client.host())));
    }
}

INSTANTIATE_TEST_SUITE_P(Sim, LoginModes, testing::ValuesIn(kLoginCases),
                         [](const testing::TestParamInfo<LoginCase>& caseInfo) {
                             return std::string(caseInfo.param.label);
                         });

class LoginToken : public testing::Test {
protected:
    // server is declared before client because members are built in declaration order and client
    // needs server's port.
    SimServer server{loginScenario()};
    TestClient client{server.port()};
};

TEST_F(LoginToken, EachLoginPageCarriesAFreshToken) {
    const Reply first = client.get("/member/login.jhtml");
    const Reply second = client.get("/member/login.jhtml");
    ASSERT_EQ(first.status, 200);
    EXPECT_TRUE(contains(first.body, "charset=gbk"));
    const std::string a = pageToken(first.body);
    const std::string b = pageToken(second.body);
    EXPECT_FALSE(a.empty());
    EXPECT_NE(a, b);

    // Only the latest page's token is good for this client.
    const Reply stale = client.post("/member/login.jhtml", loginBody(a, "home_shop", "pw-home"));
    EXPECT_EQ(stale.status, 200);
    EXPECT_EQ(client.cookies().count("cookie2"), 0u);
    EXPECT_TRUE(contains(stale.body, market::utf8ToGbk("您的登录页面已过期")));
}

TEST_F(LoginToken, PostWithoutTheTokenOfItsPageIsRefused) {
    struct Case {
        const char* label;
        bool sendClientCookie;
        std::string token;
    };
    // token is valid only for client, and othersToken only for other.
    const std::string token = pageToken(client.get("/member/login.jhtml").body);
    TestClient other(server.port());
    const std::string othersToken = pageToken(other.get("/member/login.jhtml").body);
    const Case cases[] = {
        {"empty token", true, ""},
        {"made-up token", true, "abcdefghijkl"},
        {"another client's token", true, othersToken},
        {"client cookie not sent back", false, token},
    };
    // Each case starts from the cookies client held after its page fetch, so no case leaves state
    // for the next.
    const auto clientCookies = client.cookies();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        client.cookies() = clientCookies;
        if (!c.sendClientCookie)
            client.cookies().clear();
        const Reply answer = client.post("/member/login.jhtml", loginBody(c.token, "home_shop", "pw-home"));
        EXPECT_EQ(answer.status, 200);
        EXPECT_EQ(client.cookies().count("cookie2"), 0u);
        EXPECT_FALSE(contains(answer.body, accountLink(client.host())));
    }
    // None of the four posts counted as a login for home_shop, the first account.
    EXPECT_EQ(server.state()["accounts"][0]["logins"], 0);
}

TEST_F(LoginToken, RawGbkNameIsReadLikeAnEncodedOne) {
    const std::string token = pageToken(client.get("/member/login.jhtml").body);
    // The final false sends the fields without form encoding. The server must read the raw GBK
    // bytes just as it reads encoded ones.
    const Reply answer = client.post("/member/login.jhtml", loginBody(token, market::utf8ToGbk("小店铺"),
                                                                      market::utf8ToGbk("秘密 pass"), false));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(client.cookies().count("cookie2"), 1u);
}

TEST_F(LoginToken, UnencodedAmpersandSplitsThePasswordOnTheServersSide) {
    const std::string token = pageToken(client.get("/member/login.jhtml").body);
    // Sent raw, the & ends the password field early, so the server sees a different password and
    // refuses.
    const Reply answer =
        client.post("/member/login.jhtml", loginBody(token, "symbol_shop", "a&b=c+d%e f", false));
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(client.cookies().count("cookie2"), 0u);
}

TEST(LoginWithoutTokenCheck, AcceptsAPostWithoutLoginPage) {
    SimServer server(loginScenario(false));
    TestClient client(server.port());
    // The empty token passes only because this scenario has checkToken off, and the account's
    // login count rises to 1.
    const Reply answer = client.post("/member/login.jhtml", loginBody("", "home_shop", "pw-home"));
    EXPECT_EQ(answer.status, 302);
    EXPECT_EQ(answer.reason, "Moved Temporarily");
    EXPECT_EQ(server.state()["accounts"][0]["logins"], 1);
}

// Pages that need a session. GatedPages is parameterised by an index into this list.
const char* const kGated[] = {
    "/my_taobao.htm",
    "/member/fresh/account_security.htm",
    "/member/login_result.htm",
    "/auction/goods/goods_in_stock.htm?banner=1",
};

class GatedPages : public LoginServerSuite<std::size_t> {};

TEST_P(GatedPages, RedirectToLoginWithoutAValidSession) {
    const std::string target = kGated[GetParam()];
    // Both a missing cookie and an invented session id must be turned away.
    for (const char* cookie : {"", "made-up-session"}) {
        SCOPED_TRACE(cookie);
        TestClient client(server().port());
        if (*cookie)
            client.cookies()["cookie2"] = cookie;
        const Reply answer = client.get(target);
        EXPECT_EQ(answer.status, 302);
        EXPECT_EQ(answer.reason, "Moved Temporarily");
        // redirect_url is the full target URL, form-encoded, so every : / ? and = in it becomes
        // %XX.
        EXPECT_EQ(answer.header("Location"), "http://" + client.host() + "/member/login.jhtml?redirect_url=" +
                                                 market::formEncode("http://" + client.host() + target));
    }
}

TEST_P(GatedPages, ServedAfterLogin) {
    const std::string target = kGated[GetParam()];
    TestClient client(server().port());
    ASSERT_EQ(logIn(client, "home_shop", "pw-home").status, 302);
    const Reply page = client.get(target);
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.header("Location").empty());
    EXPECT_TRUE(contains(page.body, "charset=gbk"));
    EXPECT_TRUE(contains(page.body, accountLink(client.host())));
}

// Builds each test name from the path before any '?', turning every non-alphanumeric byte into _.
// The cast to unsigned char keeps isalnum defined for bytes above 0x7F.
INSTANTIATE_TEST_SUITE_P(Sim, GatedPages, testing::Range<std::size_t>(0, std::size(kGated)),
                         [](const testing::TestParamInfo<std::size_t>& caseInfo) {
                             std::string name;
                             for (const char* c = kGated[caseInfo.param]; *c && *c != '?'; ++c)
                                 name += std::isalnum(static_cast<unsigned char>(*c)) ? *c : '_';
                             return name;
                         });

TEST(Logout, EndsTheSession) {
    SimServer server(loginScenario());
    TestClient client(server.port());
    // page_shop's mode answers 200 with the link instead of redirecting, yet still sets a session.
    ASSERT_EQ(logIn(client, "page_shop", "pw-page").status, 200);
    ASSERT_EQ(client.get("/my_taobao.htm").status, 200);
    const std::string session = client.cookies().at("cookie2");
    client.get("/member/logout.jhtml");
    // Putting the old session cookie back shows that logout ended the session on the server, not
    // just in the client.
    client.cookies()["cookie2"] = session;
    EXPECT_EQ(client.get("/my_taobao.htm").status, 302);
}

} // namespace
} // namespace vendrel::sim::test
