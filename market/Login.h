#pragma once

#include "market/HostRoles.h"

#include <filesystem>
#include <string>
#include <string_view>

namespace vendrel::market {

class HttpSession;
class Pacer;

struct LoginResult {
    bool success = false;
    // The message of the request that failed, or empty. Never holds the password.
    std::string failureText;
    // Why the login failed, for the user: a Chinese reason and the technical detail after it
    // (UTF-8); never empty after a failure, empty after a success.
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
