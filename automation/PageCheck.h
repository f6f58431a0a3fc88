#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

namespace vendrel::automation {

// Why an answer is not the whole page a chore asked for. A 200 answer proves neither: an ended
// session answers with the login page, a redirect ends on some other page, and a connection cut
// after a short Content-Length, an early last chunk or an HTTP/1.0 close reads as a whole body.
struct PageFault {
    std::string reason;        // for the run log and the row's failures
    bool sessionEnded = false; // the answer is the login page
};

// The reason given when the login page came in place of a page or a post's answer.
extern const char* const kSessionEndedReason;
// The reason given for a page that stops before the end of its document.
extern const char* const kCutShortReason;

// The login page: the marketplace's answer once the session has ended.
bool isLoginPage(std::string_view page);

// A redirect's Location that leads to the login page.
bool isLoginAddress(std::string_view location);

// Checks that page is the page named `name` (as "读到的不是" + name + "页面" says it) and whole: not
// the login page, holding every marker (GBK, compared without regard to ASCII case) and the end of
// the document. nullopt when it is.
std::optional<PageFault> checkPage(std::string_view page, std::string_view name,
                                   std::initializer_list<std::string_view> markers);

} // namespace vendrel::automation
