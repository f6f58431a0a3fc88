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
    HttpError(const std::string& statusLine, int status) : std::runtime_error(statusLine), m_status(status) {}

    // The status code of the answer that failed the request; 0 when no answer did (a network
    // problem, a time-out, a malformed answer).
    int status() const { return m_status; }

private:
    int m_status = 0;
};

// The server closed the connection in the middle of an answer, before its declared length or its
// last chunk had come.
class AnswerCutShort : public HttpError {
public:
    using HttpError::HttpError;
};

// The message of a request cancelled by a stop request; login() returns it too when the stop
// arrives during its pause.
inline constexpr const char* kRequestStopped = "request stopped";

} // namespace vendrel::market
