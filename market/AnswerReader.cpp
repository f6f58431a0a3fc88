#include "market/AnswerReader.h"

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "market/HttpError.h"

#include <boost/beast/http/error.hpp>
#include <boost/beast/http/parser.hpp>
#include <boost/beast/http/string_body.hpp>

#include <optional>

namespace vendrel::market {

namespace http = boost::beast::http;

namespace {

// Reads the status line and header lines from the bytes the parser has accepted for the header.
// The parser validated them; they are read here again because its field list groups equal names
// together, while captures and cookies want the lines in the order the server sent them.
void readHeaderBlock(std::string_view block, std::string& statusLine,
                     std::vector<std::pair<std::string, std::string>>& headers) {
    headers.clear();
    std::size_t pos = 0;
    bool first = true;
    while (pos < block.size()) {
        std::size_t end = block.find('\n', pos);
        if (end == std::string_view::npos)
            end = block.size();
        std::string_view line = block.substr(pos, end - pos);
        pos = end + 1;
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (first && line.empty())
            continue; // blank lines a server left before the status line
        if (first) {
            statusLine = std::string(line);
            first = false;
        } else if (line.empty()) {
            break;
        } else if ((line.front() == ' ' || line.front() == '\t') && !headers.empty()) {
            std::string& value = headers.back().second; // an old-style continuation line
            value += ' ';
            value += base::trimmed(line, base::TrimSet::SpacesAndTabs);
        } else {
            const std::size_t colon = line.find(':');
            headers.emplace_back(
                std::string(base::trimmed(line.substr(0, colon), base::TrimSet::SpacesAndTabs)),
                std::string(base::trimmed(line.substr(colon + 1), base::TrimSet::SpacesAndTabs)));
        }
    }
}

} // namespace

const std::string* HttpAnswer::header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (base::equalsIgnoreAsciiCase(key, name))
            return &value;
    }
    return nullptr;
}

struct AnswerReader::Parser {
    http::response_parser<http::string_body> beast;
};

AnswerReader::AnswerReader(std::string where, std::function<void(const HttpAnswer&)> onHead)
    : m_where(std::move(where)), m_onHead(std::move(onHead)) {
    startAnswer();
}

AnswerReader::~AnswerReader() = default;

void AnswerReader::startAnswer() {
    m_parser = std::make_unique<Parser>();
    auto& parser = m_parser->beast;
    parser.body_limit(kBodyLimit);
    parser.header_limit(static_cast<std::uint32_t>(kHeaderLimit));
    // Not eager until the header is done: an eager parser given the header and the first body
    // bytes in one piece goes on into the body and loses its own body-limit error, then reserves
    // the declared length (std::bad_alloc for a huge one). Stopping after the header lets the
    // declared length be judged first.
    parser.eager(false);
    m_answer = HttpAnswer();
    m_head.clear();
}

std::size_t AnswerReader::feed(std::string_view data) {
    std::size_t usedAll = 0;
    while (!m_done && usedAll < data.size()) {
        auto& parser = m_parser->beast;
        const bool hadHeader = parser.is_header_done();
        const std::string_view rest = data.substr(usedAll);
        boost::system::error_code ec;
        const std::size_t used = parser.put(boost::asio::const_buffer(rest.data(), rest.size()), ec);
        usedAll += used;
        if (!hadHeader) {
            m_head.append(rest.substr(0, used));
            // The parser takes header lines one by one as they complete and bounds only what it is
            // handed in one call, so a block that arrives in pieces is counted here as a whole: the
            // lines taken so far, and, while the block is still open, every byte after them.
            const std::size_t open = parser.is_header_done() ? 0 : rest.size() - used;
            if (m_head.size() + open > kHeaderLimit)
                throw HttpError("answer from " + m_where + " has a header block larger than 64 KiB");
        }
        if (!hadHeader && parser.is_header_done()) {
            readHeaderBlock(m_head, m_answer.statusLine, m_answer.headers);
            m_answer.status = static_cast<int>(parser.get().result_int());
            if (m_onHead)
                m_onHead(m_answer);
            const auto declared = parser.content_length();
            if (ec == http::error::body_limit || (declared && *declared > kBodyLimit))
                throw HttpError("answer from " + m_where + " has a body larger than 64 MiB");
            parser.eager(true);
        }
        if (ec == http::error::need_more)
            break;
        if (ec == http::error::header_limit)
            throw HttpError("answer from " + m_where + " has a header block larger than 64 KiB");
        if (ec == http::error::body_limit)
            throw HttpError("answer from " + m_where + " has a body larger than 64 MiB");
        if (ec)
            throw HttpError("malformed answer from " + m_where + ": " + ec.message());
        if (parser.is_done()) {
            if (m_answer.status >= 100 && m_answer.status < 200) {
                startAnswer(); // an interim answer ("100 Continue"): the real one follows
                continue;
            }
            m_answer.keepAlive = parser.get().keep_alive();
            m_answer.body = parser.release().body();
            m_done = true;
        } else if (used == 0) {
            break;
        }
    }
    return usedAll;
}

void AnswerReader::finish() {
    if (m_done)
        return;
    auto& parser = m_parser->beast;
    boost::system::error_code ec;
    if (parser.is_header_done())
        parser.put_eof(ec);
    if (!parser.is_header_done() || ec || !parser.is_done())
        throw AnswerCutShort("connection closed by " + m_where + " before the answer was complete");
    m_answer.keepAlive = false;
    m_answer.body = parser.release().body();
    m_done = true;
}

bool AnswerReader::done() const {
    return m_done;
}

HttpAnswer AnswerReader::take() {
    return std::move(m_answer);
}

} // namespace vendrel::market
