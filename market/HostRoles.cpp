#include "market/HostRoles.h"

#include "base/AsciiCase.h"

namespace vendrel::market {

namespace {

constexpr std::string_view kTlsScheme = "https://";

} // namespace

std::string HostRoles::stockReferer() const {
    return url(stock, "/auction/goods/goods_in_stock.htm?banner=0&page=1");
}

bool HostRoles::isTls(std::string_view role) {
    return base::startsWithIgnoreAsciiCase(role, kTlsScheme);
}

std::string_view HostRoles::scheme(std::string_view role) {
    return isTls(role) ? kTlsScheme : std::string_view("http://");
}

std::string_view HostRoles::authority(std::string_view role) {
    return isTls(role) ? role.substr(kTlsScheme.size()) : role;
}

std::string HostRoles::url(std::string_view role, std::string_view pathAndQuery) {
    std::string out(scheme(role));
    out.append(authority(role)).append(pathAndQuery);
    return out;
}

} // namespace vendrel::market
