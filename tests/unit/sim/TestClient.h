#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>

#include <map>
#include <string>
#include <utility>
#include <vector>

namespace vendrel::sim::test {

struct Reply {
    int status = 0;
    std::string reason;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (case ignored), or empty.
    std::string header(const std::string& name) const;
    std::vector<std::string> all(const std::string& name) const;
};

// A plain HTTP/1.1 client for driving the simulator: one kept-alive connection and a cookie jar
// (name -> value, no domains: everything runs on one loopback address).
class TestClient {
public:
    explicit TestClient(unsigned short port);

    std::string host() const { return "127.0.0.1:" + std::to_string(m_port); }

    Reply get(const std::string& target);
    // Sends the body as it is, form content type.
    Reply post(const std::string& target, const std::string& body);

    // Writes bytes as they are on the current connection (opened when needed) and reads one
    // answer, an interim 100 included; cookies are not touched.
    Reply raw(const std::string& bytes);
    // Writes bytes as they are on the current connection without waiting for an answer.
    void send(const std::string& bytes);
    // Reads the next answer on the current connection.
    Reply read();
    // Whether the server has closed the current connection (waits at most half a second).
    bool closedByServer();
    void disconnect();

    std::map<std::string, std::string>& cookies() { return m_cookies; }

private:
    Reply request(const std::string& method, const std::string& target, const std::string& body);
    void connect();

    unsigned short m_port;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::socket m_socket;
    boost::beast::flat_buffer m_buffer;
    std::map<std::string, std::string> m_cookies;
};

} // namespace vendrel::sim::test
