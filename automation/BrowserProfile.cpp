/*
 * Puts the browser-like request headers into a session before a chore posts the marketplace's
 * forms.
 */
#include "automation/BrowserProfile.h"

#include "market/HttpSession.h"

namespace vendrel::automation {

void useBrowserHeaders(market::HttpSession& session, const std::string& referer, const char* acceptEncoding) {
    using Header = market::HttpSession::Header;
    session.setHeader(Header::UserAgent, kBrowserUserAgent);
    session.setHeader(Header::Accept, kBrowserAccept);
    session.setHeader(Header::AcceptLanguage, "zh-cn");
    // When acceptEncoding is null, this function sets no Accept-Encoding header.
    if (acceptEncoding)
        session.setHeader(Header::AcceptEncoding, acceptEncoding);
    session.setHeader(Header::Referer, referer);
    session.setHeader(Header::Connection, "Keep-Alive");
}

} // namespace vendrel::automation
