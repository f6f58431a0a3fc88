#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vendrel::e2e {

// How the FaultyServer answers each request.
enum class Fault {
    ResetInHeader,       // part of the status line and headers, then a TCP reset
    ResetInBody,         // the header and part of the declared body, then a TCP reset
    Stall,               // nothing at all, until the client gives up
    Drip,                // a whole answer, one byte at a time, each byte well within the read time-out
    ContinueThenOk,      // "100 Continue", then the upstream's own answer
    ServerError,         // "500 Internal Server Error"
    MalformedChunk,      // a chunked body whose chunk size is no number
    OversizedWithLength, // a declared length past 64 MiB, and the body streamed behind it
    OversizedUntilClose, // no length: more than 64 MiB, then the end of the connection
    HugeLength,          // a declared length of 64 GiB
    InvalidGbk,          // the upstream's answer with the text "BADGBK" made bytes no GBK text holds
    NoMarkers,           // 200 with a page that holds none of the marketplace's markers
    ResetAfterPost,      // a post reaches the upstream, then a TCP reset in place of its answer;
                         // every other request gets the upstream's answer
    HugeMaxPage,         // the upstream's answer, with every "max_page = N" made a billion
    LoginPage,           // 200 with the marketplace's login page, as an ended session gets
    EmptyOk,             // 200 with an empty body
    RedirectToLogin,     // "302 Moved Temporarily" to the upstream's login page
    ShortLength,         // the upstream's answer with a Content-Length of half its body
    Http10Cut,           // the upstream's answer as HTTP/1.0 without a length, closed at half its body
    EarlyLastChunk,      // the upstream's answer chunked, its last chunk sent at half its body
    LostAfterPost,       // the upstream takes the request, then the connection ends with no answer
    ServiceUnavailable,  // "503 Service Unavailable", as a marketplace under load answers
    RedirectToSelf,      // "302 Moved Temporarily" to the very address asked for
    BadGzip,             // the upstream's answer marked gzip-coded, its body no gzip stream
};

// Which requests meet the fault; the others get the upstream's answer as it is. Empty fields
// match every request.
struct FaultPlace {
    std::string requestLine; // the start of the request line ("POST /remarkBuyer.jhtml")
    std::string body;        // a text the request's body holds ("event_submit_do_recommend=")
    // 0: every matching request meets the fault; n: only the n-th one.
    int occurrence = 0;
    // Once a request whose body holds this text has come, no request meets the fault any more
    // (the next account's login: a fault that stays with the account before it).
    std::string disarmedBy = {};
};

// A loopback HTTP server that misbehaves in one way on every request, for the tests of how a
// pass lives through a marketplace gone wrong. The faults that pass an answer on read it from an
// upstream server (the simulator), one request per connection.
class FaultyServer {
public:
    FaultyServer(Fault fault, std::string upstreamHost, int dripMs = 0, FaultPlace place = {});
    ~FaultyServer();
    FaultyServer(const FaultyServer&) = delete;
    FaultyServer& operator=(const FaultyServer&) = delete;

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }
    int requests() const { return m_requests.load(); }

private:
    void acceptLoop();
    void serve(int fd);
    void answer(int fd, const std::string& request);
    std::string fromUpstream(const std::string& request) const;
    bool meetsFault(const std::string& request, std::size_t bodyStart);

    Fault m_fault;
    FaultPlace m_place;
    std::string m_upstreamHost;
    int m_dripMs;
    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_requests{0};
    int m_matched = 0;
    bool m_disarmed = false;
    std::mutex m_mutex;
    std::vector<int> m_clientFds;
    std::vector<std::thread> m_clientThreads;
    std::thread m_acceptThread;
};

} // namespace vendrel::e2e
