/*
 * Parses Set-Cookie and Set-Cookie2 values into Cookie records, keeps them in one vector bounded
 * in count and in size, and builds a request's Cookie header from the matching ones.
 * storeSetCookie2 splits its value with splitCookies and passes each piece to storeSetCookie.
 * parseCookie reads the pair and its attributes, using parseDate for Expires. store then replaces,
 * deletes or adds a cookie, keyed by name, domain and path. Each call takes the caller's now, and
 * expiry is judged only against that time.
 */
#include "market/CookieStore.h"

#include "base/AsciiCase.h"
#include "base/CivilDays.h"
#include "base/Trim.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace vendrel::market {

namespace {

std::string_view unquote(std::string_view s) {
    // Quotes are stripped only when both ends carry one, so a lone '"' is kept.
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"')
        return s.substr(1, s.size() - 2);
    return s;
}

bool isDateDelimiter(unsigned char c) {
    // Digits, letters and ':' are not delimiters, so "08:49:37" stays one token while spaces,
    // commas and '-' split the date.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

bool allDigits(std::string_view s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Callers pass only digits, at most nine of them, so the result fits an int.
int toInt(std::string_view s) {
    int v = 0;
    for (char c : s)
        v = v * 10 + (c - '0');
    return v;
}

// "hh:mm:ss" with one or two digits each.
bool readTime(std::string_view token, int& h, int& m, int& s) {
    // "8:49:37" gives 8, 49 and 37. "8:49" fails because the second ':' is missing, and "1:2:3:4"
    // fails because "3:4" is not all digits.
    int parts[3] = {0, 0, 0};
    std::size_t pos = 0;
    for (int i = 0; i < 3; ++i) {
        const std::size_t end = i < 2 ? token.find(':', pos) : token.size();
        if (end == std::string_view::npos)
            return false;
        const std::string_view digits = token.substr(pos, end - pos);
        if (digits.size() < 1 || digits.size() > 2 || !allDigits(digits))
            return false;
        parts[i] = toInt(digits);
        pos = end + 1;
    }
    h = parts[0];
    m = parts[1];
    s = parts[2];
    return true;
}

int monthOf(std::string_view token) {
    static const char* const names[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                        "jul", "aug", "sep", "oct", "nov", "dec"};
    // Only the first three letters count, so "Sep" and "September" both give 9, and "Se" gives 0.
    if (token.size() < 3)
        return 0;
    const std::string head = base::lowerAscii(token.substr(0, 3));
    for (int i = 0; i < 12; ++i) {
        if (head == names[i])
            return i + 1;
    }
    return 0;
}

// Set-Cookie2 separates cookies with commas, but a stray Expires date holds one too: a comma only
// starts a new cookie when a "name=" follows it.
std::vector<std::string_view> splitCookies(std::string_view value) {
    std::vector<std::string_view> parts;
    bool quoted = false;
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        // Commas inside a quoted value never split.
        if (value[i] == '"')
            quoted = !quoted;
        if (value[i] != ',' || quoted)
            continue;
        // next runs to the following ';' or ','. In "a=1; Expires=Wed, ... GMT, b=2", only the
        // comma before "b=2" splits, because the date part after the other comma holds no '='.
        const std::string_view next = value.substr(i + 1, value.find_first_of(";,", i + 1) - (i + 1));
        if (next.find('=') == std::string_view::npos)
            continue;
        parts.push_back(value.substr(start, i - start));
        start = i + 1;
    }
    parts.push_back(value.substr(start));
    return parts;
}

std::optional<CookieStore::Cookie> parseCookie(std::string_view text, std::string_view requestHost,
                                               CookieStore::Clock::time_point now) {
    std::size_t semi = text.find(';');
    const std::string_view pair = text.substr(0, semi);
    const std::size_t eq = pair.find('=');
    // A piece with no '=' before its first ';', or an empty trimmed name, yields no cookie.
    if (eq == std::string_view::npos)
        return std::nullopt;
    CookieStore::Cookie cookie;
    cookie.name = std::string(base::trimmed(pair.substr(0, eq), base::TrimSet::SpacesAndTabs));
    cookie.value = std::string(base::trimmed(pair.substr(eq + 1), base::TrimSet::SpacesAndTabs));
    if (cookie.name.empty())
        return std::nullopt;

    std::optional<CookieStore::Clock::time_point> expires;
    std::optional<CookieStore::Clock::time_point> maxAge;
    bool discard = false;
    while (semi != std::string_view::npos) {
        const std::size_t begin = semi + 1;
        semi = text.find(';', begin);
        const std::string_view attr =
            text.substr(begin, semi == std::string_view::npos ? semi : semi - begin);
        const std::size_t aeq = attr.find('=');
        const std::string_view key = base::trimmed(attr.substr(0, aeq), base::TrimSet::SpacesAndTabs);
        // An attribute without '=' gets an empty value, which is enough for Secure and Discard.
        const std::string_view val =
            aeq == std::string_view::npos
                ? std::string_view()
                : unquote(base::trimmed(attr.substr(aeq + 1), base::TrimSet::SpacesAndTabs));
        if (base::equalsIgnoreAsciiCase(key, "domain")) {
            std::string_view d = val;
            // Every leading dot goes, so ".a.test" and "..a.test" are both stored as "a.test".
            while (!d.empty() && d.front() == '.')
                d.remove_prefix(1);
            cookie.domain = base::lowerAscii(d);
        } else if (base::equalsIgnoreAsciiCase(key, "path")) {
            cookie.path = std::string(val);
        } else if (base::equalsIgnoreAsciiCase(key, "secure")) {
            cookie.secure = true;
        } else if (base::equalsIgnoreAsciiCase(key, "discard")) {
            discard = true;
        } else if (base::equalsIgnoreAsciiCase(key, "expires")) {
            // A later Expires replaces an earlier one, and an unreadable one clears it.
            expires = CookieStore::parseDate(val);
        } else if (base::equalsIgnoreAsciiCase(key, "max-age")) {
            std::string_view digits = val;
            // A negative Max-Age gives zero seconds, so expires equals now. store treats that as
            // expired, which deletes any stored copy.
            const bool negative = !digits.empty() && digits.front() == '-';
            if (negative)
                digits.remove_prefix(1);
            if (allDigits(digits)) {
                // Anything beyond ten years is as good as forever and keeps the sum from overflowing.
                const long long seconds =
                    negative ? 0
                             : std::min<long long>(digits.size() > 9 ? 999999999 : toInt(digits), 315360000);
                maxAge = now + std::chrono::seconds(seconds);
            }
        }
    }
    if (cookie.domain.empty())
        cookie.domain = base::lowerAscii(requestHost);
    // No default folder: the marketplace sets cookies on one path and reads them on others.
    if (cookie.path.empty() || cookie.path.front() != '/')
        cookie.path = "/";
    // Max-Age wins over Expires. Discard drops only Expires, which leaves a session cookie.
    if (maxAge)
        cookie.expires = maxAge;
    else if (expires && !discard)
        cookie.expires = expires;
    return cookie;
}

} // namespace

std::optional<CookieStore::Clock::time_point> CookieStore::parseDate(std::string_view text) {
    // -1, or 0 for the month, marks a field not yet seen. Each token goes to the first unfilled
    // field it fits, tried in the order time, day, month, year.
    int hour = -1, minute = -1, second = -1, day = -1, month = 0, year = -1;
    std::size_t i = 0;
    while (i < text.size()) {
        while (i < text.size() && isDateDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::size_t start = i;
        while (i < text.size() && !isDateDelimiter(static_cast<unsigned char>(text[i])))
            ++i;
        const std::string_view token = text.substr(start, i - start);
        if (token.empty())
            continue;
        int h, m, s;
        if (hour < 0 && readTime(token, h, m, s)) {
            hour = h;
            minute = m;
            second = s;
        } else if (day < 0 && token.size() <= 2 && allDigits(token)) {
            day = toInt(token);
        } else if (month == 0 && monthOf(token) != 0) {
            month = monthOf(token);
        } else if (year < 0 && token.size() >= 2 && token.size() <= 4 && allDigits(token)) {
            year = toInt(token);
        }
    }
    // Two-digit years pivot at 70: "25" becomes 2025 and "85" becomes 1985. A three-digit year
    // such as 100 stays as it is and fails the 1601 test.
    if (year >= 70 && year <= 99)
        year += 1900;
    else if (year >= 0 && year <= 69)
        year += 2000;
    if (hour < 0 || day < 1 || day > 31 || month == 0 || year < 1601 || hour > 23 || minute > 59 ||
        second > 59)
        return std::nullopt;
    // Keep within what the clock can hold; dates that far off are "long ago" or "forever" anyway.
    year = std::clamp(year, 1970, 2200);
    // The day count times 86400, plus the time of day, gives a count of seconds that becomes a
    // system_clock time point.
    const std::int64_t secs =
        base::daysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) * 86400 +
        std::int64_t{hour} * 3600 + std::int64_t{minute} * 60 + second;
    return Clock::time_point(std::chrono::duration_cast<Clock::duration>(std::chrono::seconds(secs)));
}

void CookieStore::storeSetCookie(std::string_view headerValue, std::string_view requestHost,
                                 Clock::time_point now) {
    // A value that yields no cookie is dropped without any error.
    if (auto cookie = parseCookie(headerValue, requestHost, now))
        store(std::move(*cookie), now);
}

void CookieStore::storeSetCookie2(std::string_view headerValue, std::string_view requestHost,
                                  Clock::time_point now) {
    for (std::string_view part : splitCookies(headerValue))
        storeSetCookie(part, requestHost, now);
}

void CookieStore::store(Cookie cookie, Clock::time_point now) {
    // An oversized cookie is dropped, and any stored copy with the same key stays untouched.
    if (cookie.name.size() + cookie.value.size() > kMaxCookieBytes)
        return;
    // A cookie is identified by name, domain and path together, so the same name on two paths is
    // stored twice.
    auto same = std::find_if(m_cookies.begin(), m_cookies.end(), [&](const Cookie& c) {
        return c.name == cookie.name && c.domain == cookie.domain && c.path == cookie.path;
    });
    const bool expired = cookie.expires && *cookie.expires <= now;
    if (same != m_cookies.end()) {
        // An expired copy is how a server deletes its cookie.
        if (expired)
            m_cookies.erase(same);
        else
            *same = std::move(cookie);
        return;
    }
    if (expired)
        return;
    // When the store is full, expired cookies are purged first, and then the front entry is
    // evicted. A replaced cookie keeps its place, so the front is the cookie added earliest.
    if (m_cookies.size() >= kMaxCookies) {
        m_cookies.erase(std::remove_if(m_cookies.begin(), m_cookies.end(),
                                       [&](const Cookie& c) { return c.expires && *c.expires <= now; }),
                        m_cookies.end());
        if (m_cookies.size() >= kMaxCookies)
            m_cookies.erase(m_cookies.begin());
    }
    m_cookies.push_back(std::move(cookie));
}

std::string CookieStore::cookieHeader(std::string_view host, std::string_view path, Clock::time_point now,
                                      bool overTls) const {
    const std::string lowerHost = base::lowerAscii(host);
    std::string header;
    for (const Cookie& c : m_cookies) {
        // Expired cookies are skipped here but stay stored until store purges or replaces them.
        if (c.value.empty() || (c.secure && !overTls) || (c.expires && *c.expires <= now))
            continue;
        if (lowerHost.find(c.domain) == std::string::npos || path.substr(0, c.path.size()) != c.path)
            continue;
        // Cookies appear in the order they are stored in the vector.
        if (!header.empty())
            header += "; ";
        header += c.name;
        header += '=';
        header += c.value;
    }
    return header;
}

} // namespace vendrel::market
