/*
 * Serves HTTP with Boost.Beast. Server binds a loopback acceptor, and accept loops on
 * async_accept. Each socket becomes a Connection that reads a header, may answer 100 Continue,
 * reads the body, turns the message into a Request for Simulator::handle and writes the Response
 * back. It starts over while keep-alive holds. Each async handler captures shared_from_this, so a
 * Connection lives while an operation on it is pending and is freed once the chain ends in close
 * or an error. When only run() drives the io_context, handlers run one at a time on that thread.
 */
#include "Server.h"

#include "Simulator.h"

#include <boost/asio/ip/address_v4.hpp>
#include <boost/asio/post.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <chrono>
#include <memory>
#include <optional>

namespace vendrel::sim {

namespace {

namespace beast = boost::beast;
namespace http = beast::http;
namespace asio = boost::asio;
using tcp = asio::ip::tcp;

// Headers over 64 KiB or bodies over 4 MiB make the parser fail with an HTTP error, which fail
// turns into a 400.
constexpr std::uint32_t kHeaderLimit = 64 * 1024;
constexpr std::uint64_t kBodyLimit = std::uint64_t{4} * 1024 * 1024;
// Each read and write gets this deadline; a client silent for 60 seconds has its pending operation
// end in an error, and the connection closes.
constexpr std::chrono::seconds kIdleTimeout{60};

// One client connection: read a request, answer it, and again while the client keeps it alive.
class Connection : public std::enable_shared_from_this<Connection> {
public:
    Connection(tcp::socket socket, Simulator& simulator)
        : m_stream(std::move(socket)), m_simulator(simulator) {}

    void start() { readHeader(); }

private:
    void readHeader() {
        // Each request needs a fresh parser, and the limits must be set before reading starts.
        m_parser.emplace();
        m_parser->header_limit(kHeaderLimit);
        m_parser->body_limit(kBodyLimit);
        // The deadline is reset before every read, so it counts idle time per request, not the
        // connection's lifetime.
        m_stream.expires_after(kIdleTimeout);
        http::async_read_header(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onHeader(ec); });
    }

    void onHeader(beast::error_code ec) {
        if (ec)
            return fail(ec);
        // Like common front servers, ask for the body when the client waits for leave to send it;
        // a client that sent it anyway just skips the interim answer.
        const auto& request = m_parser->get();
        // The interim answer goes out only when the body is still unread. m_continue is a member
        // so the message outlives the async write.
        if (beast::iequals(request[http::field::expect], "100-continue") && !m_parser->is_done()) {
            m_continue.emplace(http::status::continue_, request.version());
            http::async_write(m_stream, *m_continue,
                              [self = shared_from_this()](beast::error_code ec2, std::size_t) {
                                  if (ec2)
                                      return self->fail(ec2);
                                  self->readBody();
                              });
            return;
        }
        readBody();
    }

    void readBody() {
        http::async_read(
            m_stream, m_buffer, *m_parser,
            [self = shared_from_this()](beast::error_code ec, std::size_t) { self->onRequest(ec); });
    }

    void onRequest(beast::error_code ec) {
        if (ec)
            return fail(ec);
        const auto& in = m_parser->get();
        Request request;
        request.method = std::string(in.method_string());
        request.target = std::string(in.target());
        request.host = std::string(in[http::field::host]);
        if (request.host.empty()) {
            beast::error_code ignored;
            const auto local = m_stream.socket().local_endpoint(ignored);
            request.host = local.address().to_string() + ":" + std::to_string(local.port());
        }
        request.cookie = std::string(in[http::field::cookie]);
        request.body = in.body();
        // All headers are copied in arrival order, duplicates included.
        for (const auto& field : in)
            request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));

        const Response answer = m_simulator.handle(request);
        auto out = std::make_shared<http::response<http::string_body>>();
        out->version(in.version());
        // A reason from the simulator replaces the default phrase, so one 302 can be sent as
        // "Found" or as "Moved Temporarily".
        out->result(static_cast<unsigned>(answer.status));
        if (!answer.reason.empty())
            out->reason(answer.reason);
        // insert keeps repeated names, such as several Set-Cookie headers.
        for (const auto& [name, value] : answer.headers)
            out->insert(name, value);
        out->body() = answer.body;
        // Keep-alive follows the request, and prepare_payload sets Content-Length from the body.
        out->keep_alive(in.keep_alive());
        out->prepare_payload();
        write(out);
    }

    // out is captured so the response lives until written. When need_eof is true, the connection
    // closes; otherwise the next header is read from m_buffer, which may already hold the next
    // request's bytes.
    void write(const std::shared_ptr<http::response<http::string_body>>& out) {
        m_stream.expires_after(kIdleTimeout);
        http::async_write(m_stream, *out,
                          [self = shared_from_this(), out](beast::error_code ec, std::size_t) {
                              if (ec)
                                  return self->fail(ec);
                              if (out->need_eof())
                                  return self->close();
                              self->readHeader();
                          });
    }

    // Only HTTP parse errors get the 400. end_of_stream (client closed between requests),
    // partial_message (closed mid-message), socket errors and timeouts close silently. The 400 has
    // five seconds to go out.
    void fail(beast::error_code ec) {
        // A request that does not parse gets one plain answer before the connection goes.
        if (ec.category() == http::make_error_code(http::error::bad_target).category() &&
            ec != http::error::end_of_stream && ec != http::error::partial_message) {
            auto out = std::make_shared<http::response<http::string_body>>(http::status::bad_request, 11);
            out->set(http::field::content_type, "text/plain");
            out->body() = "bad request: " + ec.message() + "\n";
            out->keep_alive(false);
            out->prepare_payload();
            m_stream.expires_after(std::chrono::seconds(5));
            http::async_write(
                m_stream, *out,
                [self = shared_from_this(), out](beast::error_code, std::size_t) { self->close(); });
            return;
        }
        close();
    }

    // Errors are ignored because the peer may already be gone.
    void close() {
        beast::error_code ignored;
        m_stream.socket().shutdown(tcp::socket::shutdown_send, ignored);
        m_stream.socket().close(ignored);
    }

    beast::tcp_stream m_stream;
    beast::flat_buffer m_buffer;
    std::optional<http::request_parser<http::string_body>> m_parser;
    std::optional<http::response<http::empty_body>> m_continue;
    Simulator& m_simulator;
};

} // namespace

// Reuse_address lets a restart bind a port still held from the last run. With port 0,
// local_endpoint reports the port the system chose. Any step that fails throws.
Server::Server(Simulator& simulator, unsigned short port) : m_simulator(simulator), m_acceptor(m_context) {
    const tcp::endpoint endpoint(asio::ip::address_v4::loopback(), port);
    m_acceptor.open(endpoint.protocol());
    m_acceptor.set_option(asio::socket_base::reuse_address(true));
    m_acceptor.bind(endpoint);
    m_acceptor.listen(asio::socket_base::max_listen_connections);
    m_port = m_acceptor.local_endpoint().port();
}

void Server::run() {
    accept();
    m_context.run();
}

// Posting moves the acceptor close onto the io_context thread, and stopping the context makes run
// return.
void Server::stop() {
    asio::post(m_context, [this] {
        beast::error_code ignored;
        m_acceptor.close(ignored);
        m_context.stop();
    });
}

// An aborted accept or a closed acceptor ends the loop. Other accept errors drop that socket and
// keep accepting.
void Server::accept() {
    m_acceptor.async_accept([this](beast::error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted || !m_acceptor.is_open())
            return;
        if (!ec)
            std::make_shared<Connection>(std::move(socket), m_simulator)->start();
        accept();
    });
}

} // namespace vendrel::sim
