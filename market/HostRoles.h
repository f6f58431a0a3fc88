#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// The marketplace host of each role (LOGIN_HOST ... RATE_HOST). A value may carry a port
// ("127.0.0.1:18080"), which is how the simulator is reached, and is reached over plain HTTP; one
// written "https://host[:port]" is reached over TLS (port 443 unless given). Each role stands on its
// own. Filled from the settings by the caller; market itself does not read configuration.
struct HostRoles {
    std::string login;
    std::string member;
    std::string home;
    std::string sell;
    std::string stock;
    std::string my;
    std::string trade;
    std::string rate;

    // The fixed Referer of the warehouse and showcase posts.
    std::string stockReferer() const;
    // The role's scheme, "https://" or "http://", and + host + pathAndQuery; pathAndQuery starts
    // with "/".
    static std::string url(std::string_view role, std::string_view pathAndQuery);
    // Whether the role's value names https.
    static bool isTls(std::string_view role);
    // "https://" for an https role, "http://" otherwise.
    static std::string_view scheme(std::string_view role);
    // The value without its scheme: "host" or "host:port".
    static std::string_view authority(std::string_view role);
};

} // namespace vendrel::market
