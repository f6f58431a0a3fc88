#include "market/HostRoles.h"

namespace vendrel::market {

std::string HostRoles::stockReferer() const {
    return url(stock, "/auction/goods/goods_in_stock.htm?banner=0&page=1");
}

std::string HostRoles::url(std::string_view host, std::string_view pathAndQuery) {
    std::string out = "http://";
    out.append(host).append(pathAndQuery);
    return out;
}

} // namespace vendrel::market
