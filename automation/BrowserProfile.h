#pragma once

#include <string>

namespace vendrel::market {
class HttpSession;
}

namespace vendrel::automation {

// The header values the marketplace's own pages send from the browser the forms were written for.
// The chores that post those forms set them in the session (they then stay for later requests).
inline constexpr const char* kBrowserUserAgent =
    "Mozilla/4.0 (compatible; MSIE 7.0; Windows NT 5.1; User-agent: Mozilla/4.0 (compatible; MSIE 6.0; "
    "Windows NT 5.1; SV1;); .NET CLR 2.0.50727)";
inline constexpr const char* kBrowserAccept = "text/html, application/xml;q=0.9, application/xhtml+xml, "
                                              "image/png, image/jpeg, image/gif, image/x-xbitmap, */*;q=0.1";

// Sets that browser's User-Agent, Accept, Accept-Language, Accept-Encoding (only when given), Referer
// and Connection, in that order.
void useBrowserHeaders(market::HttpSession& session, const std::string& referer,
                       const char* acceptEncoding = nullptr);

} // namespace vendrel::automation
