#pragma once

#include "market/AnswerReader.h"
#include "market/CookieStore.h"
#include "market/HttpError.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::market {

class StopSignal;
struct Url;

// The marketplace HTTP/1.1 client of one account's pass: its cookie store, the header values that
// stay in force from one request to the next, and at most one open connection.
//
// Request bytes are composed here, not by a library, so the wire is exactly what the marketplace
// pages expect. The header lines always go out in this order, each only when it has a value:
//
//   Host             always; ":port" added when the port is not the scheme's own (80, 443)
//   Content-Type     posts only: application/x-www-form-urlencoded
//   Content-Length   posts only
//   Connection
//   Accept
//   Accept-Language
//   Accept-Encoding
//   Referer
//   User-Agent
//   Cookie           one line, "a=1; b=2", when any stored cookie applies
//   extra lines      as given to setExtraHeaders, in their order
//
// Every non-2xx answer fails the request with HttpError carrying the status line as received;
// with redirect following off (the default) so does every 3xx answer and every answer carrying
// Location. A request carrying an "Expect" extra line goes once more without it when the server
// answers 417, and so does a GET whose answer the server cut short. An https address travels the
// same bytes inside TLS: the server's certificate verified against the system's trusted CAs (and
// the private CA of setCaFile) and its name against the host, TLS 1.2 at least; a certificate or
// handshake failure fails the request before any byte of it has gone out, and a redirect from
// https to http fails it too. Cookies marked Secure go out over TLS only. Used by one thread at a time;
// every call blocks until the answer is complete, failed, timed out or stopped.
class HttpSession {
public:
    // Declared in wire order.
    enum class Header { Connection, Accept, AcceptLanguage, AcceptEncoding, Referer, UserAgent };

    static constexpr int kDefaultTimeoutMs = 40000;
    // Bounds a whole request (connect, send, every redirect followed, the whole answer), so that a
    // server that keeps sending a byte now and then cannot hold a request, and so a pass, forever.
    static constexpr int kDefaultDeadlineMs = 180000;
    static constexpr std::size_t kBodyLimit = AnswerReader::kBodyLimit;
    static constexpr std::size_t kHeaderLimit = AnswerReader::kHeaderLimit;
    // Redirects followed in a row within one request; one more ends it with an empty page.
    static constexpr int kMaxRedirects = 14;

    // stop may be null. timeoutMs bounds the connect and every wait for data from the server;
    // deadlineMs bounds each get() or post() as a whole (0 or less: no such bound).
    explicit HttpSession(const StopSignal* stop = nullptr, int timeoutMs = kDefaultTimeoutMs,
                         int deadlineMs = kDefaultDeadlineMs);
    ~HttpSession();
    HttpSession(const HttpSession&) = delete;
    HttpSession& operator=(const HttpSession&) = delete;

    std::string get(const std::string& url);
    // The body is sent byte for byte after trimming blanks and control characters at both ends and
    // turning each line break (CR LF, CR or LF) into "&". Always on a new connection.
    std::string post(const std::string& url, std::string_view body);

    // An empty value means the header is not sent. Values stay until changed.
    void setHeader(Header header, std::string value);
    const std::string& header(Header header) const;
    // Replaces all extra header lines ("Name: value" each).
    void setExtraHeaders(std::vector<std::string> lines);
    const std::vector<std::string>& extraHeaders() const { return m_extraHeaders; }
    void setFollowRedirects(bool follow) { m_followRedirects = follow; }
    // A PEM file of CA certificates trusted for https besides the system's; empty: none. Read on the
    // first https request.
    void setCaFile(std::string path) { m_caFile = std::move(path); }
    const std::string& caFile() const { return m_caFile; }

    // The failure text of a redirect from an https address to an http one, which is never followed.
    static std::string refusedDowngrade(const Url& from, const Url& to);
    bool followRedirects() const { return m_followRedirects; }

    // The header lines of the last answer received, "Name: value" joined by CR LF; kept after a
    // failed request so the caller can read a redirect's Location and cookies.
    std::string lastHeaders() const;
    // The value of the first header of the last answer with that name (case ignored), else empty.
    std::string lastHeader(std::string_view name) const;

    // Closes the open connection, if any; the next request opens a new one.
    void dropConnection();

    CookieStore& cookies() { return m_cookies; }
    const CookieStore& cookies() const { return m_cookies; }
    int timeoutMs() const { return m_timeoutMs; }
    int deadlineMs() const { return m_deadlineMs; }

private:
    struct Connection;

    std::string request(const std::string& method, const std::string& url, std::string_view body);
    // One request and its answer; withExpect false leaves out the "Expect" extra line.
    HttpAnswer exchange(const std::string& method, const Url& url, std::string_view body, bool withExpect);
    // Sends the request bytes on the open connection (or a new one) and reads the answer. reused:
    // the connection carried an earlier answer, and its closing before any byte of this answer
    // throws ClosedBeforeAnswer instead of failing.
    // heldBack: the body's length when the body waits for the server's "100 Continue", else 0.
    HttpAnswer transact(const Url& url, const std::string& bytes, bool reused, std::size_t heldBack);
    std::string composeRequest(const std::string& method, const Url& url, std::string_view body,
                               bool withExpect) const;
    void rememberAnswer(const HttpAnswer& answer, const Url& url);

    const StopSignal* m_stop;
    int m_timeoutMs;
    int m_deadlineMs;
    std::array<std::string, 6> m_headers;
    std::vector<std::string> m_extraHeaders;
    bool m_followRedirects = false;
    std::string m_caFile;
    CookieStore m_cookies;
    std::vector<std::pair<std::string, std::string>> m_lastHeaders;
    std::unique_ptr<Connection> m_connection;
};

} // namespace vendrel::market
