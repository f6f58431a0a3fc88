#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// What went wrong with a marketplace request, told so that a shop owner understands it: a Chinese
// reason (no answer, connection refused, timed out after n s, ...) followed by the technical text
// in brackets. message is an HttpError's what() (GBK bytes for a status line); timeoutMs and
// deadlineMs are the session's, to say how long was waited. UTF-8.
std::string requestFailureReason(std::string_view message, int timeoutMs, int deadlineMs);

} // namespace vendrel::market
