#include "market/HttpSession.h"

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "market/ContentCoding.h"
#include "market/StopSignal.h"
#include "market/Url.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/address.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl/context.hpp>
#include <boost/asio/ssl/error.hpp>
#include <boost/asio/ssl/stream.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <openssl/ssl.h>
#include <openssl/x509_vfy.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <chrono>

namespace vendrel::market {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace ssl = asio::ssl;
using tcp = asio::ip::tcp;
using SteadyClock = std::chrono::steady_clock;

namespace {

// How often a request in flight looks at the stop signal; well inside the one second a stop may take.
constexpr auto kPollSlice = std::chrono::milliseconds(50);
constexpr std::size_t kReadChunk = std::size_t{64} * 1024;
// How long a post carrying "Expect: 100-continue" holds its body back for the server's leave.
constexpr auto kContinueWait = std::chrono::seconds(1);

// A header value or line must not be able to start a header of its own.
std::string withoutLineBreaks(std::string text) {
    text.erase(std::remove_if(text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }),
               text.end());
    return text;
}

// Blanks and control characters at both ends are not sent; every line break (CR LF, CR or LF)
// becomes "&", as a multi-line form would be joined.
std::string normalizePostBody(std::string_view body) {
    body = base::trimmed(body);
    std::string out;
    out.reserve(body.size());
    for (std::size_t i = 0; i < body.size(); ++i) {
        if (body[i] == '\r' && i + 1 < body.size() && body[i + 1] == '\n') {
            out += '&';
            ++i;
        } else if (body[i] == '\r' || body[i] == '\n') {
            out += '&';
        } else {
            out += body[i];
        }
    }
    return out;
}

// "Expect: ..." in any letter case, with or without blanks before the colon.
bool isExpectLine(std::string_view line) {
    const std::size_t colon = line.find(':');
    return colon != std::string_view::npos &&
           base::equalsIgnoreAsciiCase(base::trimmed(line.substr(0, colon), base::TrimSet::SpacesAndTabs),
                                       "Expect");
}

// "Expect: 100-continue", the expectation that has the body wait for the server's leave.
bool expectsContinue(std::string_view line) {
    return isExpectLine(line) &&
           base::equalsIgnoreAsciiCase(
               base::trimmed(line.substr(line.find(':') + 1), base::TrimSet::SpacesAndTabs), "100-continue");
}

// The Content-Encoding of an answer; several header lines count as one list, in order.
std::string contentCoding(const HttpAnswer& answer) {
    std::string coding;
    for (const auto& [name, value] : answer.headers) {
        if (!base::equalsIgnoreAsciiCase(name, "Content-Encoding"))
            continue;
        if (!coding.empty())
            coding += ',';
        coding += value;
    }
    return coding;
}

// A kept-alive connection that turned out to be closed by the server before any byte of the answer
// arrived: the request may go again on a new connection.
struct ClosedBeforeAnswer {};

// Why the server's certificate was refused, from OpenSSL's verification result; each text starts
// with what requestFailureReason() tells apart.
std::string certificateProblem(long verifyResult, const std::string& where) {
    const std::string detail = X509_verify_cert_error_string(verifyResult);
    switch (verifyResult) {
    case X509_V_ERR_CERT_HAS_EXPIRED:
        return "certificate expired: " + where + " (" + detail + ")";
    case X509_V_ERR_CERT_NOT_YET_VALID:
        return "certificate not yet valid: " + where + " (" + detail + ")";
    case X509_V_ERR_HOSTNAME_MISMATCH:
    case X509_V_ERR_IP_ADDRESS_MISMATCH:
        return "certificate for another name: " + where + " (" + detail + ")";
    default:
        return "certificate not trusted: " + where + " (" + detail + ")";
    }
}

} // namespace

// The network side: one io_context driven by the calling thread in short slices, and at most one
// open connection with the bytes already read from it.
struct HttpSession::Connection {
    asio::io_context io;
    tcp::resolver resolver{io};
    tcp::socket socket{io};
    // Made on the first https request of the session: the system's trust store and the private CA.
    std::unique_ptr<ssl::context> tlsContext;
    // Over the socket while the open connection is an https one.
    std::unique_ptr<ssl::stream<tcp::socket&>> tls;
    beast::flat_buffer buffer;
    std::string endpoint; // "https://host:port" or "host:port" of the open connection, for reuse
    bool reusable = false;
    // The deadline of the request in flight, over every wait of it, and what to say when it passes.
    SteadyClock::time_point requestDeadline = SteadyClock::time_point::max();
    std::string deadlineMessage;

    void close() {
        boost::system::error_code ec;
        socket.close(ec);
        tls.reset();
        buffer.clear();
        endpoint.clear();
        reusable = false;
    }

    // Cancels whatever is in flight and runs the cancelled handlers, which refer to the caller's
    // locals, before the caller unwinds.
    void abort() {
        resolver.cancel();
        boost::system::error_code ignored;
        socket.close(ignored);
        io.restart();
        io.run();
        io.restart();
        // Only now: a TLS operation in flight refers to the stream until its handler has run.
        close();
    }

    void await(const bool& done, SteadyClock::time_point deadline, const StopSignal* stop,
               const std::string& what) {
        io.restart();
        const auto limit = std::min(deadline, requestDeadline);
        while (!done) {
            if (stop && stop->requested()) {
                abort();
                throw HttpError(kRequestStopped);
            }
            const auto now = SteadyClock::now();
            if (now >= limit) {
                abort();
                throw HttpError(now >= requestDeadline ? deadlineMessage : "timed out " + what);
            }
            io.run_one_for(std::min<SteadyClock::duration>(kPollSlice, limit - now));
        }
    }

    // A kept-alive connection the server has closed in the meantime reads as end of stream at once;
    // opening a fresh one then is not a repeat of the request, which has not been sent yet.
    bool stillOpen() {
        if (!socket.is_open() || !reusable || buffer.size() != 0)
            return false;
        // Bytes TLS has read and not handed on yet: something came that was not asked for.
        if (tls && SSL_pending(tls->native_handle()) > 0)
            return false;
        boost::system::error_code ec;
        socket.non_blocking(true, ec);
        char probe;
        socket.receive(asio::buffer(&probe, 1), tcp::socket::message_peek, ec);
        boost::system::error_code ignored;
        socket.non_blocking(false, ignored);
        return ec == asio::error::would_block;
    }

    void connect(const Url& url, const std::string& caFile, const StopSignal* stop,
                 std::chrono::milliseconds timeout) {
        close();
        // The trusted CAs are read before anything goes out, so that an unreadable CA file fails
        // the request without a connection.
        if (url.tls)
            context(caFile);
        const std::string where = url.host + ":" + std::to_string(url.port);
        const auto deadline = SteadyClock::now() + timeout;
        bool done = false;
        boost::system::error_code error;
        tcp::resolver::results_type endpoints;
        resolver.async_resolve(url.host, std::to_string(url.port),
                               [&](const boost::system::error_code& ec, tcp::resolver::results_type results) {
                                   error = ec;
                                   endpoints = std::move(results);
                                   done = true;
                               });
        await(done, deadline, stop, "looking up " + url.host);
        if (error)
            throw HttpError("cannot find host " + url.host + ": " + error.message());
        done = false;
        asio::async_connect(socket, endpoints,
                            [&](const boost::system::error_code& ec, const tcp::endpoint&) {
                                error = ec;
                                done = true;
                            });
        await(done, deadline, stop, "connecting to " + where);
        if (error) {
            close();
            throw HttpError("cannot connect to " + where + ": " + error.message());
        }
        boost::system::error_code ignored;
        socket.set_option(tcp::no_delay(true), ignored);
        if (url.tls)
            handshake(url, caFile, stop, timeout);
        endpoint = endpointOf(url);
    }

    static std::string endpointOf(const Url& url) {
        return std::string(url.tls ? "https://" : "") + url.host + ":" + std::to_string(url.port);
    }

    ssl::context& context(const std::string& caFile) {
        if (tlsContext)
            return *tlsContext;
        auto made = std::make_unique<ssl::context>(ssl::context::tls_client);
        SSL_CTX_set_min_proto_version(made->native_handle(), TLS1_2_VERSION);
        made->set_verify_mode(ssl::verify_peer);
        boost::system::error_code error;
        made->set_default_verify_paths(error);
        if (error)
            throw HttpError("cannot read the system's trusted certificates: " + error.message());
        // A company's or a test server's own CA, trusted in addition to the system's.
        if (!caFile.empty()) {
            made->load_verify_file(caFile, error);
            if (error)
                throw HttpError("cannot read the CA file " + caFile + ": " + error.message());
        }
        tlsContext = std::move(made);
        return *tlsContext;
    }

    // TLS on the connected socket: the server's certificate chain checked against the trusted CAs
    // and its name against the host (the host name goes out as SNI); nothing else is sent before
    // this has succeeded.
    void handshake(const Url& url, const std::string& caFile, const StopSignal* stop,
                   std::chrono::milliseconds timeout) {
        const std::string where = url.host + ":" + std::to_string(url.port);
        ssl::context& ctx = context(caFile);
        tls = std::make_unique<ssl::stream<tcp::socket&>>(socket, ctx);
        SSL* handle = tls->native_handle();
        boost::system::error_code notAnAddress;
        asio::ip::make_address(url.host, notAnAddress);
        // A name goes out as SNI and is checked against the certificate's names; an address is
        // checked against its IP entries (SNI carries names only).
        const bool named = notAnAddress
                               ? SSL_ctrl(handle, SSL_CTRL_SET_TLSEXT_HOSTNAME, TLSEXT_NAMETYPE_host_name,
                                          const_cast<char*>(url.host.c_str())) == 1 &&
                                     SSL_set1_host(handle, url.host.c_str()) == 1
                               : X509_VERIFY_PARAM_set1_ip_asc(SSL_get0_param(handle), url.host.c_str()) == 1;
        SSL_set_hostflags(handle, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
        if (!named) {
            close();
            throw HttpError("TLS handshake with " + where + " failed: the host cannot be checked");
        }
        bool done = false;
        boost::system::error_code error;
        tls->async_handshake(ssl::stream_base::client, [&](const boost::system::error_code& ec) {
            error = ec;
            done = true;
        });
        await(done, SteadyClock::now() + timeout, stop, "in the TLS handshake with " + where);
        if (error) {
            const long verifyResult = SSL_get_verify_result(handle);
            close();
            if (verifyResult != X509_V_OK)
                throw HttpError(certificateProblem(verifyResult, where));
            throw HttpError("TLS handshake with " + where + " failed: " + error.message());
        }
    }

    template <typename Handler> void asyncWrite(std::string_view bytes, Handler handler) {
        if (tls)
            asio::async_write(*tls, asio::buffer(bytes.data(), bytes.size()), std::move(handler));
        else
            asio::async_write(socket, asio::buffer(bytes.data(), bytes.size()), std::move(handler));
    }

    template <typename Handler> void asyncReadSome(asio::mutable_buffer into, Handler handler) {
        if (tls)
            tls->async_read_some(into, std::move(handler));
        else
            socket.async_read_some(into, std::move(handler));
    }

    // A reset or broken connection: what a server's closing looks like from this side.
    static bool closedByPeer(const boost::system::error_code& error) {
        return error == asio::error::eof || error == asio::error::connection_reset ||
               error == asio::error::broken_pipe || error == asio::error::connection_aborted ||
               error == ssl::error::stream_truncated;
    }

    // closedAnswer: throw ClosedBeforeAnswer instead of failing when the server turns out to have
    // closed the connection.
    void write(std::string_view bytes, const StopSignal* stop, std::chrono::milliseconds timeout,
               bool closedAnswer) {
        bool done = false;
        boost::system::error_code error;
        asyncWrite(bytes, [&](const boost::system::error_code& ec, std::size_t) {
            error = ec;
            done = true;
        });
        await(done, SteadyClock::now() + timeout, stop, "sending to " + endpoint);
        if (error) {
            const std::string where = endpoint;
            close();
            if (closedAnswer && closedByPeer(error))
                throw ClosedBeforeAnswer{};
            throw HttpError("cannot send to " + where + ": " + error.message());
        }
    }

    enum class Read { Data, End, Quiet };

    // Reads more bytes into the buffer: Data, or End at the end of the stream. With a time given
    // as quietUntil, Quiet when nothing has come by then (the connection stays as it is).
    // closedAnswer: as for write.
    Read readSome(const StopSignal* stop, std::chrono::milliseconds timeout, bool closedAnswer = false,
                  SteadyClock::time_point quietUntil = SteadyClock::time_point::max()) {
        bool done = false;
        boost::system::error_code error;
        std::size_t got = 0;
        asyncReadSome(buffer.prepare(kReadChunk), [&](const boost::system::error_code& ec, std::size_t n) {
            error = ec;
            got = n;
            done = true;
        });
        if (quietUntil != SteadyClock::time_point::max()) {
            io.restart();
            while (!done && SteadyClock::now() < quietUntil && !(stop && stop->requested()) &&
                   SteadyClock::now() < requestDeadline)
                io.run_one_for(std::min<SteadyClock::duration>(kPollSlice, quietUntil - SteadyClock::now()));
            if (!done && SteadyClock::now() >= quietUntil) {
                // Nothing yet: the read is called off and its handler run before this returns.
                boost::system::error_code ignored;
                socket.cancel(ignored);
                io.restart();
                while (!done)
                    io.run_one();
                if (error == asio::error::operation_aborted && got == 0)
                    return Read::Quiet;
            }
        }
        await(done, SteadyClock::now() + timeout, stop, "waiting for an answer from " + endpoint);
        buffer.commit(got);
        if (closedAnswer && got == 0 && closedByPeer(error)) {
            close();
            throw ClosedBeforeAnswer{};
        }
        // A TLS server that closes without its close_notify ends the stream as well; the answer's
        // own length or last chunk still tells whether it came whole.
        if (error == asio::error::eof || error == ssl::error::stream_truncated)
            return Read::End;
        if (error) {
            const std::string where = endpoint;
            close();
            throw HttpError("connection to " + where + " failed: " + error.message());
        }
        return Read::Data;
    }
};

HttpSession::HttpSession(const StopSignal* stop, int timeoutMs, int deadlineMs)
    : m_stop(stop), m_timeoutMs(timeoutMs), m_deadlineMs(deadlineMs),
      m_connection(std::make_unique<Connection>()) {
    setHeader(Header::UserAgent, "Mozilla/3.0 (compatible; Indy Library)");
    setHeader(Header::Accept, "text/html, */*");
}

HttpSession::~HttpSession() {
    m_connection->close();
}

std::string HttpSession::get(const std::string& url) {
    return request("GET", url, {});
}

std::string HttpSession::post(const std::string& url, std::string_view body) {
    return request("POST", url, normalizePostBody(body));
}

void HttpSession::setHeader(Header header, std::string value) {
    m_headers[static_cast<std::size_t>(header)] = withoutLineBreaks(std::move(value));
}

const std::string& HttpSession::header(Header header) const {
    return m_headers[static_cast<std::size_t>(header)];
}

void HttpSession::setExtraHeaders(std::vector<std::string> lines) {
    m_extraHeaders.clear();
    for (std::string& line : lines) {
        line = withoutLineBreaks(std::move(line));
        if (!line.empty())
            m_extraHeaders.push_back(std::move(line));
    }
}

std::string HttpSession::lastHeaders() const {
    std::string text;
    for (const auto& [name, value] : m_lastHeaders) {
        if (!text.empty())
            text += "\r\n";
        text += name;
        text += ": ";
        text += value;
    }
    return text;
}

std::string HttpSession::lastHeader(std::string_view name) const {
    for (const auto& [key, value] : m_lastHeaders) {
        if (base::equalsIgnoreAsciiCase(key, name))
            return value;
    }
    return {};
}

std::string HttpSession::refusedDowngrade(const Url& from, const Url& to) {
    return "refused redirect from " + from.toString().substr(0, 200) + " to the unencrypted " +
           to.toString().substr(0, 200);
}

void HttpSession::dropConnection() {
    m_connection->close();
}

std::string HttpSession::request(const std::string& method, const std::string& urlText,
                                 std::string_view body) {
    if (m_stop && m_stop->requested())
        throw HttpError(kRequestStopped);
    Url url = Url::parse(urlText);
    m_connection->requestDeadline = m_deadlineMs > 0
                                        ? SteadyClock::now() + std::chrono::milliseconds(m_deadlineMs)
                                        : SteadyClock::time_point::max();
    std::string currentMethod = method;
    for (int redirects = 0;; ++redirects) {
        const bool expecting = std::any_of(m_extraHeaders.begin(), m_extraHeaders.end(), isExpectLine);
        HttpAnswer answer;
        try {
            answer = exchange(currentMethod, url, body, true);
        } catch (const AnswerCutShort&) {
            // Some proxies (HAProxy in its default mode) cut answers to requests that carry
            // "Expect": a GET goes once more, on a new connection, without that line; a post
            // never goes twice.
            if (!expecting || currentMethod != "GET")
                throw;
            answer = exchange(currentMethod, url, body, false);
        }
        // A server that refuses the expectation gets the same request once more without it. Either
        // way the line stays in force for the requests after this one.
        if (answer.status == 417 && expecting)
            answer = exchange(currentMethod, url, body, false);
        const std::string* location = answer.header("Location");
        const bool redirect = (answer.status >= 300 && answer.status < 400) || location;
        if (redirect && m_followRedirects && location) {
            if (redirects == kMaxRedirects)
                return {};
            Url next = url.resolve(*location);
            // What was asked for inside TLS is never continued in clear.
            if (url.tls && !next.tls)
                throw HttpError(refusedDowngrade(url, next));
            url = std::move(next);
            currentMethod = "GET";
            body = {};
            continue;
        }
        if (redirect || answer.status < 200 || answer.status >= 300)
            throw HttpError(answer.statusLine, answer.status);
        const std::string coding = contentCoding(answer);
        if (coding.empty())
            return std::move(answer.body);
        return decodeContent(coding, std::move(answer.body), kBodyLimit,
                             url.host + ":" + std::to_string(url.port));
    }
}

std::string HttpSession::composeRequest(const std::string& method, const Url& url, std::string_view body,
                                        bool withExpect) const {
    std::string out;
    out.reserve(512 + body.size());
    out += method;
    out += ' ';
    out += url.target;
    out += " HTTP/1.1\r\nHost: ";
    out += url.hostHeader();
    out += "\r\n";
    if (method == "POST") {
        out += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
        out += std::to_string(body.size());
        out += "\r\n";
    }
    // Indexed by Header, whose order is the wire order.
    static const char* const names[] = {"Connection",      "Accept",  "Accept-Language",
                                        "Accept-Encoding", "Referer", "User-Agent"};
    for (std::size_t i = 0; i < m_headers.size(); ++i) {
        if (m_headers[i].empty())
            continue;
        out += names[i];
        out += ": ";
        out += m_headers[i];
        out += "\r\n";
    }
    const std::string cookie =
        m_cookies.cookieHeader(url.host, url.path(), CookieStore::Clock::now(), url.tls);
    if (!cookie.empty()) {
        out += "Cookie: ";
        out += cookie;
        out += "\r\n";
    }
    for (const std::string& line : m_extraHeaders) {
        if (!withExpect && isExpectLine(line))
            continue;
        out += line;
        out += "\r\n";
    }
    out += "\r\n";
    out += body;
    return out;
}

HttpAnswer HttpSession::exchange(const std::string& method, const Url& url, std::string_view body,
                                 bool withExpect) {
    Connection& conn = *m_connection;
    const std::string where = url.host + ":" + std::to_string(url.port);
    conn.deadlineMessage =
        "timed out: no complete answer from " + where + " within " + std::to_string(m_deadlineMs) + " ms";
    // A post always travels on a connection of its own.
    if (method == "POST" || conn.endpoint != Connection::endpointOf(url) || !conn.stillOpen())
        conn.close();
    const std::string bytes = composeRequest(method, url, body, withExpect);
    // "Expect: 100-continue" on a post: its body waits for the server's leave.
    const bool holdBody = withExpect && method == "POST" && !body.empty() &&
                          std::any_of(m_extraHeaders.begin(), m_extraHeaders.end(), expectsContinue);
    // A kept-alive connection can still be closed by the server while the request is on its way.
    // A GET then goes once more on a new connection, as browsers do; a post never goes twice.
    if (conn.socket.is_open() && method == "GET") {
        try {
            return transact(url, bytes, true, 0);
        } catch (const ClosedBeforeAnswer&) {
            conn.close();
        }
    }
    return transact(url, bytes, false, holdBody ? body.size() : 0);
}

HttpAnswer HttpSession::transact(const Url& url, const std::string& bytes, bool reused,
                                 std::size_t heldBack) {
    Connection& conn = *m_connection;
    const std::chrono::milliseconds timeout(m_timeoutMs);
    const std::string where = url.host + ":" + std::to_string(url.port);
    if (!conn.socket.is_open())
        conn.connect(url, m_caFile, m_stop, timeout);
    conn.reusable = false;
    m_lastHeaders.clear();
    const std::string_view request(bytes);
    conn.write(request.substr(0, request.size() - heldBack), m_stop, timeout, reused);

    bool continued = false;
    AnswerReader reader(where, [this, &url, &continued](const HttpAnswer& head) {
        rememberAnswer(head, url);
        if (head.status >= 100 && head.status < 200)
            continued = true;
    });
    // A failed answer leaves the connection in an unknown state: it is never used again.
    auto failing = [&conn](auto&& step) {
        try {
            step();
        } catch (const HttpError&) {
            conn.close();
            throw;
        }
    };
    bool atEnd = false;
    bool received = false;
    // Hands what is buffered to the reader, or reads more; false when nothing came before quietUntil.
    auto step = [&](SteadyClock::time_point quietUntil) {
        if (conn.buffer.size() != 0) {
            const auto data = conn.buffer.data();
            std::size_t used = 0;
            failing([&] { used = reader.feed({static_cast<const char*>(data.data()), data.size()}); });
            conn.buffer.consume(used);
            if (reader.done() || used != 0)
                return true;
        }
        // Until the first byte of the answer, a closed reused connection is worth another try.
        switch (conn.readSome(m_stop, timeout, reused && !received, quietUntil)) {
        case Connection::Read::Data:
            received = true;
            break;
        case Connection::Read::End:
            atEnd = true;
            failing([&] { reader.finish(); });
            break;
        case Connection::Read::Quiet:
            return false;
        }
        return true;
    };
    bool bodyUnsent = false;
    if (heldBack > 0) {
        // The body goes once the server has said "100 Continue", or when it has said nothing for a
        // while; a server that answers at once gets no body at all. A proxy that has passed a body
        // on before the server's "100 Continue" came can lose the answer after it (HAProxy does).
        const auto quietUntil = SteadyClock::now() + kContinueWait;
        while (!continued && !reader.done() && step(quietUntil)) {
        }
        if (reader.done())
            bodyUnsent = true;
        else
            conn.write(request.substr(request.size() - heldBack), m_stop, timeout, false);
    }
    while (!reader.done())
        step(SteadyClock::time_point::max());
    HttpAnswer answer = reader.take();
    // Unsent, the body would be taken for the next request: the connection is not used again.
    conn.reusable = !atEnd && !bodyUnsent && answer.keepAlive;
    if (!conn.reusable)
        conn.close();
    return answer;
}

void HttpSession::rememberAnswer(const HttpAnswer& answer, const Url& url) {
    m_lastHeaders = answer.headers;
    const auto now = CookieStore::Clock::now();
    for (const auto& [name, value] : answer.headers) {
        if (base::equalsIgnoreAsciiCase(name, "Set-Cookie"))
            m_cookies.storeSetCookie(value, url.host, now);
        else if (base::equalsIgnoreAsciiCase(name, "Set-Cookie2"))
            m_cookies.storeSetCookie2(value, url.host, now);
    }
}

} // namespace vendrel::market
