// Passes of vendrel-cli over TLS: nginx terminates TLS in front of the simulator with certificates
// the test makes with the openssl command-line tool. A pass over TLS does the same work as one over
// plain HTTP; a certificate that does not hold, a server that does not speak TLS and a handshake
// that never ends each fail the login with its reason before anything of the login reaches a server.
#include "FrontEndPass.h"
#include "RecordingServer.h"
#include "TlsFront.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cctype>
#include <filesystem>
#include <memory>
#include <ostream>
#include <sstream>
#include <string>
#include <vector>

using namespace vendrel;
using namespace vendrel::e2e;

namespace {

namespace fs = std::filesystem;
using Kind = TestCertificates::Kind;

// One set of certificates for every case of the program.
const TestCertificates& certificates() {
    static const TestCertificates made(fs::temp_directory_path() /
                                       ("vendrel-tls-certs-" + std::to_string(::getpid())));
    return made;
}

// The certificates' folder goes when every test of the program has run.
class RemoveCertificates : public testing::Environment {
public:
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(certificates().caFile().parent_path(), ignored);
    }
};
[[maybe_unused]] testing::Environment* const kRemoveCertificates =
    testing::AddGlobalTestEnvironment(new RemoveCertificates); // NOLINT(cppcoreguidelines-owning-memory)

// The access log's lines without their last field (the request's length).
std::vector<std::string> requestsLogged(const std::string& log) {
    std::vector<std::string> lines;
    std::istringstream in(log);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line.substr(0, line.rfind(' ')));
    return lines;
}

class TlsTest : public testing::Test {
protected:
    static fs::path frontDir(std::string name) {
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '-';
        return fs::temp_directory_path() / ("vendrel-tls-" + std::to_string(::getpid()) + "-" + name);
    }
};

TEST_F(TlsTest, PassOverTlsDoesTheSameWorkAsOverPlainHttp) {
    const PassOutcome& expected = directPass();
    ASSERT_EQ(expected.status, 0) << expected.output;
    ASSERT_EQ(expected.remark.find("上架 0 件"), std::string::npos) << expected.remark;

    SimProgram sim(fs::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    const fs::path dir = frontDir("pass");
    fs::remove_all(dir);
    {
        TlsFront front(dir, VENDREL_NGINX_PROGRAM, sim.host(), certificates().certificate(Kind::Good),
                       certificates().key(Kind::Good));
        const PassOutcome outcome = forcedPass(sim, "https://localhost:" + std::to_string(front.tlsPort()),
                                               {{store::Setting::CaFile, certificates().caFile().string()}});
        const std::string log = front.accessLog();
        SCOPED_TRACE("access log:\n" + log);
        EXPECT_EQ(outcome.status, 0) << outcome.output << front.errorLog();
        EXPECT_EQ(outcome.remark, expected.remark) << outcome.output;
        EXPECT_EQ(outcome.work, expected.work) << outcome.work.dump(1) << "\n" << expected.work.dump(1);
        EXPECT_EQ(outcome.activity, expected.activity) << outcome.activity.dump(1) << "\n"
                                                       << expected.activity.dump(1);
        // Every request, the login post among them, went inside TLS.
        EXPECT_NE(log.find("https POST /member/login.jhtml HTTP/1.1 302"), std::string::npos);
        EXPECT_EQ(log.find("http "), std::string::npos);
    }
    fs::remove_all(dir);
}

struct RefusedCase {
    const char* name;
    Kind certificate;
    bool withCaFile;
    bool plainPort; // the role names https, the port speaks plain HTTP
    const char* reason;
};

void PrintTo(const RefusedCase& c, std::ostream* out) {
    *out << c.name;
}

class TlsRefused : public TlsTest, public testing::WithParamInterface<RefusedCase> {};

// A failed login's reason as the pass tells it: the reason, what to do about an https connection
// that cannot be made safe, then the technical text ("reason (detail" becomes "reason。…（detail").
std::string secureLoginReason(const std::string& reasonAndDetail) {
    const std::size_t at = reasonAndDetail.find(" (");
    return reasonAndDetail.substr(0, at) +
           "。无法与淘宝建立安全的连接：请检查本机的日期和时间，以及 vendrel_Config.ini 中 [Market] 的主机和 "
           "CaFile 设置。（" +
           reasonAndDetail.substr(at + 2);
}

// The login fails with its reason (exit status 3) and the simulator behind the front sees nothing:
// nginx passes no request on, the password never leaves.
TEST_P(TlsRefused, LoginFailsWithItsReasonAndNothingReachesTheServer) {
    const RefusedCase& c = GetParam();
    SimProgram sim(fs::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    const nlohmann::json before = sim.account("demo_shop");
    const fs::path dir = frontDir(c.name);
    fs::remove_all(dir);
    {
        TlsFront front(dir, VENDREL_NGINX_PROGRAM, sim.host(), certificates().certificate(c.certificate),
                       certificates().key(c.certificate));
        const int port = c.plainPort ? front.plainPort() : front.tlsPort();
        std::vector<std::pair<store::Setting, std::string>> settings;
        if (c.withCaFile)
            settings.emplace_back(store::Setting::CaFile, certificates().caFile().string());
        const PassOutcome outcome = forcedPass(sim, "https://localhost:" + std::to_string(port), settings);
        const std::string log = front.accessLog();
        SCOPED_TRACE("access log:\n" + log);
        EXPECT_EQ(outcome.status, 3) << outcome.output;
        EXPECT_NE(
            outcome.output.find("登录失败！请检查您的用户名、密码或网络: " + secureLoginReason(c.reason)),
            std::string::npos)
            << outcome.output;
        EXPECT_EQ(log.find("/member/login.jhtml"), std::string::npos);
        EXPECT_EQ(log.find("POST"), std::string::npos);
        // The plain port answers the handshake's bytes with its own 400; nothing else is logged.
        if (!c.plainPort) {
            EXPECT_EQ(log, "");
        }
    }
    EXPECT_EQ(sim.account("demo_shop"), before);
    fs::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TlsRefused,
    testing::Values(
        RefusedCase{"another name", Kind::OtherName, true, false,
                    "证书与主机名不符 (certificate for another name"},
        RefusedCase{"expired", Kind::Expired, true, false, "证书已过期 (certificate expired"},
        RefusedCase{"untrusted CA", Kind::UntrustedCa, true, false, "证书不受信任 (certificate not trusted"},
        RefusedCase{"private CA not named", Kind::Good, false, false,
                    "证书不受信任 (certificate not trusted"},
        RefusedCase{"plain HTTP on the TLS port", Kind::Good, true, true,
                    "无法建立加密连接，请确认服务器在这个端口上提供 https (TLS handshake with localhost:"}),
    [](const testing::TestParamInfo<RefusedCase>& param_info) {
        std::string name = param_info.param.name;
        for (char& ch : name)
            if (!std::isalnum(static_cast<unsigned char>(ch)))
                ch = '_';
        return name;
    });

// A login answered with a redirect to a plain http address: not followed, the login fails with its
// reason, and nothing goes out after the post.
TEST_F(TlsTest, RedirectToPlainHttpFailsTheLogin) {
    SimProgram sim(fs::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    const fs::path dir = frontDir("downgrade");
    fs::remove_all(dir);
    {
        TlsFront front(dir, VENDREL_NGINX_PROGRAM, sim.host(), certificates().certificate(Kind::Good),
                       certificates().key(Kind::Good),
                       "    location = /member/login.jhtml {\n"
                       "      if ($request_method = POST) { return 302 http://$http_host/my_taobao.htm; }\n"
                       "      proxy_pass http://" +
                           sim.host() + ";\n      proxy_set_header Host $http_host;\n    }\n");
        const std::string host = "localhost:" + std::to_string(front.tlsPort());
        const PassOutcome outcome =
            forcedPass(sim, "https://" + host, {{store::Setting::CaFile, certificates().caFile().string()}});
        EXPECT_EQ(outcome.status, 3) << outcome.output;
        EXPECT_NE(outcome.output.find(secureLoginReason(
                      "服务器要求转到不加密的 http 地址，已拒绝 (refused redirect from https://" + host +
                      "/member/login.jhtml to the unencrypted http://" + host + "/my_taobao.htm）")),
                  std::string::npos)
            << outcome.output;
        EXPECT_EQ(requestsLogged(front.accessLog()),
                  (std::vector<std::string>{"https GET /member/login.jhtml HTTP/1.1 200",
                                            "https POST /member/login.jhtml HTTP/1.1 302"}));
    }
    fs::remove_all(dir);
}

// A server that accepts the connection and never answers the handshake: the login ends after the
// time-out, and the server never received a request.
TEST_F(TlsTest, StalledHandshakeFailsTheLoginAfterTheTimeOut) {
    SimProgram sim(fs::path(VENDREL_SIM_SCENARIOS) / "demo.json");
    market::test::RecordingServer silent;
    const PassOutcome outcome = forcedPass(
        sim, "https://127.0.0.1:" + std::to_string(silent.port()),
        {{store::Setting::CaFile, certificates().caFile().string()}, {store::Setting::TimeoutMs, "1000"}});
    EXPECT_EQ(outcome.status, 3) << outcome.output;
    EXPECT_NE(outcome.output.find(
                  "等待服务器应答超时（1 "
                  "秒）。连不上淘宝，这与用户名和密码无关：请检查本机的网络连接，或稍后再试。（timed out "
                  "in the TLS handshake with 127.0.0.1:"),
              std::string::npos)
        << outcome.output;
    EXPECT_GE(silent.connections(), 1);
    EXPECT_TRUE(silent.requests().empty());
}

} // namespace
