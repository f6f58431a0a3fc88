#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vendrel::market {

// An absolute "http://host[:port]/path?query" or "https://host[:port]/path?query" address. Any
// other scheme is refused rather than silently sent in clear to the wrong port.
struct Url {
    bool tls = false; // https: the request travels inside TLS
    std::string host; // without the port
    std::uint16_t port = 80;
    std::string target; // path and query exactly as written, "/" when the address has no path

    // Throws HttpError for anything but an absolute http or https address with a host.
    static Url parse(std::string_view text);

    // The address a Location value points to, read against this one (absolute, "//host/...",
    // "/path" or a path relative to this one's folder); "//host/..." keeps this one's scheme.
    Url resolve(std::string_view location) const;

    // The Host header value: the port is added only when it is not the scheme's own (80, 443).
    std::string hostHeader() const;
    // "http://" or "https://".
    const char* scheme() const { return tls ? "https://" : "http://"; }
    // The target without its query, which is what cookie paths are compared with.
    std::string path() const;
    std::string toString() const;
};

} // namespace vendrel::market
