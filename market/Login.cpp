#include "market/Login.h"

#include "market/Capture.h"
#include "market/Gbk.h"
#include "market/HtmlText.h"
#include "market/HttpSession.h"
#include "market/Pacer.h"
#include "market/RequestFailure.h"
#include "market/Text.h"
#include "market/Url.h"

#include "base/AsciiCase.h"
#include "base/Trim.h"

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

// Where the user finds the answer that was judged: the capture, named from the home (the pass
// keeps each account's captures in a folder of its own under Log: "Log/shop/Login.htm").
std::string captureName(const std::filesystem::path& logPath) {
    return (logPath.parent_path().filename() / logPath.filename() / "Login.htm").generic_string();
}

LoginResult requestFailed(const HttpSession& session, const std::string& message) {
    const RequestFailure failure = requestFailure(message, session.timeoutMs(), session.deadlineMs());
    LoginResult result;
    result.failureText = message;
    std::string advice;
    switch (failure.kind) {
    case RequestFailure::Kind::Stopped:
        result.failure = LoginResult::Failure::Stopped;
        break;
    case RequestFailure::Kind::Network:
        result.failure = LoginResult::Failure::Network;
        advice = "连不上淘宝，这与用户名和密码无关：请检查本机的网络连接，或稍后再试。";
        break;
    case RequestFailure::Kind::Server:
        result.failure = LoginResult::Failure::Server;
        advice = "淘宝的服务器出了问题，这与用户名和密码无关：请稍后再试。";
        break;
    case RequestFailure::Kind::Secure:
        result.failure = LoginResult::Failure::Secure;
        advice = "无法与淘宝建立安全的连接：请检查本机的日期和时间，以及 vendrel_Config.ini 中 [Market] "
                 "的主机和 CaFile 设置。";
        break;
    }
    result.reason = failure.reason + "。" + advice + "（" + failure.detail + "）";
    return result;
}

// The marketplace's own words on the page it answered with: the text of the first element of an
// "error" class that holds any ("<p class=\"error\">您输入的密码和账户名不匹配，请重新输入。</p>").
std::string marketMessage(std::string_view page) {
    for (const std::string_view mark : {"class=\"error", "class='error"}) {
        for (std::size_t at = page.find(mark); at != std::string_view::npos; at = page.find(mark, at + 1)) {
            const std::size_t open = page.find('>', at);
            if (open == std::string_view::npos)
                break;
            const std::size_t close = page.find('<', open);
            const std::string text = pageText(base::trimmed(
                page.substr(open + 1, close == std::string_view::npos ? close : close - open - 1)));
            if (!base::trimmed(text).empty())
                return std::string(base::trimmed(text));
        }
    }
    return {};
}

// A check code is asked for: the page has a field for it, or the marketplace's message names it.
bool asksForCheckCode(std::string_view page, const std::string& message) {
    return base::lowerAscii(page).find("checkcode") != std::string::npos ||
           message.find("验证码") != std::string::npos;
}

// Why an answered login failed and what to do, from the answer it got.
void judgeAnswer(LoginResult& result, std::string_view page, const std::filesystem::path& logPath) {
    const std::string kept = "应答已保存在 " + captureName(logPath);
    result.marketMessage = marketMessage(page);
    const std::string told =
        result.marketMessage.empty() ? std::string() : "淘宝的回答：“" + result.marketMessage + "”";
    if (asksForCheckCode(page, result.marketMessage)) {
        result.failure = LoginResult::Failure::CheckCode;
        result.reason =
            "淘宝要求输入验证码，程序无法代为输入：请先在浏览器中手动登录这个账号一次，然后再试。（" +
            (told.empty() ? std::string() : told + "；") + kept + "）";
    } else if (!result.failureText.empty()) {
        result.failure = LoginResult::Failure::Redirected;
        result.reason = "登录后被转到了其他页面，其中没有账号管理链接：请在浏览器中手动登录这个账号一次，"
                        "看淘宝要求做什么，然后再试。（" +
                        kept + "；" + gbkToUtf8(result.failureText) + "）";
    } else if (!told.empty()) {
        result.failure = LoginResult::Failure::Refused;
        result.reason =
            told + " 请核对这个账号的旺旺名和密码（密码可用“修改密码”改正），然后再试。（" + kept + "）";
    } else {
        result.failure = LoginResult::Failure::NoLink;
        result.reason = "淘宝的应答中没有账号管理链接，也没有说明原因：请用浏览器打开 " +
                        captureName(logPath) +
                        " 看淘宝的回答，或在浏览器中手动登录这个账号一次，然后再试。（" +
                        std::to_string(page.size()) + " 字节）";
    }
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
    if (!result.success)
        judgeAnswer(result, page, logPath);
    return result;
}

} // namespace vendrel::market
