#pragma once

#include <string>
#include <string_view>

namespace vendrel::market {

// The marketplace host of each role (LOGIN_HOST ... RATE_HOST). A value may carry a port
// ("127.0.0.1:18080"), which is how the simulator is reached. Filled from the settings by the
// caller; market itself does not read configuration.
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
    // "http://" + host + pathAndQuery; pathAndQuery starts with "/".
    static std::string url(std::string_view host, std::string_view pathAndQuery);
};

} // namespace vendrel::market
