#pragma once

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::market {

// The session's cookies, kept in memory only: a new session starts empty and nothing is ever
// written to disk. Matching is deliberately the marketplace client's loose rule rather than a
// browser's: a cookie goes out when its domain occurs anywhere in the request's host name.
class CookieStore {
public:
    using Clock = std::chrono::system_clock;

    struct Cookie {
        std::string name;
        std::string value;
        std::string domain; // lower case, leading dot removed
        std::string path;
        bool secure = false;
        std::optional<Clock::time_point> expires; // none: lives as long as the session
    };

    // Takes one Set-Cookie value (Set-Cookie2 values may hold several cookies separated by
    // commas, so they go through storeSetCookie2). requestHost is the host name without port.
    void storeSetCookie(std::string_view headerValue, std::string_view requestHost, Clock::time_point now);
    void storeSetCookie2(std::string_view headerValue, std::string_view requestHost, Clock::time_point now);

    // The Cookie header value for a request ("a=1; b=2"), empty when no cookie applies. Cookies
    // marked Secure apply only to a request that goes inside TLS.
    std::string cookieHeader(std::string_view host, std::string_view path, Clock::time_point now,
                             bool overTls = false) const;

    const std::vector<Cookie>& cookies() const { return m_cookies; }
    void clear() { m_cookies.clear(); }

    // Cookie dates come in RFC 1123, RFC 850, asctime and Netscape forms; none when unreadable.
    static std::optional<Clock::time_point> parseDate(std::string_view text);

    // A misbehaving server must not make the session grow without bound.
    static constexpr std::size_t kMaxCookies = 300;
    static constexpr std::size_t kMaxCookieBytes = 4096;

private:
    void store(Cookie cookie, Clock::time_point now);

    std::vector<Cookie> m_cookies;
};

} // namespace vendrel::market
