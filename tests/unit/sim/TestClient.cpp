/*
 * Drives an HTTP/1.1 server on the loopback address over a single socket and turns each answer,
 * parsed by Beast, into a Reply. request builds the text (Host, the jar's cookies, form headers
 * for POST) and passes it to raw, which opens the connection on demand through send and reads one
 * answer. request then skips interim 100 answers and updates the jar from Set-Cookie. m_buffer
 * keeps bytes read past one answer for the next read, so it is cleared whenever the connection
 * opens or closes.
 */
#include "TestClient.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/write.hpp>
#include <boost/beast/core/string.hpp>
#include <boost/beast/http.hpp>

#include <poll.h>

namespace vendrel::sim::test {

namespace http = boost::beast::http;
using tcp = boost::asio::ip::tcp;

// Scans in received order, so a repeated header yields its first value.
std::string Reply::header(const std::string& name) const {
    for (const auto& [n, v] : headers)
        if (boost::beast::iequals(n, name))
            return v;
    return {};
}

// Keeps received order, e.g. every Set-Cookie line of one answer.
std::vector<std::string> Reply::all(const std::string& name) const {
    std::vector<std::string> out;
    for (const auto& [n, v] : headers)
        if (boost::beast::iequals(n, name))
            out.push_back(v);
    return out;
}

TestClient::TestClient(unsigned short port) : m_port(port), m_socket(m_context) {}

void TestClient::connect() {
    // Returning early keeps one kept-alive connection across requests.
    if (m_socket.is_open())
        return;
    // Leftover bytes from an earlier connection must not be parsed as part of the new one.
    m_buffer.clear();
    m_socket.connect(tcp::endpoint(boost::asio::ip::address_v4::loopback(), m_port));
}

void TestClient::disconnect() {
    // Errors are dropped so closing an already closed socket is harmless.
    boost::system::error_code ignored;
    m_socket.close(ignored);
    m_buffer.clear();
}

Reply TestClient::read() {
    http::response_parser<http::string_body> parser;
    // Allows bodies up to 64 << 20 bytes (64 MiB).
    parser.body_limit(64 << 20);
    // Without an error_code argument a failed or malformed read throws.
    http::read(m_socket, m_buffer, parser);
    const auto& message = parser.get();
    Reply reply;
    reply.status = static_cast<int>(message.result_int());
    reply.reason = std::string(message.reason());
    for (const auto& field : message)
        reply.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
    reply.body = message.body();
    // A 100 answer is interim, so the connection stays open for the final answer even without
    // keep-alive.
    if (!message.keep_alive() && reply.status != 100)
        disconnect();
    return reply;
}

void TestClient::send(const std::string& bytes) {
    connect();
    boost::asio::write(m_socket, boost::asio::buffer(bytes));
}

Reply TestClient::raw(const std::string& bytes) {
    send(bytes);
    return read();
}

bool TestClient::closedByServer() {
    pollfd fd{m_socket.native_handle(), POLLIN, 0};
    // Waits at most 500 ms; a timeout or poll error counts as still open.
    if (::poll(&fd, 1, 500) <= 0)
        return false;
    char byte;
    boost::system::error_code ec;
    // End of stream or a reset means closed; if data arrived instead, one byte is consumed and
    // false is returned.
    m_socket.read_some(boost::asio::buffer(&byte, 1), ec);
    return ec == boost::asio::error::eof || ec == boost::asio::error::connection_reset;
}

Reply TestClient::request(const std::string& method, const std::string& target, const std::string& body) {
    std::string out = method + " " + target + " HTTP/1.1\r\nHost: " + host() + "\r\n";
    std::string cookie;
    // Joins the jar in map order, e.g. {a=1, b=2} gives "a=1; b=2".
    for (const auto& [name, value] : m_cookies)
        cookie += (cookie.empty() ? "" : "; ") + name + "=" + value;
    if (!cookie.empty())
        out += "Cookie: " + cookie + "\r\n";
    // Only POST gets Content-Length; any other method sends the body after the blank line without
    // one.
    if (method == "POST")
        out += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
               std::to_string(body.size()) + "\r\n";
    out += "\r\n" + body;

    Reply reply = raw(out);
    // Interim answers are skipped so the caller sees the final status.
    while (reply.status == 100)
        reply = read();
    // Only the name=value part before the first ';' is used; a line without '=' is skipped and an
    // empty value removes the cookie, e.g. "sid=; Path=/" erases sid.
    for (const std::string& line : reply.all("Set-Cookie")) {
        const std::string pair = line.substr(0, line.find(';'));
        const std::size_t eq = pair.find('=');
        if (eq == std::string::npos)
            continue;
        if (eq + 1 == pair.size())
            m_cookies.erase(pair.substr(0, eq));
        else
            m_cookies[pair.substr(0, eq)] = pair.substr(eq + 1);
    }
    return reply;
}

Reply TestClient::get(const std::string& target) {
    return request("GET", target, "");
}

Reply TestClient::post(const std::string& target, const std::string& body) {
    return request("POST", target, body);
}

} // namespace vendrel::sim::test
