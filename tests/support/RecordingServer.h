#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace vendrel::market::test {

// What the RecordingServer does with a request that carries "Expect: 100-continue" and whose body
// has not come yet.
enum class OnExpect {
    Continue,     // "HTTP/1.1 100 Continue", then the body is read, as common servers do
    Ignore,       // nothing: it waits for the body, as a server that does not know the line
    AnswerAtOnce, // the reply at once, without the body, and the connection closed after it
};

// One scripted answer of the RecordingServer.
struct ScriptedReply {
    std::string bytes;       // sent exactly as written
    std::size_t filler = 0;  // that many 'x' bytes sent after `bytes`, for answers too big to hold
    bool closeAfter = false; // close the connection once sent (answers read until close)
    bool hang = false;       // after sending, stay silent until the client gives up
    int dripMs = 0;          // send one byte at a time with this pause in between
    bool resetAfter = false; // close the connection with a reset (RST) rather than in order
    OnExpect onExpect = OnExpect::Continue;
};

struct RecordedRequest {
    std::string bytes;         // head and body exactly as they arrived
    int connection = 0;        // 1 for the first connection accepted, 2 for the next, ...
    bool bodyHeldBack = false; // the head came alone and the body only later

    std::string head() const; // up to and including the blank line
    std::string body() const;
    std::string requestLine() const;
    // The value of the first header line with that name (case ignored), empty when absent.
    std::string header(std::string_view name) const;
};

// A loopback HTTP server for the session tests: it records every request byte for byte and
// answers each with the next scripted reply, in order, on whichever connection it arrives.
// Requests beyond the script get "HTTP/1.1 599 Unscripted".
class RecordingServer {
public:
    RecordingServer();
    ~RecordingServer();
    RecordingServer(const RecordingServer&) = delete;
    RecordingServer& operator=(const RecordingServer&) = delete;

    std::uint16_t port() const { return m_port; }
    std::string host() const;                       // "127.0.0.1:port"
    std::string url(std::string_view target) const; // "http://127.0.0.1:port" + target

    void reply(ScriptedReply reply);
    void reply(std::string bytes) { reply(ScriptedReply{std::move(bytes)}); }

    std::vector<RecordedRequest> requests() const;
    RecordedRequest lastRequest() const;
    int connections() const { return m_connections.load(); }

    // "HTTP/1.1 200 OK" with Content-Length and the given extra header lines (each ending CR LF).
    static std::string ok(std::string_view body, std::string_view extraHeaders = {});

private:
    void acceptLoop();
    void serve(int fd, int connection);
    ScriptedReply nextReply();
    OnExpect nextOnExpect() const;
    bool sendAll(int fd, std::string_view bytes, int dripMs);

    int m_listenFd = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_connections{0};
    mutable std::mutex m_mutex;
    std::deque<ScriptedReply> m_script;
    std::vector<RecordedRequest> m_requests;
    std::vector<int> m_clientFds;
    std::vector<std::thread> m_clientThreads;
    std::thread m_acceptThread;
};

} // namespace vendrel::market::test
