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

} // namespace vendrel::sim
