#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::market {

// One answer of the marketplace as it arrived.
struct HttpAnswer {
    int status = 0;
    std::string statusLine;                                   // exactly as received, without its line end
    std::vector<std::pair<std::string, std::string>> headers; // in the order the server sent them
    std::string body;
    bool keepAlive = false; // the connection may carry the next request

    // The value of the first header with that name (case ignored); null when there is none.
    const std::string* header(std::string_view name) const;
};

// Reads one HTTP/1.1 answer from the bytes of a connection as they come in, however they are cut:
// interim 1xx answers are skipped, the header lines are kept in the order sent, and the header
// block and the body are bounded, a declared body length being judged before any body byte is
// taken. It does no networking, so the session hands it what it reads and the fuzz target what
// it makes up.
class AnswerReader {
public:
    static constexpr std::size_t kBodyLimit = 64u << 20;
    static constexpr std::size_t kHeaderLimit = 64u << 10;

    // where ("host:port") names the server in failure messages; onHead, when set, sees the status
    // and header lines of every answer, interim ones included, as soon as they are complete (the
    // body is still empty then).
    explicit AnswerReader(std::string where, std::function<void(const HttpAnswer&)> onHead = {});
    ~AnswerReader();
    AnswerReader(const AnswerReader&) = delete;
    AnswerReader& operator=(const AnswerReader&) = delete;

    // Takes bytes from the front of data and returns how many it used. Bytes not used are to be
    // handed again, followed by the next ones read, unless the answer is done (then they belong to
    // whatever the server sends next). Throws HttpError for a malformed or oversized answer.
    std::size_t feed(std::string_view data);
    // The server closed the connection: an answer read until close is complete now; any other
    // unfinished answer throws AnswerCutShort.
    void finish();
    bool done() const;
    // The complete answer, once done().
    HttpAnswer take();

private:
    struct Parser;
    void startAnswer();

    std::string m_where;
    std::function<void(const HttpAnswer&)> m_onHead;
    std::unique_ptr<Parser> m_parser;
    HttpAnswer m_answer;
    // The bytes the parser took while the header was incomplete: it takes a whole status line
    // before the rest of the header has come, so the header block is not in one piece of input.
    std::string m_head;
    bool m_done = false;
};

} // namespace vendrel::market
