#pragma once

#include "market/HostRoles.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vendrel::market {

class HttpSession;
class Pacer;

struct LoginResult {
    // What stood in the way, so that the user is pointed at the network, the password or the
    // marketplace's own demand, whichever it was.
    enum class Failure {
        None,       // signed in
        Stopped,    // the stop request cut the login short
        Network,    // no connection, no answer or a time-out: the network or the marketplace's servers
        Server,     // the marketplace answered with an error status or with something that is no answer
        Secure,     // the https connection could not be made safe
        Refused,    // the marketplace answered with its login page and its own message (a wrong password)
        CheckCode,  // the marketplace asks for a check code (captcha)
        NoLink,     // an answer without the account link and without a message
        Redirected, // sent on to another page that holds no account link
    };

    bool success = false;
    Failure failure = Failure::None;
    // The message of the request that failed, or empty. Never holds the password.
    std::string failureText;
    // The marketplace's own words in its answer ("您输入的密码和账户名不匹配，请重新输入。"), UTF-8;
    // empty when it gave none.
    std::string marketMessage;
    // Why the login failed and what to do next, for the user: Chinese, the technical detail after
    // it in brackets (UTF-8); never empty after a failure, empty after a success.
    std::string reason;
};

// Signs the session in: reads the login page for its form token, posts the login form and judges
// the answer. Leaves the login cookies in the session and, from then on, the session sends
// Connection "keep-Alive" and "Expect: 100-continue". name and password are GBK bytes. Whenever
// the post was answered, the answer is captured as "Login.htm" under logPath (a capture that
// cannot be written throws) and the connection is dropped.
LoginResult login(HttpSession& session, const HostRoles& hosts, std::string_view name,
                  std::string_view password, Pacer& pacer, const std::filesystem::path& logPath);

} // namespace vendrel::market
