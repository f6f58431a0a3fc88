#pragma once

#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>

namespace vendrel::sim {

class Simulator;

// HTTP/1.1 on 127.0.0.1 only, keep-alive, one io_context thread. Answers every request with the
// simulator; malformed requests get a 400 and lose their connection, nothing more.
class Server {
public:
    // Binds at once (port 0: any free port); throws boost::system::system_error when it cannot.
    Server(Simulator& simulator, unsigned short port);

    unsigned short port() const { return m_port; }
    boost::asio::io_context& context() { return m_context; }

    // Serves until stop(). Open connections are closed when the server is destroyed.
    void run();
    // Safe from any thread and from signal handlers run by the io_context.
    void stop();

private:
    void accept();

    Simulator& m_simulator;
    boost::asio::io_context m_context;
    boost::asio::ip::tcp::acceptor m_acceptor;
    unsigned short m_port = 0;
};

} // namespace vendrel::sim
