#include "market/Login.h"

#include "market/Capture.h"
#include "market/Gbk.h"
#include "market/HttpSession.h"
#include "market/Pacer.h"
#include "market/RequestFailure.h"
#include "market/Text.h"
#include "market/Url.h"

namespace vendrel::market {

namespace {

// The only redirect the login accepts, judged by its status code alone: the marketplace names it
// "Moved Temporarily", but a front end in between may rewrite the reason phrase ("302 Found") or
// leave it out, and HTTP/1.1 gives the phrase no meaning.
constexpr int kLoginRedirect = 302;

std::string loginForm(std::string_view token, std::string_view name, std::string_view password) {
    // Name and password are form-encoded: sent raw, a password holding "&" or "=" would be split
    // on the server's side and could never log in.
    std::string fields;
    fields += "_tb_token_=";
    fields += token;
    fields += "&TPL_username=";
    fields += formEncode(name);
    fields += "&TPL_password=";
    fields += formEncode(password);
    // The blank between the two characters goes out unescaped, as the marketplace's own page sends it.
    fields += "&Submit=";
    fields += utf8ToGbk("登 录");
    fields += "&action=Authenticator&event_submit_do_login=anything&TPL_redirect_url=&from=tb&fc=2"
              "&style=default&tid=&support=000001&CtrlVersion=1,0,0,7&loginType=3&minititle=&minipara="
              "&pstrong=1&longLogin=-1";
    // The marketplace's form repeats every field; the post does the same.
    return fields + "&" + fields;
}

bool holdsAccountLink(std::string_view page, const HostRoles& hosts) {
    const std::string link = "<a href=\"" + HostRoles::url(hosts.member, "") +
                             "/member/fresh/account_security.htm\"><span>" + utf8ToGbk("账号管理") +
                             "</span>";
    return page.find(link) != std::string_view::npos;
}

LoginResult requestFailed(const HttpSession& session, const std::string& message) {
    return {false, message, requestFailureReason(message, session.timeoutMs(), session.deadlineMs())};
}

// Where the user finds the answer that was judged: the capture, named from the home (the pass
// keeps each account's captures in a folder of its own under Log: "Log/shop/Login.htm").
std::string captureName(const std::filesystem::path& logPath) {
    return (logPath.parent_path().filename() / logPath.filename() / "Login.htm").generic_string();
}

} // namespace

LoginResult login(HttpSession& session, const HostRoles& hosts, std::string_view name,
                  std::string_view password, Pacer& pacer, const std::filesystem::path& logPath) {
    const std::string loginUrl = HostRoles::url(hosts.login, "/member/login.jhtml");
    std::string page;
    try {
        page = session.get(loginUrl);
    } catch (const HttpError& e) {
        return requestFailed(session, e.what());
    }
    if (!pacer.pause(300))
        return requestFailed(session, kRequestStopped);
    const std::string token = textBetween(page, "<input name='_tb_token_' type='hidden' value='", "'");

    session.setHeader(HttpSession::Header::Connection, "keep-Alive");
    session.setExtraHeaders({"Expect: 100-continue"});
    session.setFollowRedirects(false);

    LoginResult result;
    try {
        page = session.post(loginUrl, loginForm(token, name, password));
        result.success = holdsAccountLink(page, hosts);
    } catch (const HttpError& e) {
        if (e.status() != kLoginRedirect)
            return requestFailed(session, e.what());
        result.failureText = e.what();
        page = session.lastHeaders();
        const std::string homeMark = "ocation: " + HostRoles::url(hosts.home, "/my_taobao.htm");
        if (page.find(homeMark) != std::string::npos) {
            result.success = true;
        } else {
            const std::string location = session.lastHeader("Location");
            try {
                if (!location.empty()) {
                    const Url from = Url::parse(loginUrl);
                    const Url to = from.resolve(location);
                    // Sent in clear, the next request would carry the fresh session's cookies.
                    if (from.tls && !to.tls)
                        return requestFailed(session, HttpSession::refusedDowngrade(from, to));
                    page = session.get(to.toString());
                }
            } catch (const HttpError&) {
                // The page stays the redirect's header lines; the missing link then fails the login.
            }
            result.success = holdsAccountLink(page, hosts);
        }
    }
    writeCapture(logPath, "Login.htm", page);
    session.dropConnection();
    if (!result.success) {
        const std::string kept = "应答已保存在 " + captureName(logPath);
        result.reason = result.failureText.empty()
                            ? "服务器的应答中没有账号管理链接, 请检查用户名和密码, 或是否要求输入验证码 (" +
                                  kept + ", " + std::to_string(page.size()) + " 字节)"
                            : "登录后被转到了其他页面, 其中没有账号管理链接 (" + kept + "; " +
                                  gbkToUtf8(result.failureText) + ")";
    }
    return result;
}

} // namespace vendrel::market
