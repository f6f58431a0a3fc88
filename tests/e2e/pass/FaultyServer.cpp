/*
 * A loopback HTTP proxy for tests that answers requests with one chosen fault. The constructor
 * starts an accept thread, and each accepted connection gets its own thread running serve().
 * serve() reads one whole request (the head plus a Content-Length body) and asks meetsFault()
 * whether this request is the one to spoil. A matching request is answered by answer(); any other
 * is forwarded whole through fromUpstream() and relayed back unchanged. m_mutex guards the client
 * fd list, the thread list and the match counters, which all connection threads share.
 */
#include "FaultyServer.h"

#include "LoopbackListener.h"

#include "market/Gbk.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <stdexcept>
#include <string_view>

namespace vendrel::e2e {

namespace {

// One MiB. The oversized faults send 64 MiB + 1 or 65 MiB, just past the 64 MiB limit named in the
// test reasons.
constexpr std::size_t kMiB = std::size_t{1024} * 1024;

// Loops because send may take only part of the buffer. MSG_NOSIGNAL makes a peer that already
// closed give an error rather than a SIGPIPE that would end the test process. Returns false on any
// error or zero-length write, possibly after a prefix has gone out.
bool sendAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Waits until the peer closes or the time is up; true when it closed.
bool awaitPeerClose(int fd, int timeoutMs, const std::atomic<bool>& stopping) {
    // Uses a steady clock so that a change of the wall clock cannot stretch or cut the wait.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!stopping && std::chrono::steady_clock::now() < end) {
        pollfd p{fd, POLLIN, 0};
        // Polls in 50 ms slices so that a stopping server is noticed quickly. Data that arrives is
        // read and dropped; recv returning 0 (orderly close) or an error both count as closed.
        if (::poll(&p, 1, 50) > 0) {
            char buf[512];
            if (::recv(fd, buf, sizeof buf, 0) <= 0)
                return true;
        }
    }
    return false;
}

// Streams filler bytes until `total` are sent or the peer stops reading.
void sendFiller(int fd, std::size_t total) {
    // Reuses one 1 MiB block: for a total of 64 MiB + 1 it sends 64 whole blocks and then a single
    // byte.
    const std::string block(kMiB, 'x');
    while (total > 0) {
        const std::size_t n = std::min(total, block.size());
        // A failed send, for example when the client dropped the connection at its size limit,
        // just ends the stream.
        if (!sendAll(fd, std::string_view(block).substr(0, n)))
            return;
        total -= n;
    }
}

// Returns the head through the blank line, inclusive. Callers use it only on text where the blank
// line is known to be present.
std::string headerBlock(const std::string& bytes) {
    return bytes.substr(0, bytes.find("\r\n\r\n") + 4);
}

// The head without the named header lines (case ignored), ending in one CR LF before the blank line.
std::string withoutHeaders(const std::string& head, std::initializer_list<std::string_view> names) {
    // Blank lines are skipped, so the result has no closing blank line; callers append their own
    // header lines and the final CR LF.
    std::string out;
    std::size_t start = 0;
    while (start < head.size()) {
        const std::size_t end = head.find("\r\n", start);
        const std::string line = head.substr(start, end - start);
        // A last line with no CR LF ends the walk.
        start = end == std::string::npos ? head.size() : end + 2;
        if (line.empty())
            continue;
        // A line is dropped only if the name is followed directly by a colon. "content-length: 12"
        // is dropped for "Content-Length", but "Content-Length-X: 1" is kept because a '-' sits
        // where the colon would be. The status line is always kept.
        const bool dropped = std::any_of(names.begin(), names.end(), [&line](std::string_view name) {
            if (line.size() <= name.size() || line[name.size()] != ':')
                return false;
            return std::equal(name.begin(), name.end(), line.begin(), [](char a, char b) {
                return std::tolower(static_cast<unsigned char>(a)) ==
                       std::tolower(static_cast<unsigned char>(b));
            });
        });
        if (!dropped)
            out += line + "\r\n";
    }
    return out;
}

std::string lowercase(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
    return s;
}

std::string contentLength(const std::string& head) {
    // Searches a lowercased copy but cuts the value from the original; offsets agree because
    // tolower keeps the length. Because of the leading CR LF, the status line can never match.
    const std::string lowered = lowercase(head);
    const std::size_t at = lowered.find("\r\ncontent-length:");
    if (at == std::string::npos)
        return {};
    // 17 is the length of "\r\ncontent-length:". The value may keep a leading space, which stoul
    // skips.
    const std::size_t start = at + 17;
    return head.substr(start, head.find("\r\n", start) - start);
}

bool expectsContinue(const std::string& head) {
    // Matches only the exact "expect: 100-continue" with one space, as a whole line.
    return lowercase(head).find("\r\nexpect: 100-continue\r\n") != std::string::npos;
}

// An upstream answer in its parts: interim answers ("100 Continue" to a post that expects it) go
// on as they came; the head is the final answer's status line and header lines.
struct UpstreamAnswer {
    // interim holds every 1xx block in order, head the final status and header lines with the
    // blank line, and body the rest as received.
    std::string interim, head, body;
};

// Peels off each complete leading 1xx block. For "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200
// OK\r\n...\r\n\r\n<html>", interim is the 100 block, head is the 200 head and body is "<html>".
UpstreamAnswer split(std::string upstream) {
    UpstreamAnswer answer;
    while (upstream.rfind("HTTP/1.1 1", 0) == 0 && upstream.find("\r\n\r\n") != std::string::npos) {
        const std::string block = headerBlock(upstream);
        answer.interim += block;
        upstream.erase(0, block.size());
    }
    answer.head = headerBlock(upstream);
    answer.body = upstream.substr(answer.head.size());
    return answer;
}

// The head without its length, framing and connection lines.
std::string unframed(const std::string& head) {
    // Removes the framing headers so the caller can add framing of its own.
    return withoutHeaders(head, {"Content-Length", "Connection", "Transfer-Encoding"});
}

std::string hexLength(std::size_t n) {
    // Writes the chunk-size line in lowercase hex, for example 300 gives "12c". The do-while makes
    // 0 give "0".
    static const char digits[] = "0123456789abcdef";
    std::string out;
    do {
        out.insert(out.begin(), digits[n % 16]);
        n /= 16;
    } while (n > 0);
    return out;
}

// Content-Length counts bytes, so the page should already be GBK-encoded, as NoMarkers passes it.
std::string htmlAnswer(const std::string& page) {
    return "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
           std::to_string(page.size()) + "\r\nConnection: close\r\n\r\n" + page;
}

} // namespace

FaultyServer::FaultyServer(Fault fault, std::string upstreamHost, int dripMs, FaultPlace place)
    : m_fault(fault), m_place(std::move(place)), m_upstreamHost(std::move(upstreamHost)), m_dripMs(dripMs) {
    m_listenFd = vendrel::test::listenOnLoopback(m_port);
    // The thread starts last because acceptLoop reads the listening fd and the stop flag set
    // before it.
    m_acceptThread = std::thread([this] { acceptLoop(); });
}

// Shutdown order matters: the stop flag first, then joining the accept thread so no new client
// thread appears, then waking and joining the client threads.
FaultyServer::~FaultyServer() {
    m_stopping = true;
    m_acceptThread.join();
    ::close(m_listenFd);
    {
        std::lock_guard lock(m_mutex);
        // Uses shutdown instead of close because the serving thread still owns the fd and closes
        // it. shutdown wakes its poll and recv so it can finish.
        for (int fd : m_clientFds)
            ::shutdown(fd, SHUT_RDWR);
    }
    for (auto& t : m_clientThreads)
        t.join();
}

void FaultyServer::acceptLoop() {
    while (!m_stopping) {
        pollfd p{m_listenFd, POLLIN, 0};
        // The 50 ms poll lets the loop see m_stopping without waiting for a new connection.
        if (::poll(&p, 1, 50) <= 0)
            continue;
        const int fd = ::accept(m_listenFd, nullptr, nullptr);
        if (fd < 0)
            continue;
        // The fd and its thread are registered under the same lock, so the destructor sees both or
        // neither.
        std::lock_guard lock(m_mutex);
        m_clientFds.push_back(fd);
        m_clientThreads.emplace_back([this, fd] { serve(fd); });
    }
}

void FaultyServer::serve(int fd) {
    std::string request;
    std::size_t headEnd = std::string::npos;
    // wanted is the whole request length. For a head ending at 120 (headEnd 120) with
    // Content-Length 30, it is 120 + 4 + 30 = 154; without a length the body is taken as empty.
    std::size_t wanted = 0;
    while (!m_stopping) {
        // The head is parsed once; after that, headEnd stays fixed.
        if (headEnd == std::string::npos && (headEnd = request.find("\r\n\r\n")) != std::string::npos) {
            const std::string head = headerBlock(request);
            const std::string length = contentLength(head);
            wanted = headEnd + 4 + (length.empty() ? 0 : std::stoul(length));
            // As common servers do, a client that waits for leave to send its body gets it.
            if (request.size() < wanted && expectsContinue(head))
                sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n");
        }
        // Checked before polling, so a request that is already complete is handled at once.
        if (headEnd != std::string::npos && request.size() >= wanted)
            break;
        pollfd p{fd, POLLIN, 0};
        if (::poll(&p, 1, 50) <= 0)
            continue;
        char buf[4096];
        const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // If the peer closes or recv fails, reading stops; a request whose head never arrived gets
        // no answer.
        if (n <= 0)
            break;
        request.append(buf, static_cast<std::size_t>(n));
    }
    bool reset = false;
    if (!m_stopping && headEnd != std::string::npos) {
        // Bytes past wanted, such as a second pipelined request, are dropped.
        const std::string whole = request.substr(0, wanted);
        if (meetsFault(whole, headEnd + 4)) {
            ++m_requests;
            answer(fd, whole);
            // These faults end their connection with a reset instead of an orderly close.
            reset = m_fault == Fault::ResetInHeader || m_fault == Fault::ResetInBody ||
                    m_fault == Fault::LostAfterPost ||
                    (m_fault == Fault::ResetAfterPost && request.rfind("POST ", 0) == 0);
        } else {
            sendAll(fd, fromUpstream(whole));
        }
    }
    // Held while closing and erasing so the destructor never shuts down an fd number that is
    // already closed and may have been reused.
    std::lock_guard lock(m_mutex);
    if (reset) {
        // Closing with a zero linger time sends a reset instead of the orderly end.
        const linger abortive{1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    }
    ::close(fd);
    m_clientFds.erase(std::find(m_clientFds.begin(), m_clientFds.end(), fd));
}

bool FaultyServer::meetsFault(const std::string& request, std::size_t bodyStart) {
    std::lock_guard lock(m_mutex);
    // Disarming is sticky: once any request body holds the text, no later request meets the fault.
    if (!m_place.disarmedBy.empty() && request.find(m_place.disarmedBy, bodyStart) != std::string::npos)
        m_disarmed = true;
    // An empty place matches every request, since an empty request line is a prefix of anything
    // and an empty body is found at bodyStart.
    if (m_disarmed || request.rfind(m_place.requestLine, 0) != 0 ||
        request.find(m_place.body, bodyStart) == std::string::npos)
        return false;
    ++m_matched;
    // Occurrence 0 spoils every match; otherwise only the Nth match is spoiled, so occurrence 2
    // faults only the second matching request.
    return m_place.occurrence == 0 || m_matched == m_place.occurrence;
}

void FaultyServer::answer(int fd, const std::string& request) {
    const std::string closing = "Connection: close\r\n";
    switch (m_fault) {
    case Fault::ResetInHeader:
    case Fault::ResetInBody:
        // ResetInHeader stops inside a header line. ResetInBody promises 1000 body bytes and sends
        // 100. serve() then closes the connection with a reset.
        sendAll(fd, m_fault == Fault::ResetInHeader ? std::string("HTTP/1.1 200 OK\r\nContent-Type: text/ht")
                                                    : "HTTP/1.1 200 OK\r\nContent-Length: 1000\r\n" +
                                                          closing + "\r\n" + std::string(100, 'x'));
        // Long enough for the client to have read what was sent: the reset then meets it reading.
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        return;
    case Fault::Stall:
        // Sends nothing and holds the connection for up to 60 s, until the client gives up.
        awaitPeerClose(fd, 60000, m_stopping);
        return;
    // The upstream acts on every request, but answers to posts are cut off and then reset.
    case Fault::ResetAfterPost: {
        const std::string upstream = fromUpstream(request);
        if (request.rfind("POST ", 0) == 0) {
            sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Type: text/ht");
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        } else {
            sendAll(fd, upstream);
        }
        return;
    }
    case Fault::Drip: {
        // Sends the answer one byte every m_dripMs. At 300 ms a byte, each gap stays inside a 1000
        // ms read time-out, yet only about five bytes arrive in a 1500 ms deadline.
        const std::string whole =
            "HTTP/1.1 200 OK\r\nContent-Length: 400\r\n" + closing + "\r\n" + std::string(400, 'x');
        for (char c : whole) {
            if (m_stopping || !sendAll(fd, std::string_view(&c, 1)))
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(m_dripMs));
        }
        return;
    }
    case Fault::ContinueThenOk:
        sendAll(fd, "HTTP/1.1 100 Continue\r\n\r\n" + fromUpstream(request));
        return;
    case Fault::ServerError:
        sendAll(fd, "HTTP/1.1 500 Internal Server Error\r\nContent-Length: 5\r\n" + closing + "\r\noops!");
        return;
    case Fault::MalformedChunk:
        // "zz" is not a hex chunk size.
        sendAll(fd, "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n" + closing +
                        "\r\nzz\r\nhello\r\n0\r\n\r\n");
        return;
    case Fault::OversizedWithLength:
        // The declared length is one byte over 64 MiB, and the body really follows.
        if (sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(64 * kMiB + 1) + "\r\n" +
                            closing + "\r\n"))
            sendFiller(fd, 64 * kMiB + 1);
        return;
    case Fault::OversizedUntilClose:
        // With no length, the body runs until close, 65 MiB of it.
        if (sendAll(fd, "HTTP/1.1 200 OK\r\n" + closing + "\r\n"))
            sendFiller(fd, 65 * kMiB);
        return;
    case Fault::HugeLength:
        // Declares a length far past 64 MiB, sends six bytes, then waits up to 10 s for the client
        // to close.
        if (sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 68719476736\r\n" + closing + "\r\n<html>"))
            awaitPeerClose(fd, 10000, m_stopping);
        return;
    case Fault::InvalidGbk: {
        auto [interim, head, body] = split(fromUpstream(request));
        // A lead byte before a byte no trail may be, a byte no GBK character starts with, and a
        // lone lead byte.
        const std::string invalid = "\x81\x7F\xFF\x80";
        // The search resumes at the inserted bytes; they cannot spell "BADGBK", so the loop ends.
        for (std::size_t at = body.find("BADGBK"); at != std::string::npos; at = body.find("BADGBK", at))
            body.replace(at, 6, invalid);
        // The length is recomputed because each replacement is 4 bytes in place of 6.
        sendAll(fd, interim + withoutHeaders(head, {"Content-Length", "Connection"}) +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n" + closing + "\r\n" + body);
        return;
    }
    case Fault::HugeMaxPage: {
        auto [interim, head, body] = split(fromUpstream(request));
        const std::string marker = "var max_page     = ";
        // Replaces the value after each exact marker, up to its ';'. A marker with no ';' after it
        // is left alone.
        for (std::size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at + 1)) {
            const std::size_t end = body.find(';', at);
            if (end != std::string::npos)
                body.replace(at + marker.size(), end - at - marker.size(), "1000000000");
        }
        sendAll(fd, interim + withoutHeaders(head, {"Content-Length", "Connection"}) +
                        "Content-Length: " + std::to_string(body.size()) + "\r\n" + closing + "\r\n" + body);
        return;
    }
    case Fault::NoMarkers:
        sendAll(fd,
                htmlAnswer(market::utf8ToGbk("<html><head><title>系统维护</title></"
                                             "head><body><p>系统维护中，请稍后再来。</p></body></html>")));
        return;
    case Fault::LoginPage:
        // The upstream's own login page, as the marketplace shows it to a session that has ended.
        sendAll(fd, fromUpstream("GET /member/login.jhtml HTTP/1.1\r\nHost: " + m_upstreamHost + "\r\n\r\n"));
        return;
    case Fault::EmptyOk:
        sendAll(fd, "HTTP/1.1 200 OK\r\nContent-Length: 0\r\n" + closing + "\r\n");
        return;
    case Fault::RedirectToLogin:
        sendAll(fd, "HTTP/1.1 302 Moved Temporarily\r\nLocation: http://" + m_upstreamHost +
                        "/member/login.jhtml?redirect_url=x\r\nContent-Length: 0\r\n" + closing + "\r\n");
        return;
    case Fault::ShortLength:
    case Fault::Http10Cut:
    case Fault::EarlyLastChunk: {
        // ShortLength declares half the length but sends the whole body. Http10Cut sends half the
        // body as HTTP/1.0 and ends by closing. EarlyLastChunk sends half as one chunk and then
        // the last chunk. For a 1000-byte body, half is 500 and the chunk line is "1f4".
        const auto [interim, head, body] = split(fromUpstream(request));
        const std::string half = body.substr(0, body.size() / 2);
        if (m_fault == Fault::ShortLength) {
            sendAll(fd, interim + unframed(head) + "Content-Length: " + std::to_string(half.size()) + "\r\n" +
                            closing + "\r\n" + body);
        } else if (m_fault == Fault::Http10Cut) {
            std::string head10 = unframed(head);
            // The first 8 characters of the status line are "HTTP/1.1". Without a length, the
            // HTTP/1.0 answer ends at close.
            head10.replace(0, 8, "HTTP/1.0");
            // The lone CR LF ends the head, since unframed() leaves no blank line.
            sendAll(fd, interim + head10 + "\r\n" + half);
        } else {
            sendAll(fd, interim + unframed(head) + "Transfer-Encoding: chunked\r\n" + closing + "\r\n" +
                            hexLength(half.size()) + "\r\n" + half + "\r\n0\r\n\r\n");
        }
        return;
    }
    case Fault::LostAfterPost:
        // The upstream acts on the request; its answer never comes.
        fromUpstream(request);
        return;
    case Fault::ServiceUnavailable:
        sendAll(fd, "HTTP/1.1 503 Service Unavailable\r\nContent-Length: 4\r\n" + closing + "\r\nbusy");
        return;
    case Fault::RedirectToSelf: {
        // The target is the text between the first two spaces of the request line. The Location
        // sends the client back to this proxy.
        const std::size_t targetStart = request.find(' ') + 1;
        const std::string target = request.substr(targetStart, request.find(' ', targetStart) - targetStart);
        sendAll(fd, "HTTP/1.1 302 Moved Temporarily\r\nLocation: http://" + host() + target +
                        "\r\nContent-Length: 0\r\n" + closing + "\r\n");
        return;
    }
    case Fault::BadGzip: {
        // The upstream acts; the answer's gzip header is right, the deflate data after it is not.
        const auto [interim, head, body] = split(fromUpstream(request));
        // A 10-byte gzip header, then bytes that are not valid deflate data.
        const std::string coded = std::string("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03", 10) +
                                  "\xff\xff not deflate data " + body.substr(0, 64);
        // Any upstream Content-Encoding and framing are removed before these are set.
        sendAll(fd, interim + withoutHeaders(unframed(head), {"Content-Encoding"}) +
                        "Content-Encoding: gzip\r\nContent-Length: " + std::to_string(coded.size()) + "\r\n" +
                        closing + "\r\n" + coded);
        return;
    }
    }
}

// The upstream's whole answer to the request, sent on a connection of its own that the upstream
// closes after answering.
std::string FaultyServer::fromUpstream(const std::string& request) const {
    // Each call forwards on a new connection.
    const std::string head = headerBlock(request);
    const std::string forwarded =
        withoutHeaders(head, {"Connection"}) + "Connection: close\r\n\r\n" + request.substr(head.size());
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The address is always loopback; the port is the text after the ':' in m_upstreamHost.
    addr.sin_port =
        htons(static_cast<std::uint16_t>(std::stoi(m_upstreamHost.substr(m_upstreamHost.find(':') + 1))));
    std::string answer;
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 && sendAll(fd, forwarded)) {
        char buf[65536];
        ssize_t n;
        while ((n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            answer.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // Empty if the connect or the send failed; otherwise everything read until the upstream
    // closed.
    return answer;
}

} // namespace vendrel::e2e
