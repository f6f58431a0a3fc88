#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// What went wrong with a marketplace request, in the words a shop owner understands. UTF-8.
struct RequestFailure {
    enum class Kind {
        Stopped, // the user's stop request cut it short
        Network, // no connection, no answer, an answer cut off, a time-out: the network or a busy server
        Server,  // the server answered with an error status or with something that is no answer
        Secure,  // the https connection could not be made safe (certificate, CA file, downgrade)
    };
    Kind kind = Kind::Network;
    std::string reason; // Chinese: "服务器拒绝连接", "等待服务器应答超时（40 秒）", ...
    std::string detail; // the technical text, as the session gave it
};

// Tells the failure from an HttpError's what() (GBK bytes for a status line); timeoutMs and
// deadlineMs are the session's, to say how long was waited.
RequestFailure requestFailure(std::string_view message, int timeoutMs, int deadlineMs);

// The Chinese reason followed by the technical text in brackets.
std::string requestFailureReason(std::string_view message, int timeoutMs, int deadlineMs);

} // namespace vendrel::market
