#pragma once

#include <stdexcept>
#include <string>

namespace vendrel::market {

// A failed marketplace request. what() is the status line exactly as the server sent it
// ("HTTP/1.1 302 Moved Temporarily") or a short text naming the network problem; it never
// carries a page body or a form body, so it is safe for run logs and execution-log rows.
class HttpError : public std::runtime_error {
public:
    explicit HttpError(const std::string& message) : std::runtime_error(message) {}
};

// The message of a request cancelled by a stop request; login() returns it too when the stop
// arrives during its pause.
inline constexpr const char* kRequestStopped = "request stopped";

} // namespace vendrel::market
