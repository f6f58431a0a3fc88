/*
 * Runs HttpSession against a RecordingServer on the loopback address. The server answers each
 * request with the next queued reply and records every request's bytes and the number of the
 * connection it arrived on. A test queues its replies first, then makes calls and compares what
 * was sent with what came back. HttpError's message is the status line for a non-success answer,
 * and a description for a network or size failure. The tests cover request layout, connection
 * reuse, answer framing, Expect handling, retries, compression, size limits, time-outs, the stop
 * signal and address parsing.
 */
#include "Compress.h"
#include "RecordingServer.h"

#include "market/HttpSession.h"
#include "market/RequestFailure.h"
#include "market/StopSignal.h"
#include "market/Url.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <thread>

using namespace vendrel::market;
using namespace std::string_literals;
using vendrel::market::test::compressed;
using vendrel::market::test::OnExpect;
using vendrel::market::test::RecordingServer;
using vendrel::market::test::ScriptedReply;

namespace {

// Makes a request expected to fail and returns the failure as text. A success yields "(no
// failure)", so a comparison with an expected message fails visibly either way.
std::string failureOf(HttpSession& session, const std::string& url) {
    try {
        session.get(url);
    } catch (const HttpError& e) {
        return e.what();
    } catch (const std::exception& e) {
        // Anything but HttpError escapes the chores' handling of failed requests.
        return std::string("not an HttpError: ") + e.what();
    }
    return "(no failure)";
}

// Returns the body on success, or "failed: " plus the message, so one table can check both
// outcomes with a prefix match.
std::string failureOrBody(HttpSession& session, const std::string& url) {
    try {
        return session.get(url);
    } catch (const HttpError& e) {
        return std::string("failed: ") + e.what();
    }
}

// With nothing set, a request carries just these three header lines in this order. The path and
// query go out exactly as written, percent escapes untouched; the second reply serves the
// "/search?" request.
TEST(HttpSession, NewSessionSendsOnlyHostAcceptAndUserAgent) {
    RecordingServer server;
    server.reply(RecordingServer::ok("page"));
    server.reply(RecordingServer::ok(""));
    HttpSession session;

    EXPECT_EQ(session.get(server.url("/auction/list.htm?a=1&b=%B5")), "page");
    EXPECT_EQ(server.lastRequest().bytes, "GET /auction/list.htm?a=1&b=%B5 HTTP/1.1\r\n"
                                          "Host: " +
                                              server.host() +
                                              "\r\n"
                                              "Accept: text/html, */*\r\n"
                                              "User-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n"
                                              "\r\n");
    // A trailing "?" is part of the address as written and goes out with it.
    session.get(server.url("/search?"));
    EXPECT_EQ(server.lastRequest().requestLine(), "GET /search? HTTP/1.1");
}

// The first get stores sid, so the post carries a Cookie line. The expected order is Host, then
// Content-Type and Content-Length for a post, then the settable headers in a fixed order unrelated
// to the order of the setHeader calls, then Cookie, then the extra lines as given.
TEST(HttpSession, EveryHeaderGoesOutInItsFixedOrderAndStays) {
    RecordingServer server;
    server.reply(RecordingServer::ok("", "Set-Cookie: sid=42; Path=/\r\n"));
    server.reply(RecordingServer::ok(""));
    server.reply(RecordingServer::ok(""));
    HttpSession session;
    session.get(server.url("/start"));

    session.setHeader(HttpSession::Header::UserAgent, "UA/1");
    session.setHeader(HttpSession::Header::Referer, "http://stock.example/r");
    session.setHeader(HttpSession::Header::AcceptEncoding, "gzip, deflate");
    session.setHeader(HttpSession::Header::AcceptLanguage, "zh-cn");
    session.setHeader(HttpSession::Header::Accept, "*/*");
    session.setHeader(HttpSession::Header::Connection, "Keep-Alive");
    session.setExtraHeaders({"Expect: 100-continue", "X-Two: 2"});
    session.post(server.url("/form"), "a=1");
    EXPECT_EQ(server.lastRequest().bytes, "POST /form HTTP/1.1\r\n"
                                          "Host: " +
                                              server.host() +
                                              "\r\n"
                                              "Content-Type: application/x-www-form-urlencoded\r\n"
                                              "Content-Length: 3\r\n"
                                              "Connection: Keep-Alive\r\n"
                                              "Accept: */*\r\n"
                                              "Accept-Language: zh-cn\r\n"
                                              "Accept-Encoding: gzip, deflate\r\n"
                                              "Referer: http://stock.example/r\r\n"
                                              "User-Agent: UA/1\r\n"
                                              "Cookie: sid=42\r\n"
                                              "Expect: 100-continue\r\n"
                                              "X-Two: 2\r\n"
                                              "\r\n"
                                              "a=1");

    // The values stay for later requests; an emptied one is no longer sent, and a value cannot
    // smuggle in a header line of its own.
    session.setHeader(HttpSession::Header::AcceptEncoding, "");
    // The CR and LF are removed rather than ending the line, so the text after them stays part of
    // the Referer value.
    session.setHeader(HttpSession::Header::Referer, "http://x/\r\nX-Evil: 1");
    session.get(server.url("/next"));
    const auto next = server.lastRequest();
    EXPECT_EQ(next.header("Accept-Language"), "zh-cn");
    EXPECT_EQ(next.header("Accept-Encoding"), "");
    EXPECT_EQ(next.header("X-Evil"), "");
    EXPECT_EQ(next.header("Referer"), "http://x/X-Evil: 1");
    EXPECT_EQ(next.header("Expect"), "100-continue");
}

// Trimming removes blanks and control characters at both ends only. Then each CR LF, lone CR or
// lone LF becomes one "&". Content-Length always matches the body as sent, which is 0 for " \r\n
// ".
TEST(HttpSession, PostBodyIsTrimmedAndLineBreaksBecomeAmpersands) {
    struct Case {
        std::string given;
        std::string sent;
    } const cases[] = {
        {"a=1&b=x y&c=%B5", "a=1&b=x y&c=%B5"}, // sent byte for byte, nothing escaped
        {"  \t a=1&b=2 \r\n", "a=1&b=2"},       // blanks and control characters at both ends
        {"\x01"
         "a=1\x1f",
         "a=1"},                                        // control characters at both ends
        {"a=1\r\nb=2\rc=3\nd=4", "a=1&b=2&c=3&d=4"},    // CR LF, CR and LF alike
        {"a=1\r\n\r\nb=2", "a=1&&b=2"},                 // each line break counts
        {"n=\xB5\xC7 \xC2\xBC", "n=\xB5\xC7 \xC2\xBC"}, // GBK bytes and inner blanks kept
        {" \r\n ", ""},
    };
    RecordingServer server;
    HttpSession session;
    for (const Case& c : cases) {
        server.reply(RecordingServer::ok(""));
        session.post(server.url("/p"), c.given);
        const auto request = server.lastRequest();
        EXPECT_EQ(request.body(), c.sent) << "given " << c.given;
        EXPECT_EQ(request.header("Content-Length"), std::to_string(c.sent.size())) << "given " << c.given;
    }
}

// Traced: /1 opens connection 1 and /2 reuses it. The post opens 2, and /4 and /5 reuse it. /5's
// "Connection: close" sends /6 to 3, and the drop sends /7 to 4. The post /8 opens 5 and /9 reuses
// it, but /9's HTTP/1.0 answer sends /10 to 6. A post never takes a kept connection, yet the one
// it opens serves the gets after it.
TEST(HttpSession, GetsReuseKeptAliveConnectionsAndPostsNever) {
    RecordingServer server;
    server.reply(RecordingServer::ok("1"));
    server.reply(RecordingServer::ok("2"));
    server.reply(RecordingServer::ok("3"));
    server.reply(RecordingServer::ok("4"));
    server.reply(RecordingServer::ok("5", "Connection: close\r\n"));
    server.reply(RecordingServer::ok("6"));
    server.reply(RecordingServer::ok("7"));
    server.reply(RecordingServer::ok("8"));
    server.reply("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\n9");
    server.reply(RecordingServer::ok("10"));
    HttpSession session;
    session.get(server.url("/1"));
    session.get(server.url("/2"));
    session.post(server.url("/3"), "x=1");
    session.get(server.url("/4"));
    session.get(server.url("/5"));
    session.get(server.url("/6"));
    session.dropConnection();
    session.get(server.url("/7"));
    session.post(server.url("/8"), "x=1");
    session.get(server.url("/9"));
    session.get(server.url("/10"));

    std::vector<int> connections;
    for (const auto& r : server.requests())
        connections.push_back(r.connection);
    // Post on a new connection; "Connection: close", a drop and an HTTP/1.0 answer end reuse.
    EXPECT_EQ(connections, (std::vector<int>{1, 1, 2, 2, 2, 3, 4, 5, 5, 6}));
}

// The sleep lets the session see the close before /2, which then goes out once on connection 2
// with no error.
TEST(HttpSession, ConnectionClosedByServerWhileIdleIsReplacedWithoutFailure) {
    RecordingServer server;
    ScriptedReply first{RecordingServer::ok("1")};
    first.closeAfter = true; // closes although the answer allowed keep-alive
    server.reply(first);
    server.reply(RecordingServer::ok("2"));
    HttpSession session;
    session.get(server.url("/1"));
    std::this_thread::sleep_for(std::chrono::milliseconds(50)); // let the close arrive
    EXPECT_EQ(session.get(server.url("/2")), "2");
    EXPECT_EQ(server.requests().size(), 2u);
    EXPECT_EQ(server.lastRequest().connection, 2);
}

// Each framing must give exactly the body. The cases are a Content-Length count, chunks with their
// extensions ignored, a body read until close, interim 1xx answers skipped, a 204 with no body,
// and binary bytes including NUL. The second constructor argument is the read time-out in
// milliseconds.
TEST(HttpSession, AnswerFramings) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        std::string body;
    } const cases[] = {
        {"content-length", {"HTTP/1.1 200 OK\r\nContent-Length: 5\r\n\r\nhello"}, "hello"},
        {"chunked",
         {"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n7;ext=1\r\n, "
          "world\r\n0\r\n\r\n"},
         "hello, world"},
        {"until close",
         {"HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n\r\nuntil the end\r\n", 0, true},
         "until the end\r\n"},
        {"100 then 200",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok"},
         "ok"},
        {"two interim answers",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 100 Continue\r\nX: y\r\n\r\nHTTP/1.1 201 "
          "Created\r\nContent-Length: 1\r\n\r\nc"},
         "c"},
        {"204 without body", {"HTTP/1.1 204 No Content\r\n\r\n"}, ""},
        {"bytes untouched",
         {"HTTP/1.1 200 OK\r\nContent-Length: 4\r\n\r\n\xB5\xC7\x00\xFF"s},
         "\xB5\xC7\x00\xFF"s},
        {"dripped byte by byte",
         {"HTTP/1.1 200 OK\r\nContent-Length: 3\r\n\r\nabc", 0, false, false, 1},
         "abc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        server.reply(c.reply);
        HttpSession session(nullptr, 5000);
        EXPECT_EQ(failureOrBody(session, server.url("/")), c.body);
        if (std::string(c.name) == "100 then 200") {
            // lastHeaders holds the final answer's header lines joined by CR LF, without the
            // status line or a trailing break.
            EXPECT_EQ(session.lastHeaders(), "Content-Length: 2"); // the interim answer's are gone
        }
    }
}

// A 417 answer to a request that carries an Expect line makes the session send the same request
// once more with only that line removed. The line stays set for later requests; get and post
// behave alike.
TEST(HttpSession, RefusedExpectationIsRepeatedOnceWithoutItsLine) {
    const std::string refused = "HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\n\r\n";
    for (const bool post : {false, true}) {
        SCOPED_TRACE(post ? "post" : "get");
        RecordingServer server;
        server.reply(refused);
        server.reply(RecordingServer::ok("page"));
        server.reply(RecordingServer::ok("later"));
        HttpSession session;
        session.setExtraHeaders({"Expect: 100-continue", "X-Two: 2"});
        const std::string url = server.url("/form");
        EXPECT_EQ(post ? session.post(url, "a=1") : session.get(url), "page");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 2u);
        // The repeat is the same request, byte for byte, but for the one line.
        std::string without = requests[0].bytes;
        const std::size_t line = without.find("Expect: 100-continue\r\n");
        ASSERT_NE(line, std::string::npos);
        without.erase(line, std::string("Expect: 100-continue\r\n").size());
        EXPECT_EQ(requests[1].bytes, without);
        // Later requests carry the line again.
        session.get(server.url("/next"));
        EXPECT_EQ(server.lastRequest().header("Expect"), "100-continue");
    }

    // Refused again without the line, or refused although no line was sent: the request fails.
    RecordingServer server;
    server.reply(refused);
    server.reply(refused);
    server.reply(refused);
    HttpSession session;
    session.setExtraHeaders({"Expect: 100-continue"});
    // The first call goes out twice and fails on the second 417.
    EXPECT_EQ(failureOf(session, server.url("/a")), "HTTP/1.1 417 Expectation Failed");
    EXPECT_EQ(server.requests().size(), 2u);
    session.setExtraHeaders({});
    // With the extra lines cleared, a 417 is not repeated, so only one more request arrives.
    EXPECT_EQ(failureOf(session, server.url("/b")), "HTTP/1.1 417 Expectation Failed");
    EXPECT_EQ(server.requests().size(), 3u);
}

// With an Expect line set, a post sends its head alone and waits. OnExpect sets the server's
// reaction: send 100 Continue, say nothing, or give a final answer at once. The get afterwards
// shows whether the post's connection was kept.
TEST(HttpSession, PostCarryingExpectHoldsItsBodyUntilTheServerSaysContinue) {
    const std::string early = "HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n";
    const std::string refused = "HTTP/1.1 417 Expectation Failed\r\nContent-Length: 0\r\n\r\n";
    struct Case {
        const char* name;
        OnExpect onExpect;
        std::string reply;
        std::string result;   // the body, or the failure
        bool bodySent;        // the first request arrived with its body
        std::size_t requests; // requests the server saw
    } const cases[] = {
        // The body goes after "100 Continue" and the answer is read as usual.
        {"continue", OnExpect::Continue, RecordingServer::ok("page"), "page", true, 1},
        // A server that says nothing gets the body after a while all the same.
        {"silent server", OnExpect::Ignore, RecordingServer::ok("page"), "page", true, 1},
        // A final answer before the leave: the body never goes.
        {"answer at once", OnExpect::AnswerAtOnce, early, "HTTP/1.1 403 Forbidden", false, 1},
        // A refusal before the leave: the request goes once more without the line, body and all.
        {"refused at once", OnExpect::AnswerAtOnce, refused, "again", false, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        ScriptedReply first{c.reply};
        first.onExpect = c.onExpect;
        server.reply(first);
        server.reply(RecordingServer::ok("again"));
        server.reply(RecordingServer::ok("next"));
        HttpSession session(nullptr, 5000);
        session.setExtraHeaders({"Expect: 100-continue"});
        try {
            EXPECT_EQ(session.post(server.url("/form"), "a=1&b=2"), c.result);
        } catch (const HttpError& e) {
            EXPECT_EQ(e.what(), c.result);
        }
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.requests);
        // The head always went out alone first.
        EXPECT_TRUE(requests[0].bodyHeldBack);
        EXPECT_EQ(requests[0].body(), c.bodySent ? "a=1&b=2" : "");
        EXPECT_EQ(requests[0].header("Expect"), "100-continue");
        if (c.requests == 2) {
            EXPECT_EQ(requests[1].body(), "a=1&b=2");
            EXPECT_EQ(requests[1].header("Expect"), "");
        }
        // A connection that saw a head without its body is not used again.
        EXPECT_EQ(session.get(server.url("/next")), c.requests == 2 ? "next" : "again");
        if (!c.bodySent) {
            // A held-back body leaves the connection unusable, so the get lands on a newer one.
            EXPECT_GT(server.lastRequest().connection, requests[0].connection);
        }
    }
}

TEST(HttpSession, StopWhileTheBodyWaitsForTheServersLeaveEndsTheRequest) {
    RecordingServer server;
    ScriptedReply silent{RecordingServer::ok("page")};
    silent.onExpect = OnExpect::Ignore;
    server.reply(silent);
    StopSignal stop;
    HttpSession session(&stop);
    session.setExtraHeaders({"Expect: 100-continue"});
    // Waits up to 30 s, in 10 ms steps, for the server to take the connection, so the stop arrives
    // while the session holds the body back.
    std::thread stopper([&stop, &server] {
        for (int i = 0; i < 3000 && server.connections() < 1; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        stop.request();
    });
    try {
        session.post(server.url("/form"), "a=1");
        ADD_FAILURE() << "the post went through";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), kRequestStopped);
    }
    stopper.join();
    EXPECT_TRUE(server.requests().empty()); // the body never went
}

// A get carrying an Expect line whose answer breaks off, or never comes, is sent once more on a
// new connection without that line. A second break, a get without the line and a post all fail
// with no repeat.
TEST(HttpSession, GetWhoseAnswerIsCutShortGoesOnceMoreWithoutTheExpectLine) {
    ScriptedReply cutLength{"HTTP/1.1 200 OK\r\nContent-Length: 24000\r\n\r\n"};
    // Adds 15000 body bytes of the 24000 declared before the close.
    cutLength.filler = 15000;
    cutLength.closeAfter = true;
    ScriptedReply cutChunks{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n"};
    cutChunks.closeAfter = true;
    ScriptedReply noAnswer{""};
    noAnswer.closeAfter = true;
    const std::string expect = "Expect: 100-continue\r\n";
    struct Case {
        const char* name;
        bool post;
        bool withExpect;
        std::vector<ScriptedReply> replies;
        std::string outcome;  // the start of the body, or of "failed: " and the message
        std::size_t requests; // sent for the one call
    } const cases[] = {
        {"cut before its length", false, true, {cutLength, {RecordingServer::ok("whole")}}, "whole", 2},
        {"cut before its last chunk", false, true, {cutChunks, {RecordingServer::ok("whole")}}, "whole", 2},
        {"closed before any answer", false, true, {noAnswer, {RecordingServer::ok("whole")}}, "whole", 2},
        {"cut again without the line",
         false,
         true,
         {cutLength, cutLength},
         "failed: connection closed by",
         2},
        {"get without the line", false, false, {cutLength}, "failed: connection closed by", 1},
        {"post", true, true, {cutLength}, "failed: connection closed by", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        for (const ScriptedReply& reply : c.replies)
            server.reply(reply);
        server.reply(RecordingServer::ok("later"));
        HttpSession session;
        session.setHeader(HttpSession::Header::Connection, "keep-Alive");
        if (c.withExpect)
            session.setExtraHeaders({"Expect: 100-continue", "X-Two: 2"});
        const std::string url = server.url("/list?page=1");
        std::string outcome;
        try {
            outcome = c.post ? session.post(url, "a=1") : session.get(url);
        } catch (const HttpError& e) {
            outcome = std::string("failed: ") + e.what();
        }
        // rfind at position 0 is a prefix test: the outcome must start with the expected text.
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome;
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), c.requests);
        if (c.requests == 2) {
            // The repeat travels on a new connection and is the same request but for the one line.
            EXPECT_EQ(requests[1].connection, requests[0].connection + 1);
            std::string without = requests[0].bytes;
            const std::size_t line = without.find(expect);
            ASSERT_NE(line, std::string::npos);
            without.erase(line, expect.size());
            EXPECT_EQ(requests[1].bytes, without);
        }
        // The line stays in force for the requests after this one.
        EXPECT_EQ(session.get(server.url("/next")), "later");
        EXPECT_EQ(server.lastRequest().header("Expect"), c.withExpect ? "100-continue" : "");
    }
}

// A get on a kept-alive connection that the server closes or resets without any answer goes once
// more on a new connection, giving connections 1, 1, 2. A second close is not retried, and neither
// is a close after part of an answer.
TEST(HttpSession, KeptAliveConnectionClosedUnderAGetIsRetriedOnceOnANewOne) {
    ScriptedReply closes{""};
    closes.closeAfter = true; // reads the request, answers nothing, closes
    ScriptedReply resets{""};
    resets.resetAfter = true; // reads the request, answers nothing, resets the connection
    ScriptedReply partly{"HTTP/1.1 200 OK\r\nContent-Length: 9\r\n\r\nabc"};
    partly.closeAfter = true;
    struct Case {
        const char* name;
        std::vector<ScriptedReply> afterFirst; // replies after the first GET's answer
        std::string outcome;                   // of the second GET
        std::vector<int> connections;          // of every request sent
    } const cases[] = {
        {"retried", {closes, {RecordingServer::ok("2")}}, "2", {1, 1, 2}},
        {"retried after a reset", {resets, {RecordingServer::ok("2")}}, "2", {1, 1, 2}},
        {"only once", {closes, closes}, "failed: connection closed by", {1, 1, 2}},
        {"not after part of an answer", {partly}, "failed: connection closed by", {1, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        server.reply(RecordingServer::ok("1"));
        for (const ScriptedReply& reply : c.afterFirst)
            server.reply(reply);
        HttpSession session;
        EXPECT_EQ(session.get(server.url("/1")), "1");
        EXPECT_EQ(failureOrBody(session, server.url("/2")).rfind(c.outcome, 0), 0u);
        std::vector<int> connections;
        for (const auto& r : server.requests())
            connections.push_back(r.connection);
        EXPECT_EQ(connections, c.connections);
    }

    // A GET on a connection of its own and a post (always on one of its own) go once.
    RecordingServer server;
    server.reply(closes);
    server.reply(closes);
    HttpSession session;
    EXPECT_NE(failureOf(session, server.url("/fresh")).find("before the answer was complete"),
              std::string::npos);
    // A get on a brand-new connection, like a post, gets no retry, so two closes yield two
    // failures and two recorded requests.
    EXPECT_THROW(session.post(server.url("/form"), "a=1"), HttpError);
    EXPECT_EQ(server.requests().size(), 2u);
}

// Gzip and deflate bodies are inflated even though no Accept-Encoding was sent, including chunked
// bodies and bodies read until close. A non-success answer fails with its status line rather than
// as corrupt. A body that is not valid gzip fails with a message naming the server.
TEST(HttpSession, CompressedAnswersAreDecodedAskedForOrNot) {
    const std::string page = "<html>\xB5\xC7\xC2\xBC " + std::string(3000, 'p') + "</html>";
    const std::string gzip = compressed(page, vendrel::market::test::kGzip);
    const std::string deflate = compressed(page, vendrel::market::test::kZlib);
    auto chunked = [](const std::string& body) {
        std::string out;
        for (std::size_t at = 0; at < body.size(); at += 100) {
            const std::string piece = body.substr(at, 100);
            char size[16];
            std::snprintf(size, sizeof size, "%zx", piece.size());
            out += std::string(size) + "\r\n" + piece + "\r\n";
        }
        return out + "0\r\n\r\n";
    };
    struct Case {
        const char* name;
        std::string reply;
        std::string outcome;
    } const cases[] = {
        {"gzip", RecordingServer::ok(gzip, "Content-Encoding: gzip\r\n"), page},
        {"deflate", RecordingServer::ok(deflate, "Content-Encoding: deflate\r\n"), page},
        {"chunked and compressed",
         "HTTP/1.1 200 OK\r\nContent-Encoding: gzip\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked(gzip),
         page},
        {"read until close", "HTTP/1.0 200 OK\r\nContent-Encoding: gzip\r\n\r\n" + gzip, page},
        // A failure is still its status line, whatever its body holds.
        {"error answer", "HTTP/1.1 500 Oops\r\nContent-Encoding: gzip\r\nContent-Length: 3\r\n\r\nxyz",
         "failed: HTTP/1.1 500 Oops"},
        {"corrupt", RecordingServer::ok("not gzip", "Content-Encoding: gzip\r\n"),
         "failed: answer from 127.0.0.1:"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        ScriptedReply reply{c.reply};
        // A reply that starts with "HTTP/1.0" carries no length, so the script closes after it to
        // end the body.
        reply.closeAfter = c.reply.rfind("HTTP/1.0", 0) == 0;
        server.reply(reply);
        HttpSession session; // asks for nothing: no Accept-Encoding is sent
        const std::string outcome = failureOrBody(session, server.url("/"));
        EXPECT_EQ(outcome.rfind(c.outcome, 0), 0u) << outcome.substr(0, 200);
        EXPECT_EQ(server.lastRequest().header("Accept-Encoding"), "");
    }

    // Small on the wire, past the body limit once inflated: a clear failure.
    RecordingServer server;
    // kBodyLimit + 1 zero bytes compress to under 200 KiB. Inflating them must stop at the limit
    // with a short message, and the session must still serve the next request.
    const std::string bomb =
        compressed(std::string(HttpSession::kBodyLimit + 1, '\0'), vendrel::market::test::kGzip);
    ASSERT_LT(bomb.size(), 200u * 1024);
    server.reply(RecordingServer::ok(bomb, "Content-Encoding: gzip\r\n"));
    server.reply(RecordingServer::ok("after"));
    HttpSession session;
    const std::string message = failureOf(session, server.url("/bomb"));
    EXPECT_NE(message.find("has a body larger than 64 MiB once decoded"), std::string::npos) << message;
    EXPECT_EQ(session.get(server.url("/after")), "after");
}

// With following off, any answer outside success fails with its status line exactly as received,
// version and reason text included. A 200 that carries Location counts as a redirect.
TEST(HttpSession, NonSuccessAnswersFailWithTheStatusLineAsReceived) {
    struct Case {
        std::string reply;
        std::string message;
    } const cases[] = {
        {"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 404 Not Found"},
        {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 3\r\n\r\nerr",
         "HTTP/1.1 500 Internal Server Error"},
        {"HTTP/1.1 302 Moved Temporarily\r\nLocation: http://a/b\r\nContent-Length: 0\r\n\r\n",
         "HTTP/1.1 302 Moved Temporarily"},
        {"HTTP/1.1 302 Found\r\nLocation: /b\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 302 Found"},
        {"HTTP/1.1 304 Not Modified\r\n\r\n", "HTTP/1.1 304 Not Modified"},
        // A Location on a success answer counts as a redirect too while following is off.
        {"HTTP/1.1 200 OK\r\nLocation: /elsewhere\r\nContent-Length: 0\r\n\r\n", "HTTP/1.1 200 OK"},
        {"HTTP/1.0 403 forbidden here\r\nContent-Length: 0\r\n\r\n", "HTTP/1.0 403 forbidden here"},
    };
    RecordingServer server;
    HttpSession session;
    for (const Case& c : cases) {
        server.reply(c.reply);
        EXPECT_EQ(failureOf(session, server.url("/")), c.message);
    }
}

// The 302 is not followed, but its headers stay readable: lastHeader matches the name regardless
// of case. Both cookies are stored for the next request.
TEST(HttpSession, RedirectWithFollowingOffKeepsHeadersAndCookies) {
    RecordingServer server;
    server.reply("HTTP/1.1 302 Moved Temporarily\r\n"
                 "Location: http://my.example/my_taobao.htm\r\n"
                 "Set-Cookie: cookie2=abc; Domain=127.0.0.1; Path=/\r\n"
                 "Set-Cookie: _nk_=x; Path=/\r\n"
                 "Content-Length: 0\r\n\r\n");
    server.reply(RecordingServer::ok(""));
    HttpSession session;
    EXPECT_FALSE(session.followRedirects());
    EXPECT_EQ(failureOf(session, server.url("/login")), "HTTP/1.1 302 Moved Temporarily");
    EXPECT_EQ(session.lastHeaders(), "Location: http://my.example/my_taobao.htm\r\n"
                                     "Set-Cookie: cookie2=abc; Domain=127.0.0.1; Path=/\r\n"
                                     "Set-Cookie: _nk_=x; Path=/\r\n"
                                     "Content-Length: 0");
    EXPECT_EQ(session.lastHeader("location"), "http://my.example/my_taobao.htm");
    EXPECT_EQ(server.requests().size(), 1u); // not followed
    session.get(server.url("/next"));
    EXPECT_EQ(server.lastRequest().header("Cookie"), "cookie2=abc; _nk_=x");
}

// With following on, each queued reply redirects once. For 14: the post to /start gets the
// redirect to /r1, requests 1 to 14 are gets of /r1 to /r14, and the fifteenth reply, "final",
// answers /r14. For 15: the fifteenth reply is one more redirect; it is not followed, and the call
// returns an empty body rather than failing. Either way 15 requests go out, the redirected ones as
// gets without a body.
TEST(HttpSession, FollowsFourteenRedirectsInARowAndEndsQuietlyAtTheFifteenth) {
    for (const int redirects : {14, 15}) {
        RecordingServer server;
        for (int i = 1; i <= redirects; ++i) {
            // Absolute and relative locations alike; each leaves a cookie behind.
            const std::string location =
                i % 2 ? server.url("/r" + std::to_string(i)) : "/r" + std::to_string(i);
            server.reply("HTTP/1.1 302 Moved Temporarily\r\nLocation: " + location + "\r\nSet-Cookie: c" +
                         std::to_string(i) + "=1\r\nContent-Length: 0\r\n\r\n");
        }
        server.reply(RecordingServer::ok("final"));
        HttpSession session;
        session.setFollowRedirects(true);
        const std::string page = session.post(server.url("/start"), "a=1");
        const auto requests = server.requests();
        ASSERT_EQ(requests.size(), 15u) << redirects;
        EXPECT_EQ(page, redirects == 14 ? "final" : "") << redirects;
        EXPECT_EQ(requests[1].requestLine(), "GET /r1 HTTP/1.1");
        EXPECT_EQ(requests[14].requestLine(), "GET /r14 HTTP/1.1");
        EXPECT_EQ(requests[14].body(), "");
        EXPECT_NE(requests[14].header("Cookie").find("c13=1"), std::string::npos);
    }
}

// A redirect status with no Location cannot be followed, so it fails like any other non-success
// answer.
TEST(HttpSession, FollowedRedirectWithoutLocationStillFails) {
    RecordingServer server;
    server.reply("HTTP/1.1 301 Moved Permanently\r\nContent-Length: 0\r\n\r\n");
    HttpSession session;
    session.setFollowRedirects(true);
    EXPECT_EQ(failureOf(session, server.url("/")), "HTTP/1.1 301 Moved Permanently");
}

// With a 300 ms read time-out, an answer that never starts and one that stops after three body
// bytes both time out, while the drip never pauses that long. Each timed-out connection is
// dropped, so /slow uses connection 3.
TEST(HttpSession, NoDataForTheTimeoutFailsButSlowSteadyDataDoesNot) {
    RecordingServer server;
    ScriptedReply silent;
    silent.hang = true;
    server.reply(silent);
    ScriptedReply halfway{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"};
    halfway.hang = true;
    server.reply(halfway);
    // 40 bytes, 30 ms apart: over a second in all, but never 300 ms without data.
    ScriptedReply slow{RecordingServer::ok("0123456789")};
    slow.dripMs = 30;
    server.reply(slow);

    HttpSession session(nullptr, 300);
    EXPECT_NE(failureOf(session, server.url("/silent")).find("timed out"), std::string::npos);
    EXPECT_NE(failureOf(session, server.url("/halfway")).find("timed out"), std::string::npos);
    EXPECT_EQ(session.get(server.url("/slow")), "0123456789");
    EXPECT_EQ(server.lastRequest().connection, 3); // a timed-out connection is never reused
}

// The third constructor argument, 1000 ms here, bounds the whole request, redirects included, and
// the failure message quotes it.
TEST(HttpSession, ARequestEndsAtItsDeadlineHoweverSteadilyDataArrives) {
    // One byte every 40 ms never lets the 300 ms read time-out expire; the whole answer would take
    // over 8 s.
    const std::string body(200, 'd');
    struct Case {
        const char* name;
        std::vector<ScriptedReply> replies;
        bool followRedirects;
    } const cases[] = {
        {"dripped answer", {{RecordingServer::ok(body), 0, false, false, 40}}, false},
        {"dripped after a redirect",
         {{"HTTP/1.1 302 Found\r\nLocation: /next\r\nContent-Length: 0\r\n\r\n"},
          {RecordingServer::ok(body), 0, false, false, 40}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingServer server;
        for (const ScriptedReply& reply : c.replies)
            server.reply(reply);
        server.reply(RecordingServer::ok("after"));
        HttpSession session(nullptr, 300, 1000);
        session.setFollowRedirects(c.followRedirects);
        const std::string message = failureOf(session, server.url("/drip"));
        EXPECT_NE(message.find("no complete answer from 127.0.0.1:"), std::string::npos) << message;
        EXPECT_NE(message.find("within 1000 ms"), std::string::npos) << message;
        // The connection is dropped; the next request has a deadline of its own.
        EXPECT_EQ(session.get(server.url("/after")), "after");
        // In the redirect case the get of /next reused connection 1 before the deadline struck, so
        // /after opens connection 2 in both cases.
        EXPECT_EQ(server.lastRequest().connection, 2);
    }
}

// Content-Length 67108865 is 64 MiB plus one byte. The second case sends 3 body bytes plus filler
// for the rest, so the whole declared body would arrive and only the declared length can fail it.
// 68719476736 is 64 GiB, past 32 bits. The until-close body runs one byte past 64 MiB, and the
// header block holds a 70 KiB line.
TEST(HttpSession, OversizedAnswersFailClearly) {
    struct Case {
        const char* name;
        ScriptedReply reply;
        const char* message;
    } const cases[] = {
        {"declared body", {"HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\n"}, "body larger than 64 MiB"},
        // The header and the first body bytes arrive in one read: the declared length must be
        // judged before any of the body is taken.
        {"declared body, first bytes along",
         {"HTTP/1.1 200 OK\r\nContent-Length: 67108865\r\n\r\nabc", (64u << 20) + 1 - 3},
         "body larger than 64 MiB"},
        {"huge declared body, first bytes along",
         {"HTTP/1.1 200 OK\r\nContent-Length: 68719476736\r\n\r\nabc", 0, true},
         "body larger than 64 MiB"},
        {"huge declared body",
         {"HTTP/1.1 200 OK\r\nContent-Length: 68719476736\r\n\r\n", 0, true},
         "body larger than 64 MiB"},
        {"body until close", {"HTTP/1.1 200 OK\r\n\r\n", (64u << 20) + 1, true}, "body larger than 64 MiB"},
        {"header block",
         {"HTTP/1.1 200 OK\r\nX-Big: " + std::string(std::size_t{70} * 1024, 'h') +
          "\r\nContent-Length: 0\r\n\r\n"},
         "header block larger than 64 KiB"},
    };
    for (const Case& c : cases) {
        RecordingServer server;
        server.reply(c.reply);
        HttpSession session;
        const std::string message = failureOf(session, server.url("/"));
        EXPECT_NE(message.find(c.message), std::string::npos) << c.name << ": " << message;
        // A message under 200 characters shows that no body text was copied into it.
        EXPECT_LT(message.size(), 200u) << c.name; // no body in the message
    }
    // A body right at the limit is still read.
    RecordingServer server;
    // 67108864 bytes, exactly 64 MiB, still passes.
    server.reply(ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 67108864\r\n\r\n", 64u << 20});
    HttpSession session;
    EXPECT_EQ(session.get(server.url("/")).size(), 64u << 20);
}

// Queued in order: a body cut at 3 of 10 bytes, a chunk cut after 2 of its 5 bytes, a close with
// no answer, and a status line that is not HTTP. Each is closed after sending.
TEST(HttpSession, NetworkProblemsFailWithAClearMessage) {
    RecordingServer server;
    server.reply(ScriptedReply{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", 0, true});
    server.reply(ScriptedReply{"HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nab", 0, true});
    server.reply(ScriptedReply{"", 0, true});
    server.reply(ScriptedReply{"garbage\r\n\r\n", 0, true});
    HttpSession session;
    EXPECT_NE(failureOf(session, server.url("/short")).find("before the answer was complete"),
              std::string::npos);
    EXPECT_NE(failureOf(session, server.url("/chunk")).find("before the answer was complete"),
              std::string::npos);
    EXPECT_NE(failureOf(session, server.url("/nothing")).find("before the answer was complete"),
              std::string::npos);
    EXPECT_NE(failureOf(session, server.url("/garbage")).find("malformed answer"), std::string::npos);

    // A port nobody listens on: take a free one and close it again.
    std::string closedUrl;
    {
        // The server's destructor closes its port, which leaves an address that refuses
        // connections.
        RecordingServer gone;
        closedUrl = gone.url("/");
    }
    EXPECT_NE(failureOf(session, closedUrl).find("cannot connect to 127.0.0.1:"), std::string::npos);
}

TEST(HttpSession, OnlyHttpAndHttpsAddressesWithAHostAreAccepted) {
    HttpSession session;
    // Rejected: other schemes, a missing host, a port that is out of range, not numeric or zero,
    // user information, and text without a scheme. Url::parse and get both fail with HttpError.
    for (const char* url :
         {"ftp://x/", "http:///path", "http://:80/", "https:///path", "https://:443/", "login.example/member",
          "http://host:99999/", "http://host:8x/", "http://u@host/", "https://host:0/", "httpss://host/"}) {
        EXPECT_THROW(Url::parse(url), HttpError) << url;
        EXPECT_THROW(session.get(url), HttpError) << url;
    }
}

// Each scheme has its own default port, which the Host value leaves out; a Location without a
// scheme keeps the one of the address it came from.
TEST(HttpSession, HttpsAddressesKeepTheirSchemeAndDefaultPort) {
    // 443 for https and 80 for http are left out of the Host value. Any other port, even the other
    // scheme's default, stays in. toString writes the scheme in lower case and adds "/" for an
    // empty path.
    struct Case {
        const char* text;
        bool tls;
        int port;
        const char* hostHeader;
        const char* shown;
    };
    for (const Case& c :
         {Case{"https://login.example/m?a=1", true, 443, "login.example", "https://login.example/m?a=1"},
          Case{"HTTPS://login.example:8443", true, 8443, "login.example:8443", "https://login.example:8443/"},
          Case{"https://login.example:80/", true, 80, "login.example:80", "https://login.example:80/"},
          Case{"http://login.example:443/", false, 443, "login.example:443", "http://login.example:443/"},
          Case{"http://login.example/", false, 80, "login.example", "http://login.example/"}}) {
        const Url url = Url::parse(c.text);
        EXPECT_EQ(url.tls, c.tls) << c.text;
        EXPECT_EQ(url.port, c.port) << c.text;
        EXPECT_EQ(url.hostHeader(), c.hostHeader) << c.text;
        EXPECT_EQ(url.toString(), c.shown) << c.text;
    }
    const Url secure = Url::parse("https://login.example:8443/a/b");
    // A scheme-relative Location takes the base's scheme and the default port of that scheme. A
    // path-only Location keeps scheme, host and port. An absolute one replaces all of them.
    EXPECT_EQ(secure.resolve("//home.example/my").toString(), "https://home.example/my");
    EXPECT_EQ(secure.resolve("/c").toString(), "https://login.example:8443/c");
    EXPECT_EQ(secure.resolve("http://home.example/my").toString(), "http://home.example/my");
    EXPECT_EQ(Url::parse("http://x/").resolve("//home.example/my").toString(), "http://home.example/my");
}

// A private CA file that cannot be read fails an https request before it connects; plain requests
// never read it.
TEST(HttpSession, UnreadableCaFileFailsHttpsRequestsBeforeTheyConnect) {
    // The CA file is read only for TLS, so the https request fails with no connection made, while
    // the plain request afterwards succeeds.
    RecordingServer server;
    server.reply(RecordingServer::ok("plain"));
    HttpSession session(nullptr, 2000);
    session.setCaFile("/nonexistent/vendrel-ca.pem");
    const std::string failure =
        failureOf(session, "https://127.0.0.1:" + std::to_string(server.port()) + "/member/login.jhtml");
    EXPECT_EQ(failure.rfind("cannot read the CA file /nonexistent/vendrel-ca.pem: ", 0), 0u) << failure;
    // requestFailureReason must recognise this message by its start and give the matching reason
    // text.
    EXPECT_EQ(requestFailureReason(failure, 2000, 2000).rfind("无法读取 [Market] CaFile 指定的证书文件 (", 0),
              0u);
    EXPECT_EQ(server.connections(), 0);
    EXPECT_EQ(session.get(server.url("/")), "plain");
}

// A server that accepts the connection but never answers the TLS handshake: the request waits no
// longer than its time-out, and a stop ends it at once; no request byte is sent meanwhile, and the
// failure says where it stalled.
TEST(HttpSession, StalledTlsHandshakeTimesOutOrStopsWithoutSendingTheRequest) {
    RecordingServer server;
    const std::string url = "https://127.0.0.1:" + std::to_string(server.port()) + "/member/login.jhtml";
    {
        // With a 300 ms time-out, the handshake fails with a message that names the stage it
        // stalled in.
        HttpSession session(nullptr, 300);
        const std::string failure = failureOf(session, url);
        EXPECT_EQ(failure.rfind("timed out in the TLS handshake with 127.0.0.1:", 0), 0u) << failure;
        // The handshake time-out must likewise map to its own reason text, given the 300 and 1000
        // ms values.
        EXPECT_EQ(requestFailureReason(failure, 300, 1000).rfind("等待服务器应答超时（1 秒）", 0), 0u);
    }
    StopSignal stop;
    HttpSession session(&stop);
    // The stop comes once the server has taken the connection, so it lands in the handshake
    // however slowly the client got there (setting up TLS is slow under the sanitizers).
    std::thread stopper([&stop, &server] {
        // The first session's attempt was connection 1, so waiting for two means the second
        // session's connection has been taken.
        for (int i = 0; i < 3000 && server.connections() < 2; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        stop.request();
    });
    try {
        session.post(url, "TPL_password=secret");
        ADD_FAILURE() << "the post went through";
    } catch (const HttpError& e) {
        EXPECT_STREQ(e.what(), kRequestStopped);
    }
    stopper.join();
    EXPECT_EQ(server.connections(), 2);
    // Two connections and no recorded request: neither attempt got past the handshake, so the
    // post's body never went out.
    EXPECT_TRUE(server.requests().empty());
}

// A stop ends the hanging request with kRequestStopped. While the signal stays set, every request
// fails at once without connecting; after reset, the session goes on with the next queued reply.
TEST(HttpSession, StopSignalCancelsARequestInFlight) {
    RecordingServer server;
    ScriptedReply silent;
    silent.hang = true;
    server.reply(silent);
    server.reply(RecordingServer::ok("after"));
    StopSignal stop;
    HttpSession session(&stop); // the default 40 s time-out would outlast the test
    std::thread stopper([&stop] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        stop.request();
    });
    EXPECT_EQ(failureOf(session, server.url("/slow")), kRequestStopped);
    stopper.join();
    // Still stopped: the next request does not even connect.
    EXPECT_EQ(failureOf(session, server.url("/again")), kRequestStopped);
    // One connection means the stopped /again never reached the server.
    EXPECT_EQ(server.connections(), 1);
    // After a reset the session works again, on a fresh connection.
    stop.reset();
    EXPECT_EQ(session.get(server.url("/again")), "after");
    EXPECT_EQ(server.lastRequest().connection, 2);
}

} // namespace
