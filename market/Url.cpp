/*
 * Parses absolute http and https addresses into host, port and request target, and resolves
 * redirect locations against a parsed address. parse checks the scheme, the port digits and the
 * host bytes, and throws HttpError otherwise. resolve either reparses a location that has its own
 * scheme or edits the target of a copy of this address. hostHeader, path and toString derive their
 * text from the stored fields.
 */
#include "market/Url.h"

#include "base/AsciiCase.h"
#include "market/HttpError.h"

namespace vendrel::market {

namespace {

bool isBadHostByte(unsigned char c) {
    return c <= 0x20 || c == 0x7F || c == '@' || c == '/' || c == '\\' || c == '?' || c == '#';
}

} // namespace

Url Url::parse(std::string_view text) {
    constexpr std::string_view plain = "http://";
    constexpr std::string_view secure = "https://";
    Url url;
    std::string_view rest;
    if (base::startsWithIgnoreAsciiCase(text, plain)) {
        rest = text.substr(plain.size());
    } else if (base::startsWithIgnoreAsciiCase(text, secure)) {
        rest = text.substr(secure.size());
        url.tls = true;
        url.port = 443;
    } else {
        throw HttpError("unsupported address (only http:// and https:// are used): " +
                        std::string(text.substr(0, 200)));
    }
    // A fragment never goes on the wire.
    rest = rest.substr(0, rest.find('#'));
    const std::size_t slash = rest.find_first_of("/?");
    std::string_view authority = rest.substr(0, slash);
    std::string_view target = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);

    // The last colon splits off the port; without a colon, the host is the whole authority.
    const std::size_t colon = authority.rfind(':');
    std::string_view host = authority.substr(0, colon);
    if (colon != std::string_view::npos) {
        std::string_view port = authority.substr(colon + 1);
        unsigned long value = 0;
        // The five-digit cap keeps the value from overflowing; "99999" passes it and is refused by
        // the range check.
        if (port.empty() || port.size() > 5)
            throw HttpError("bad port in address: " + std::string(authority));
        for (char c : port) {
            if (c < '0' || c > '9')
                throw HttpError("bad port in address: " + std::string(authority));
            value = value * 10 + static_cast<unsigned long>(c - '0');
        }
        if (value == 0 || value > 65535)
            throw HttpError("bad port in address: " + std::string(authority));
        url.port = static_cast<std::uint16_t>(value);
    }
    if (host.empty())
        throw HttpError("address without a host: " + std::string(text.substr(0, 200)));
    for (char c : host) {
        if (isBadHostByte(static_cast<unsigned char>(c)))
            throw HttpError("bad host in address: " + std::string(authority));
    }
    url.host = std::string(host);
    if (target.empty())
        url.target = "/";
    else if (target.front() == '?')
        url.target = "/" + std::string(target);
    else
        url.target = std::string(target);
    return url;
}

Url Url::resolve(std::string_view location) const {
    // Servers answer with absolute locations, but a bare path is common enough to honour.
    while (!location.empty() && (location.front() == ' ' || location.front() == '\t'))
        location.remove_prefix(1);
    const std::size_t colon = location.find(':');
    // A colon before any '/', '?' or '#' marks a scheme, and with none of those present any colon
    // counts; in "/a:b" the colon follows the slash, so the location is a path.
    if (colon != std::string_view::npos && colon < location.find_first_of("/?#"))
        return parse(location); // has a scheme of its own
    if (location.substr(0, 2) == "//")
        return parse(std::string(tls ? "https:" : "http:") + std::string(location));
    Url next = *this;
    if (location.empty())
        return next;
    if (location.front() == '/') {
        next.target = std::string(location);
    } else if (location.front() == '?') {
        next.target = path() + std::string(location);
    } else {
        const std::string base = path();
        // Keeps the folder of the current path: from "/goods/list.htm", the location "edit.htm"
        // gives "/goods/edit.htm".
        next.target = base.substr(0, base.rfind('/') + 1) + std::string(location);
    }
    next.target = next.target.substr(0, next.target.find('#'));
    return next;
}

std::string Url::hostHeader() const {
    // Port 443 on an http address is not that scheme's own port, so the header reads "host:443".
    return port == (tls ? 443 : 80) ? host : host + ":" + std::to_string(port);
}

std::string Url::path() const {
    return target.substr(0, target.find('?'));
}

std::string Url::toString() const {
    return scheme() + hostHeader() + target;
}

} // namespace vendrel::market
