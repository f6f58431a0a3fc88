#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vendrel::market {

// An absolute "http://host[:port]/path?query" address. The marketplace is plain HTTP only, so any
// other scheme is refused rather than silently sent in clear to the wrong port.
struct Url {
    std::string host; // without the port
    std::uint16_t port = 80;
    std::string target; // path and query exactly as written, "/" when the address has no path

    // Throws HttpError for anything but an absolute http address with a host.
    static Url parse(std::string_view text);

    // The address a Location value points to, read against this one (absolute, "//host/...",
    // "/path" or a path relative to this one's folder).
    Url resolve(std::string_view location) const;

    // The Host header value: the port is added only when it is not 80.
    std::string hostHeader() const;
    // The target without its query, which is what cookie paths are compared with.
    std::string path() const;
    std::string toString() const;
};

} // namespace vendrel::market
