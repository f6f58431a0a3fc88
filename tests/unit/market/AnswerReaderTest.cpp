#include "market/AnswerReader.h"
#include "market/HttpError.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

using namespace vendrel::market;
using namespace std::string_literals;

namespace {

struct Outcome {
    std::string body; // "failed: " + message on failure
    std::size_t heads = 0;
    std::string head;     // the last head seen: its status line, then "name=value" lines
    std::size_t left = 0; // bytes after the answer
};

// Hands the bytes over in pieces of at most `piece` bytes, as reads from a socket would.
Outcome read(const std::string& bytes, std::size_t piece) {
    Outcome outcome;
    AnswerReader reader("server:80", [&outcome](const HttpAnswer& head) {
        ++outcome.heads;
        outcome.head = head.statusLine;
        for (const auto& [name, value] : head.headers)
            outcome.head += "\n" + name + "=" + value;
    });
    std::string pending;
    std::size_t at = 0;
    try {
        while (!reader.done() && at < bytes.size()) {
            pending += bytes.substr(at, piece);
            at += piece;
            pending.erase(0, reader.feed(pending));
        }
        if (!reader.done())
            reader.finish();
        outcome.body = reader.take().body;
        outcome.left = pending.size() + (at < bytes.size() ? bytes.size() - at : 0);
    } catch (const HttpError& e) {
        outcome.body = "failed: "s + e.what();
    }
    return outcome;
}

struct Case {
    const char* name;
    std::string bytes;
    std::string body;
    std::size_t heads;
    std::size_t left;
    std::string head = {}; // of the answer, when it is read
};

class AnswerReaderCut : public testing::TestWithParam<Case> {};

// Every size of read, from one byte to all of them at once: the parser takes a status line by
// itself when the rest of the header has not come yet, and an interim answer leaves the next
// answer's first bytes behind it in the same read.
TEST_P(AnswerReaderCut, SameOutcomeWhereverTheReadsEnd) {
    const Case& c = GetParam();
    for (std::size_t piece = 1; piece <= c.bytes.size(); ++piece) {
        SCOPED_TRACE(piece);
        const Outcome outcome = read(c.bytes, piece);
        EXPECT_EQ(outcome.body, c.body);
        if (outcome.body.rfind("failed: ", 0) != 0) {
            EXPECT_EQ(outcome.heads, c.heads);
            EXPECT_EQ(outcome.left, c.left);
            EXPECT_EQ(outcome.head, c.head);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, AnswerReaderCut,
    testing::Values(
        Case{"length", "HTTP/1.1 200 OK\r\nContent-Length: 5\r\nSet-Cookie: a=1\r\n\r\nhelloNEXT", "hello", 1,
             4, "HTTP/1.1 200 OK\nContent-Length=5\nSet-Cookie=a=1"},
        Case{"chunked", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\n0\r\n\r\n", "abc",
             1, 0, "HTTP/1.1 200 OK\nTransfer-Encoding=chunked"},
        Case{"until close", "HTTP/1.0 200 OK\r\nServer: x\r\n  folded\r\n\r\nall of it", "all of it", 1, 0,
             "HTTP/1.0 200 OK\nServer=x folded"},
        Case{"interim first",
             "HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nSet-Cookie: a=1\r\nContent-Length: 2\r\n\r\nok",
             "ok", 2, 0, "HTTP/1.1 200 OK\nSet-Cookie=a=1\nContent-Length=2"},
        Case{"declared length over the bound, body along",
             "HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nabc",
             "failed: answer from server:80 has a body larger than 64 MiB", 0, 0},
        Case{"huge declared length, body along", "HTTP/1.1 200 OK\r\nContent-Length: 68719476736\r\n\r\nabc",
             "failed: answer from server:80 has a body larger than 64 MiB", 0, 0},
        Case{"cut short", "HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc",
             "failed: connection closed by server:80 before the answer was complete", 0, 0},
        Case{"bad chunk", "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\nzz\r\n",
             "failed: malformed answer from server:80: bad chunk", 0, 0}),
    [](const testing::TestParamInfo<Case>& caseInfo) {
        std::string name = caseInfo.param.name;
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// A header block (status line to the blank line, both included) of exactly `size` bytes, made of
// short lines as real headers are, so the parser takes it line by line.
std::string headerBlockOf(std::size_t size) {
    std::string block = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n";
    const std::string end = "\r\n";
    while (block.size() + end.size() < size) {
        const std::size_t room = size - block.size() - end.size();
        // "X-Fill: " and CR LF take 10 bytes; keep what is left for a last line of at least 11.
        const std::size_t line = room <= 120 ? room : std::min<std::size_t>(100, room - 11);
        block += "X-Fill: " + std::string(line - 10, 'f') + "\r\n";
    }
    return block + end;
}

// `size` bytes of a header block that does not end: whole lines up to 60000 bytes, then one line
// that runs on without its line end.
std::string openHeaderBlockOf(std::size_t size) {
    std::string block = headerBlockOf(60000);
    block.resize(block.size() - 2); // no blank line
    block += "X-Open: ";
    return block + std::string(size - block.size(), 'o');
}

TEST(AnswerReader, HeaderBlockLimitHoldsHoweverTheBlockArrives) {
    struct Size {
        std::size_t bytes;
        bool accepted;
        bool open = false; // the block's last line goes on and on: the limit counts it too
    } const sizes[] = {{AnswerReader::kHeaderLimit, true},
                       {AnswerReader::kHeaderLimit + 1, false},
                       {70600, false}, // arrived in 32 KB pieces, it used to pass
                       {130000, false},
                       {AnswerReader::kHeaderLimit + 1, false, true},
                       {70000, false, true}};
    for (const Size& size : sizes) {
        const std::string block = size.open ? openHeaderBlockOf(size.bytes) : headerBlockOf(size.bytes);
        ASSERT_EQ(block.size(), size.bytes);
        for (const std::size_t piece :
             {std::size_t{1}, std::size_t{1000}, std::size_t{32} * 1024, block.size() + 2}) {
            SCOPED_TRACE(std::to_string(size.bytes) + (size.open ? " open" : "") + " bytes in pieces of " +
                         std::to_string(piece));
            const Outcome outcome = read(block + "ok", piece);
            EXPECT_EQ(outcome.body, size.accepted ? "ok"
                                                  : "failed: answer from server:80 has a header block larger "
                                                    "than 64 KiB");
        }
    }
}

} // namespace
