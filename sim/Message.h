#pragma once

#include <string>
#include <utility>
#include <vector>

namespace vendrel::sim {

// A request as the simulator's pages see it; the server fills it from the wire.
struct Request {
    std::string method; // "GET", "POST", ...
    std::string target; // path and query as sent
    std::string host;   // the Host header, or the listening address when the client sent none
    std::string cookie; // the Cookie header, empty when absent
    std::string body;
    std::vector<std::pair<std::string, std::string>> headers; // every header line, in the order sent
};

struct Response {
    int status = 200;
    std::string reason; // empty: the usual phrase of the status
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
};

// A GBK page with the marketplace's headers.
inline Response htmlResponse(std::string body, int status = 200) {
    Response r;
    r.status = status;
    r.headers = {
        {"Content-Type", "text/html;charset=GBK"}, {"Cache-Control", "no-cache"}, {"Pragma", "no-cache"}};
    r.body = std::move(body);
    return r;
}

// The marketplace names every redirect "Moved Temporarily"; a front end in between may not.
inline Response redirectResponse(const std::string& location,
                                 const std::string& reason = "Moved Temporarily") {
    Response r;
    r.status = 302;
    r.reason = reason;
    r.headers = {{"Content-Type", "text/html;charset=GBK"}, {"Location", location}};
    r.body = "<html>\r\n<head><title>302 " + reason +
             "</title></head>\r\n<body bgcolor=\"white\">\r\n"
             "<h1>302 " +
             reason + "</h1>\r\n</body>\r\n</html>\r\n";
    return r;
}

} // namespace vendrel::sim
