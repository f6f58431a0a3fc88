// Per-request time of HttpSession GETs on a kept-alive connection, beside curl fetching the same
// page from the same loopback server in the same run. curl gets all URLs in one invocation, so it
// too reuses one connection; its process start is reported apart (total / N) and taken out
// (marginal: the time N more requests add).
//
// Usage: bench_http [requests per round, default 2000] [rounds, default 5]

#include "market/HttpSession.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// A keep-alive loopback server that answers every GET with the same page.
class PageServer {
public:
    // Builds the whole answer once, then listens on loopback and accepts connections on its own
    // thread until destruction.
    explicit PageServer(std::size_t pageBytes) {
        std::string page = "<html><body>";
        // Each item adds 14 bytes. For 20480 bytes, 1461 items bring the page from 12 to 20466
        // bytes, and the closing tags make it exactly 20480.
        while (page.size() + 15 < pageBytes)
            page += "<li>item</li>\n";
        page += "</body></html>";
        m_answer = "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=GBK\r\nContent-Length: " +
                   std::to_string(page.size()) + "\r\n\r\n" + page;
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // The port in addr is zero, so the kernel picks a free one, and getsockname reads it back.
        if (::bind(m_fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(m_fd, 16) != 0)
            throw std::runtime_error("cannot listen on loopback");
        socklen_t len = sizeof addr;
        ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&addr), &len);
        m_port = ntohs(addr.sin_port);
        m_acceptor = std::thread([this] { acceptLoop(); });
    }

    // Teardown order matters. Shutting the listening socket down makes the blocked accept fail, so
    // acceptLoop returns and can be joined. Only then is m_clients stable. Shutting each client
    // down makes its recv return, so every serve thread ends before its socket is closed.
    ~PageServer() {
        ::shutdown(m_fd, SHUT_RDWR);
        m_acceptor.join();
        ::close(m_fd);
        std::lock_guard<std::mutex> lock(m_mutex);
        for (int fd : m_clients)
            ::shutdown(fd, SHUT_RDWR);
        for (std::thread& t : m_threads)
            t.join();
        for (int fd : m_clients)
            ::close(fd);
    }

    std::string url() const {
        return "http://127.0.0.1:" + std::to_string(m_port) + "/auction/list.htm?page=1";
    }
    std::size_t answerBytes() const { return m_answer.size(); }
    int connections() const { return m_connections.load(); }

private:
    // One thread per connection. Every fd and thread is kept so that the destructor can stop and
    // join them.
    void acceptLoop() {
        for (;;) {
            const int fd = ::accept(m_fd, nullptr, nullptr);
            if (fd < 0)
                return;
            ++m_connections;
            int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            std::lock_guard<std::mutex> lock(m_mutex);
            m_clients.push_back(fd);
            m_threads.emplace_back([this, fd] { serve(fd); });
        }
    }

    // Serves requests on one connection in a loop, which keeps it alive. A request is taken as
    // ended at its blank line, and any body is not read.
    void serve(int fd) {
        std::string pending;
        char buffer[16384];
        for (;;) {
            std::size_t end;
            while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
                const ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
                if (got <= 0)
                    return;
                pending.append(buffer, static_cast<std::size_t>(got));
            }
            // Bytes past the blank line stay in pending, so a request that arrived with the
            // previous one is answered next.
            pending.erase(0, end + 4);
            std::size_t sent = 0;
            while (sent < m_answer.size()) {
                // MSG_NOSIGNAL turns a closed peer into an error return instead of SIGPIPE ending
                // the benchmark.
                const ssize_t n = ::send(fd, m_answer.data() + sent, m_answer.size() - sent, MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                sent += static_cast<std::size_t>(n);
            }
        }
    }

    std::string m_answer;
    int m_fd = -1;
    std::uint16_t m_port = 0;
    // Counted on the acceptor thread and read from main, hence atomic.
    std::atomic<int> m_connections{0};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<int> m_clients;
    std::vector<std::thread> m_threads;
};

// Returns the total seconds of the timed GETs, and the caller divides by requests. Summing the
// sizes gives the loop a result that is checked.
double sessionRound(const std::string& url, int requests) {
    vendrel::market::HttpSession session;
    session.get(url); // the connection is opened outside the measured time
    const auto start = Clock::now();
    std::size_t bytes = 0;
    for (int i = 0; i < requests; ++i)
        bytes += session.get(url).size();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (bytes == 0)
        throw std::runtime_error("empty pages");
    return seconds;
}

// Times the whole curl process, start-up included, from spawn to exit. Any exit other than status
// 0 throws.
double curlRun(const std::string& url, int requests) {
    // Started without a shell: the URL list is longer than one shell argument may be.
    std::vector<std::string> args = {"curl", "-s", "--keepalive", "-o", "/dev/null"};
    // The same URL N times in one invocation, so curl reuses its connection.
    args.insert(args.end(), static_cast<std::size_t>(requests), url);
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Only the first URL goes to -o; the others' pages would go to standard output.
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    const auto start = Clock::now();
    pid_t pid = 0;
    // posix_spawnp looks curl up in PATH.
    const int spawned = posix_spawnp(&pid, "curl", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        throw std::runtime_error("cannot start curl");
    int status = 0;
    ::waitpid(pid, &status, 0);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("curl failed with status " + std::to_string(status));
    return seconds;
}

// Sorts a copy and takes the element at size/2: index 2 of 5 values. For an even count it takes
// the upper of the two middle values.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    // A missing or non-numeric count reads as 0 from atoi and is raised to the minimum of 10
    // requests and 1 round.
    const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 2000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    try {
        PageServer server(std::size_t{20} * 1024);
        const std::string url = server.url();
        curlRun(url, 10); // warm the page cache for the curl binary

        std::vector<double> session, curlTotal, curlMarginal;
        for (int r = 0; r < rounds; ++r) {
            session.push_back(sessionRound(url, requests) / requests);
            const double single = curlRun(url, requests);
            // Both runs pay the process start once, so their difference leaves only N requests.
            // With 0.5 s for 2000 and 0.8 s for 4000, the marginal cost is 0.3 s / 2000 = 150 us.
            const double twice = curlRun(url, 2 * requests);
            curlTotal.push_back(single / requests);
            curlMarginal.push_back((twice - single) / requests);
        }
        const double s = median(session) * 1e6;
        const double ct = median(curlTotal) * 1e6;
        const double cm = median(curlMarginal) * 1e6;
        std::printf("answer size           %zu bytes, %d requests per round, median of %d rounds\n",
                    server.answerBytes(), requests, rounds);
        std::printf("HttpSession GET       %8.1f us/request\n", s);
        std::printf("curl, total / N       %8.1f us/request (process start included)\n", ct);
        std::printf("curl, marginal        %8.1f us/request (process start taken out)\n", cm);
        // One connection per session round and per curl run shows that both kept theirs alive.
        std::printf("connections opened    %d for %d session rounds and %d curl runs\n", server.connections(),
                    rounds, 2 * rounds + 1);
        // Values above 1 mean HttpSession is slower per request than curl.
        std::printf("ratio session/curl    %8.2f against total, %.2f against marginal (goal <= 1.2)\n",
                    s / ct, s / cm);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_http: %s\n", e.what());
        return 1;
    }
    return 0;
}
