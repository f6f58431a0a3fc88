// The HTTP answer reader, given the same bytes in one piece and cut into pieces of made-up sizes,
// must reach the same outcome: the same answer with the same heads before it, or a failure, and
// always an HttpError when it fails. The words of a failure may differ: a malformed header is
// judged once it is complete, so bytes cut short after a bad line fail as an incomplete answer.
// The first input byte chooses how the bytes are cut.
#include "market/AnswerReader.h"
#include "market/HttpError.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using vendrel::market::AnswerReader;
using vendrel::market::HttpAnswer;
using vendrel::market::HttpError;

struct Outcome {
    std::vector<HttpAnswer> heads; // every head seen, interim ones included
    std::optional<HttpAnswer> answer;
    std::size_t left = 0; // bytes after the answer, left for whatever follows

    bool operator==(const Outcome& other) const {
        auto same = [](const HttpAnswer& a, const HttpAnswer& b) {
            return a.status == b.status && a.statusLine == b.statusLine && a.headers == b.headers &&
                   a.body == b.body && a.keepAlive == b.keepAlive;
        };
        if (answer.has_value() != other.answer.has_value())
            return false;
        if (!answer)
            return true;
        if (heads.size() != other.heads.size() || left != other.left)
            return false;
        for (std::size_t i = 0; i < heads.size(); ++i) {
            if (!same(heads[i], other.heads[i]))
                return false;
        }
        return same(*answer, *other.answer);
    }
};

Outcome read(std::string_view bytes, const std::vector<std::size_t>& cuts) {
    Outcome outcome;
    AnswerReader reader("fuzz:80", [&outcome](const HttpAnswer& head) { outcome.heads.push_back(head); });
    std::string pending;
    std::size_t at = 0;
    try {
        for (std::size_t n : cuts) {
            const std::string_view piece = bytes.substr(at, n);
            pending.append(piece);
            at += piece.size();
            pending.erase(0, reader.feed(pending));
            if (reader.done())
                break;
        }
        if (!reader.done())
            reader.finish();
        outcome.answer = reader.take();
        if (outcome.answer->body.size() > AnswerReader::kBodyLimit)
            std::abort();
        outcome.left = pending.size() + (bytes.size() - at);
    } catch (const HttpError&) {
        outcome.answer.reset(); // failed: whatever was read before counts for nothing
    }
    return outcome;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    const unsigned cutSeed = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);

    std::vector<std::size_t> cuts;
    unsigned state = cutSeed * 2654435761u + 1;
    for (std::size_t sum = 0; sum < bytes.size();) {
        state = state * 1103515245u + 12345u;
        const std::size_t n = 1 + (state >> 16) % (1 + cutSeed % 64);
        cuts.push_back(n);
        sum += n;
    }
    const Outcome whole = read(bytes, {bytes.size()});
    const Outcome pieces = read(bytes, cuts);
    if (!(whole == pieces))
        std::abort();
    return 0;
}
