/*
 * Runs a scripted HTTP/1.1 server on loopback for tests. The constructor starts an accept thread,
 * which starts one serve thread per connection. Each serve loop reads whole requests (head plus
 * Content-Length body) and records them with their connection number. It answers each one with the
 * next ScriptedReply queued by reply(), or a 599 when the queue is empty. The script, the request
 * log and the client descriptor list are all guarded by m_mutex.
 */
#include "RecordingServer.h"

#include "LoopbackListener.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace vendrel::market::test {

namespace {

// Lowercases ASCII letters only; other bytes pass through unchanged.
std::string lower(std::string_view s) {
    std::string out(s);
    std::transform(out.begin(), out.end(), out.begin(),
                   [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
    return out;
}

// Skips the first line, since it is the request line, then compares each later line
// case-insensitively against "name:". Returns the value with leading spaces stripped and trailing
// text kept, or an empty string when the header is absent. The loop stops once pos + 2 reaches the
// end, so callers pass the head cut just after the last header's CRLF. For example,
// "Content-Length:  12" yields "12".
std::string headerValue(std::string_view head, std::string_view name) {
    const std::string wanted = lower(name) + ":";
    std::size_t pos = head.find("\r\n");
    while (pos != std::string_view::npos && pos + 2 < head.size()) {
        const std::size_t start = pos + 2;
        const std::size_t end = head.find("\r\n", start);
        const std::string_view line = head.substr(start, end - start);
        if (lower(line.substr(0, wanted.size())) == wanted) {
            std::string_view value = line.substr(wanted.size());
            while (!value.empty() && value.front() == ' ')
                value.remove_prefix(1);
            return std::string(value);
        }
        pos = end;
    }
    return {};
}

} // namespace

// Includes the blank line; with no terminator the whole recording counts as head and body() is
// empty.
std::string RecordedRequest::head() const {
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string::npos ? bytes : bytes.substr(0, end + 4);
}

std::string RecordedRequest::body() const {
    const std::size_t end = bytes.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : bytes.substr(end + 4);
}

std::string RecordedRequest::requestLine() const {
    return bytes.substr(0, bytes.find("\r\n"));
}

std::string RecordedRequest::header(std::string_view name) const {
    return headerValue(head(), name);
}

RecordingServer::RecordingServer() {
    m_listenFd = vendrel::test::listenOnLoopback(m_port);
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// Shutting down the listening socket makes accept fail, so acceptLoop returns before the join.
// Client sockets are then shut down so blocked recv calls return. The threads are swapped out so
// they are joined without holding m_mutex, which serve's closeFd needs.
RecordingServer::~RecordingServer() {
    m_stopping = true;
    ::shutdown(m_listenFd, SHUT_RDWR);
    m_acceptThread.join();
    ::close(m_listenFd);
    std::vector<std::thread> threads;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
        threads.swap(m_clientThreads);
    }
    for (std::thread& t : threads)
        t.join();
}

std::string RecordingServer::host() const {
    return "127.0.0.1:" + std::to_string(m_port);
}

std::string RecordingServer::url(std::string_view target) const {
    return "http://" + host() + std::string(target);
}

void RecordingServer::reply(ScriptedReply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_script.push_back(std::move(reply));
}

std::vector<RecordedRequest> RecordingServer::requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

RecordedRequest RecordingServer::lastRequest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

// Each header in extraHeaders must end with its own CRLF; only the blank line's CRLF is added
// after them.
std::string RecordingServer::ok(std::string_view body, std::string_view extraHeaders) {
    return "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
           std::string(extraHeaders) + "\r\n" + std::string(body);
}

void RecordingServer::acceptLoop() {
    while (!m_stopping) {
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            return;
        // m_stopping is checked again under the lock so a connection accepted during shutdown is
        // closed instead of served.
        const int connection = ++m_connections;
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_stopping) {
            ::close(fd);
            return;
        }
        m_clientFds.push_back(fd);
        m_clientThreads.emplace_back([this, fd, connection] { serve(fd, connection); });
    }
}

// Replies are used in FIFO order, one per recorded request.
ScriptedReply RecordingServer::nextReply() {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_script.empty())
        return ScriptedReply{"HTTP/1.1 599 Unscripted\r\nContent-Length: 0\r\n\r\n"};
    ScriptedReply next = std::move(m_script.front());
    m_script.pop_front();
    return next;
}

// Peeks without popping, so the same reply still answers the request once its body is read.
OnExpect RecordingServer::nextOnExpect() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_script.empty() ? OnExpect::Continue : m_script.front().onExpect;
}

// With dripMs above zero, sends one byte per call and sleeps between bytes. MSG_NOSIGNAL turns a
// closed peer into a failed send instead of SIGPIPE.
bool RecordingServer::sendAll(int fd, std::string_view bytes, int dripMs) {
    while (!bytes.empty()) {
        const std::size_t piece = dripMs > 0 ? 1 : bytes.size();
        const ssize_t sent = ::send(fd, bytes.data(), piece, MSG_NOSIGNAL);
        if (sent <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(sent));
        if (dripMs > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(dripMs));
    }
    return true;
}

void RecordingServer::serve(int fd, int connection) {
    std::string pending;
    char chunk[65536];
    auto closeFd = [&] {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_clientFds.erase(std::remove(m_clientFds.begin(), m_clientFds.end(), fd), m_clientFds.end());
        ::close(fd);
    };
    for (;;) {
        // Gather one whole request: the head, then as many body bytes as Content-Length says.
        std::size_t headEnd;
        while ((headEnd = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return closeFd();
            pending.append(chunk, static_cast<std::size_t>(got));
        }
        const std::string length =
            headerValue(std::string_view(pending).substr(0, headEnd + 2), "Content-Length");
        // For example, a head ending at offset 40 with Content-Length 5 gives total 40 + 4 + 5 =
        // 49.
        std::size_t total = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
        const bool expecting =
            lower(headerValue(std::string_view(pending).substr(0, headEnd + 2), "Expect")) == "100-continue";
        bool answerAtOnce = false;
        // True when exactly the head has arrived and body bytes are still owed, i.e. the client
        // held its body back.
        const bool bodyHeldBack = pending.size() < total && pending.size() == headEnd + 4;
        // AnswerAtOnce shrinks total to what has arrived, so the request is recorded without its
        // body and the connection closes after the reply.
        if (expecting && pending.size() < total) {
            switch (nextOnExpect()) {
            case OnExpect::Continue:
                if (!sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n", 0))
                    return closeFd();
                break;
            case OnExpect::Ignore:
                break;
            case OnExpect::AnswerAtOnce:
                answerAtOnce = true;
                total = pending.size();
                break;
            }
        }
        while (pending.size() < total) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return closeFd();
            pending.append(chunk, static_cast<std::size_t>(got));
        }
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_requests.push_back(RecordedRequest{pending.substr(0, total), connection, bodyHeldBack});
        }
        // Bytes past total belong to a pipelined next request and stay for the next pass.
        pending.erase(0, total);

        const ScriptedReply reply = nextReply();
        bool alive = sendAll(fd, reply.bytes, reply.dripMs);
        if (alive && reply.filler > 0) {
            // Filler streams that many 'x' bytes after the scripted reply, in blocks of at most 1
            // MiB.
            const std::string block(1 << 20, 'x');
            for (std::size_t left = reply.filler; alive && left > 0;) {
                const std::size_t n = std::min(left, block.size());
                alive = sendAll(fd, std::string_view(block).substr(0, n), 0);
                left -= n;
            }
        }
        if (alive && reply.hang) {
            // Silent until the client closes or the server shuts down.
            pollfd p{fd, POLLIN, 0};
            // The 50 ms poll lets shutdown be noticed; recv returning zero or less means the
            // client closed, and any data read is discarded.
            while (!m_stopping) {
                if (::poll(&p, 1, 50) > 0 && ::recv(fd, chunk, sizeof chunk, 0) <= 0)
                    break;
            }
            return closeFd();
        }
        if (alive && reply.resetAfter) {
            const linger abort{1, 0}; // closing with a zero linger time sends RST
            ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
            return closeFd();
        }
        // Otherwise the connection stays open and the loop waits for the next request on it.
        if (!alive || reply.closeAfter || answerAtOnce)
            return closeFd();
    }
}

} // namespace vendrel::market::test
