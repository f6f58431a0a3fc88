/*
 * Checks CookieStore on its own and through HttpSession. Set-Cookie and Set-Cookie2 text goes in
 * together with the setting host and a clock value. cookieHeader gives back the "name=value" pairs
 * due for a host, path and time, joined by "; " in stored order. Every call takes the time
 * explicitly, so expiry is judged against the fixed kNow and not the wall clock. The session tests
 * queue answers on a RecordingServer and read the Cookie line of the request that follows.
 */
#include "RecordingServer.h"

#include "market/CookieStore.h"
#include "market/HttpSession.h"

#include <gtest/gtest.h>

using namespace vendrel::market;
using vendrel::market::test::RecordingServer;
using Clock = CookieStore::Clock;

namespace {

// 2024-01-01 00:00:00 UTC.
const Clock::time_point kNow = Clock::time_point(std::chrono::seconds(1704067200));

// Turns a time point into whole seconds since the epoch, so parsed dates can be compared with the
// integer table below.
std::int64_t epochSeconds(Clock::time_point t) {
    return std::chrono::duration_cast<std::chrono::seconds>(t.time_since_epoch()).count();
}

// Each row stores one header as if sent by setBy, then asks what goes out to host and path; an
// empty expectation means nothing is sent. An empty value, a missing name or a missing "=" leaves
// nothing sendable. Max-Age, when present, decides expiry even if an Expires comes before it.
TEST(CookieStore, WhichCookiesGoOut) {
    struct Case {
        const char* name;
        const char* setCookie;
        const char* setBy;
        const char* host;
        const char* path;
        const char* sent;
    } const cases[] = {
        {"set by this host", "a=1", "login.taobao.com", "login.taobao.com", "/", "a=1"},
        {"default domain is the setting host only", "a=1", "login.taobao.com", "sell.taobao.com", "/", ""},
        {"domain suffix", "a=1; Domain=.taobao.com; Path=/", "login.taobao.com", "sell.taobao.com", "/x",
         "a=1"},
        {"domain without dot", "a=1; domain=taobao.com", "login.taobao.com", "rate.taobao.com", "/", "a=1"},
        {"domain case ignored", "a=1; Domain=.TaoBao.com", "login.taobao.com", "SELL.TAOBAO.COM", "/", "a=1"},
        {"other host", "a=1; Domain=.taobao.com", "login.taobao.com", "www.alipay.com", "/", ""},
        {"port is not part of the host", "a=1", "127.0.0.1", "127.0.0.1", "/", "a=1"},
        {"path prefix", "a=1; Path=/auction", "sell.taobao.com", "sell.taobao.com", "/auction/goods/x.htm",
         "a=1"},
        {"path elsewhere", "a=1; Path=/auction", "sell.taobao.com", "sell.taobao.com", "/member/x.htm", ""},
        {"no path means every path", "a=1", "sell.taobao.com", "sell.taobao.com", "/deep/down/x.htm", "a=1"},
        {"empty value", "a=; Path=/", "x.com", "x.com", "/", ""},
        {"secure", "a=1; Secure", "x.com", "x.com", "/", ""},
        {"expired", "a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT", "x.com", "x.com", "/", ""},
        {"Max-Age=0", "a=1; Max-Age=0", "x.com", "x.com", "/", ""},
        {"negative Max-Age", "a=1; Max-Age=-5", "x.com", "x.com", "/", ""},
        {"future expiry", "a=1; expires=Fri, 31-Dec-2038 23:59:59 GMT", "x.com", "x.com", "/", "a=1"},
        {"Max-Age wins over Expires", "a=1; Expires=Thu, 01 Jan 1970 00:00:01 GMT; Max-Age=60", "x.com",
         "x.com", "/", "a=1"},
        {"unreadable date is a session cookie", "a=1; Expires=someday", "x.com", "x.com", "/", "a=1"},
        {"value kept verbatim", " t = \"x=y,z\" ; HttpOnly", "x.com", "x.com", "/", "t=\"x=y,z\""},
        {"no name", "=1", "x.com", "x.com", "/", ""},
        {"no equals sign", "junk", "x.com", "x.com", "/", ""},
    };
    // A new store for each row keeps one row's cookie from reaching the next.
    for (const Case& c : cases) {
        CookieStore store;
        store.storeSetCookie(c.setCookie, c.setBy, kNow);
        // The three-argument call asks as over plain HTTP, which is why the Secure row expects an
        // empty line.
        EXPECT_EQ(store.cookieHeader(c.host, c.path, kNow), c.sent) << c.name;
    }
}

// A cookie marked Secure goes out inside TLS only; the others go either way.
TEST(CookieStore, SecureCookiesGoOutOverTlsOnly) {
    CookieStore store;
    store.storeSetCookie("plain=1", "x.com", kNow);
    store.storeSetCookie("sid=2; Secure; Path=/", "x.com", kNow);
    // This cookie stays out of both lines, so being Secure does not spare an expired cookie, even
    // over TLS.
    store.storeSetCookie("late=3; secure; expires=Thu, 01 Jan 1970 00:00:01 GMT", "x.com", kNow);
    EXPECT_EQ(store.cookieHeader("x.com", "/", kNow, false), "plain=1");
    EXPECT_EQ(store.cookieHeader("x.com", "/", kNow, true), "plain=1; sid=2");
}

// Replacement matches on name, domain and path together. A replaced cookie keeps its place in the
// order, while a new path adds an entry at the end.
TEST(CookieStore, ReplacesDeletesAndExpiresOverTime) {
    CookieStore store;
    store.storeSetCookie("a=1; Path=/", "x.com", kNow);
    store.storeSetCookie("b=2; Max-Age=3600", "x.com", kNow);
    store.storeSetCookie("c=3; Path=/", "x.com", kNow);
    EXPECT_EQ(store.cookieHeader("x.com", "/", kNow), "a=1; b=2; c=3");

    store.storeSetCookie("a=10; Path=/", "x.com", kNow);    // same name, domain, path: replaced in place
    store.storeSetCookie("a=20; Path=/sub", "x.com", kNow); // another path: a cookie of its own
    // "/sub/page" matches both "/" and "/sub", so both a cookies go out, in stored order rather
    // than longest path first.
    EXPECT_EQ(store.cookieHeader("x.com", "/sub/page", kNow), "a=10; b=2; c=3; a=20");

    store.storeSetCookie("c=gone; Max-Age=0; Path=/", "x.com", kNow); // how a server deletes one
    // After the deletion the store holds a=10, b and a=20, hence three.
    EXPECT_EQ(store.cookies().size(), 3u);
    // Two hours on, b's 3600 s lifetime is over, and "/" does not reach the /sub cookie, which
    // leaves a=10 alone.
    EXPECT_EQ(store.cookieHeader("x.com", "/", kNow + std::chrono::hours(2)), "a=10");
}

TEST(CookieStore, SetCookie2MayCarrySeveralCookies) {
    CookieStore store;
    // Quotes around attribute values are dropped, so the Domain is stored as x.com and Max-Age
    // reads as 60. The cookie value itself keeps its quotes verbatim.
    store.storeSetCookie2("a=\"1\"; Version=\"1\"; Path=\"/\", b=2; Domain=\".x.com\"; Max-Age=\"60\"",
                          "www.x.com", kNow);
    // A comma inside a date does not start a cookie.
    store.storeSetCookie2("c=3; Expires=Fri, 31-Dec-2038 23:59:59 GMT; Path=/", "www.x.com", kNow);
    EXPECT_EQ(store.cookieHeader("www.x.com", "/", kNow), "a=\"1\"; b=2; c=3");
    ASSERT_EQ(store.cookies().size(), 3u);
    EXPECT_EQ(store.cookies()[1].domain, "x.com");
    // c's Expires date was read whole despite the comma inside it.
    EXPECT_TRUE(store.cookies()[2].expires.has_value());
}

// Accepts four common HTTP date layouts and one-digit time fields. Rejects a missing seconds
// field, day 32, hour 24, free text and empty input.
TEST(CookieStore, ReadsTheUsualDateForms) {
    struct Case {
        const char* text;
        std::int64_t seconds; // -1: unreadable
    } const cases[] = {
        {"Sun, 06 Nov 1994 08:49:37 GMT", 784111777},  // RFC 1123
        {"Sunday, 06-Nov-94 08:49:37 GMT", 784111777}, // RFC 850
        {"Sun Nov  6 08:49:37 1994", 784111777},       // asctime
        {"Sun, 06-Nov-1994 08:49:37 GMT", 784111777},  // Netscape
        {"06 Nov 2024 8:9:7", 1730880547},             // one-digit time fields
        {"Fri, 31 Dec 2038 23:59:59 GMT", 2177452799}, // beyond 32 bits
        {"Wed, 01 Jan 3000 00:00:00 GMT", 7258118400}, // far future held at 2200
        {"Sun, 06 Nov 1994 08:49 GMT", -1},            // no seconds
        {"Sun, 32 Nov 1994 08:49:37 GMT", -1},
        {"Sun, 06 Nov 1994 24:00:00 GMT", -1},
        {"tomorrow", -1},
        {"", -1},
    };
    for (const auto& c : cases) {
        const auto parsed = CookieStore::parseDate(c.text);
        if (c.seconds < 0) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
        } else {
            ASSERT_TRUE(parsed.has_value()) << c.text;
            EXPECT_EQ(epochSeconds(*parsed), c.seconds) << c.text;
        }
    }
}

// The loop stores kMaxCookies + 1 cookies, k0 onward, so exactly one must be evicted, and it is
// the oldest, k0. The huge cookie's text alone exceeds kMaxCookieBytes, so it is refused outright
// and evicts nothing: the back stays k300.
TEST(CookieStore, StaysBoundedAgainstAFloodOfCookies) {
    CookieStore store;
    for (std::size_t i = 0; i <= CookieStore::kMaxCookies; ++i)
        store.storeSetCookie("k" + std::to_string(i) + "=v", "x.com", kNow);
    store.storeSetCookie("huge=" + std::string(CookieStore::kMaxCookieBytes, 'v'), "x.com", kNow);
    ASSERT_EQ(store.cookies().size(), CookieStore::kMaxCookies);
    EXPECT_EQ(store.cookies().front().name, "k1"); // the oldest made room
    EXPECT_EQ(store.cookies().back().name, "k300");
}

// The 500 answer fails the get, yet all four cookies from it are kept: from Set-Cookie and
// Set-Cookie2 alike, and whatever the case of the header name.
TEST(CookieStore, SessionTakesCookiesFromEveryAnswerAndSendsThemInOneLine) {
    RecordingServer server;
    server.reply("HTTP/1.1 500 Internal Server Error\r\n"
                 "Set-Cookie: err=1; Path=/\r\n"
                 "Set-Cookie2: v2=2; Version=1\r\n"
                 "set-cookie: deep=3; Path=/member\r\n"
                 "Set-Cookie: sec=4; Secure\r\n"
                 "Content-Length: 0\r\n\r\n");
    server.reply(RecordingServer::ok(""));
    server.reply(RecordingServer::ok(""));
    HttpSession session;
    EXPECT_THROW(session.get(server.url("/member/login.jhtml")), HttpError);
    ASSERT_EQ(session.cookies().cookies().size(), 4u);
    EXPECT_EQ(session.cookies().cookies()[0].domain, "127.0.0.1"); // the host without its port

    session.get(server.url("/member/x.htm"));
    // err has Path=/, v2 has no path and so fits every path, and deep has Path=/member. sec is
    // Secure and the server is plain HTTP, so it is left out.
    EXPECT_EQ(server.lastRequest().header("Cookie"), "err=1; v2=2; deep=3");
    session.get(server.url("/auction/x.htm"));
    // /auction lies outside /member, so deep drops away.
    EXPECT_EQ(server.lastRequest().header("Cookie"), "err=1; v2=2");
}

// Cookies belong to the session: the first session's store goes when it leaves the block, and the
// second session starts with none.
TEST(CookieStore, NewSessionStartsEmpty) {
    RecordingServer server;
    server.reply(RecordingServer::ok("", "Set-Cookie: a=1\r\n"));
    server.reply(RecordingServer::ok(""));
    {
        HttpSession first;
        first.get(server.url("/"));
    }
    HttpSession second;
    second.get(server.url("/"));
    // An empty header value here means the request carried no Cookie line at all.
    EXPECT_EQ(server.lastRequest().header("Cookie"), "");
    EXPECT_TRUE(second.cookies().cookies().empty());
}

} // namespace
