/*
 * Drives one RatingChore run against a RecordingServer that answers from a queue of canned replies
 * and records each request. It then checks the chore's count, its status and run-log lines, the
 * pacer's total pauses, the exact bytes sent and the pages saved under the log directory. The
 * RatingChoreWire fixture makes a temporary directory holding a data file and points the login,
 * trade and rate hosts at the server; run() builds a ChoreContext whose callbacks collect statuses
 * and log lines into vectors. Replies must be queued before run(), in the order the chore asks for
 * them. The parameterised RatingChoreFaults suite swaps one answer for a bad page and checks that
 * nothing is counted and that the log line gives the reason.
 */
#include "RecordingServer.h"

#include "automation/BrowserProfile.h"
#include "automation/Chore.h"
#include "automation/PassConfig.h"
#include "automation/RatingChore.h"
#include "market/Gbk.h"
#include "market/HttpSession.h"
#include "market/SleepingPacer.h"
#include "market/StopSignal.h"
#include "store/DataFile.h"
#include "store/Database.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

using namespace vendrel;
using market::test::RecordingServer;
namespace fs = std::filesystem;

namespace {

// A 302 with an empty body; in the first test the chore's list query gets one of these, and the
// next recorded request is a GET of its Location.
std::string redirect(const std::string& location) {
    return "HTTP/1.1 302 Moved Temporarily\r\nLocation: " + location + "\r\nContent-Length: 0\r\n\r\n";
}

// Builds one hidden input with double-quoted attributes ending in CRLF, the shape the rating page
// and the sold list carry.
std::string hidden(const std::string& name, const std::string& value) {
    return "<input type=\"hidden\" name=\"" + name + "\" value=\"" + value + "\" />\r\n";
}

// One item, rate id 8101, titled "围巾" in GBK.
const std::string kRatePage =
    "<form><input name='_tb_token_' type='hidden' value='tk9'>\r\n" + hidden("buyer_or_seller", "seller") +
    hidden("sellerId", "42") + hidden("sellerNick", "shop") + hidden("tradeId", "81") +
    hidden("event_submit_do_create_good_bad", "1") + hidden("action", "rate/RemarkBuyerAction") +
    hidden("hiddRateIds", "8101") + hidden("auctionPictUrl8101", "http://img/1.jpg") +
    hidden("auctionTitle8101", "\xCE\xA7\xBD\xED") + hidden("auctionId8101", "3901") +
    hidden("auctionSkuId8101", "") + hidden("auctionPrice8101", "12.50") +
    hidden("smallEndTime8101", "2010-11-20 14:30:00") +
    "<input rate:type=\"rate-ok\" type=\"radio\" id=\"ok_rates8101\" name=\"rates8101\" value=\"1\" />\r\n"
    "<td class=\"comment\"><textarea></textarea></td></form></html>";

// The sold-trades view with the one link, as its query form shows it.
std::string soldList(const std::string& link) {
    // The hidden _fmt.q._0.c field holds the same value the first test's query sends, and the link
    // is the page's only anchor, so it is the one trade the chore opens.
    return "<html><form>" + hidden("_fmt.q._0.c", "I_HAS_NOT_COMMENT") + "</form><td><a href=\"" + link +
           "\" target=\"_blank\">x</a></td></html>";
}

// Holds a token and a TPL_password field; each fault case that expects the reason 登录已失效 answers
// with this page.
const std::string kLoginPage = "<html><form><input name='_tb_token_' type='hidden' value='lt'>"
                               "<input type=\"password\" name=\"TPL_password\" /></form></html>";

class RatingChoreWire : public ::testing::Test {
protected:
    void SetUp() override {
        // mkdtemp replaces the XXXXXX in place, so the buffer must be writable; a failed ASSERT
        // here stops the test before its body runs.
        char pattern[] = "/tmp/vendrel-rating-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        m_dir = pattern;
        m_config.logPath = m_dir;
        // Login, trade and rate requests all reach the recording server, while member and home
        // stay on other names: the six-request count shows the server never sees the redirect to
        // my.example after sign-in.
        m_config.hosts.login = m_config.hosts.trade = m_config.hosts.rate = m_server.host();
        m_config.hosts.member = "member.example";
        m_config.hosts.home = "my.example";
        // The chore reads its settings through the context; the data file only has to exist.
        store::initDataFile(m_dir, "k");
        m_db = store::Database::open(store::chooseDataFile(m_dir), "k");
        // commentType 1 goes with the I_HAS_NOT_COMMENT query and the _1 capture name; the second
        // test sets 0 and sees OTHER_HAS_COMMENT and _0 instead.
        m_settings.commentType = 1;
        m_settings.commentText = "好买家 谢谢";
    }
    void TearDown() override { fs::remove_all(m_dir); }

    int run() {
        // The settings lambda reads m_settings when the chore calls it, so a test may change the
        // settings after SetUp as long as it does so before run(); statuses and log lines append
        // in call order.
        automation::ChoreContext context{m_session,
                                         m_config,
                                         m_pacer,
                                         m_stop,
                                         *m_db,
                                         "shop",
                                         "pw",
                                         [this] { return m_settings; },
                                         [this](const std::string& text) { m_statuses.push_back(text); },
                                         [this](const std::string& text) { m_runLog.push_back(text); }};
        automation::RatingChore chore(context);
        chore.run();
        // The result is 1 when the result page accepts the rating, and 0 in every failing case
        // below.
        return chore.count();
    }
    std::string link() const {
        return "http://" + m_server.host() + "/remark_buyer.jhtml?tradeId=81&isArchive=false";
    }
    // Returns a saved page's bytes, or the marker (none) when the chore wrote no file by that
    // name.
    std::string capture(const std::string& name) const {
        std::ifstream in(m_dir / name, std::ios::binary);
        if (!in)
            return "(none)";
        std::ostringstream text;
        text << in.rdbuf();
        return text.str();
    }

    RecordingServer m_server;
    // Declared before the pacer and the session, which both take it, so it is constructed first
    // and destroyed last.
    market::StopSignal m_stop;
    market::SleepingPacer m_pacer{0, m_stop};
    market::HttpSession m_session{&m_stop, 5000};
    automation::PassConfig m_config;
    fs::path m_dir;
    std::unique_ptr<store::Database> m_db;
    store::AccountSettings m_settings;
    std::vector<std::string> m_statuses, m_runLog;
};

} // namespace

TEST_F(RatingChoreWire, SendsEachRequestOfOneRatingByteForByte) {
    const std::string host = m_server.host();
    // Replies in request order: the query is redirected to /list, which shows the sold list, then
    // come the login page, the redirect after the login post, the rating page and the result.
    m_server.reply(redirect("http://" + host + "/list"));
    m_server.reply(RecordingServer::ok(soldList(link())));
    m_server.reply(RecordingServer::ok("<input name='_tb_token_' type='hidden' value='lt'>"));
    m_server.reply(redirect("http://my.example/my_taobao.htm"));
    m_server.reply(RecordingServer::ok(kRatePage));
    // The marketplace's word that it took the rating: nothing is read again.
    const std::string taken = "<html>" + market::utf8ToGbk("评价成功") + "</html>";
    m_server.reply(RecordingServer::ok(taken));

    EXPECT_EQ(run(), 1);
    // After the run the session no longer follows redirects, even though request 1 shows the
    // query's redirect being followed.
    EXPECT_FALSE(m_session.followRedirects());
    EXPECT_EQ(m_statuses, std::vector<std::string>{" 成功评价了 1 个交易"});
    EXPECT_TRUE(m_runLog.empty());
    // 1200 after the list; in the link 1000, the sign-in's 300, 1000, 1000; 400 after it.
    EXPECT_EQ(m_pacer.requestedMs(), 4900);
    // The six pauses add up as 1200 + 1000 + 300 + 1000 + 1000 + 400 = 4900 ms.
    EXPECT_EQ(m_pacer.pauseCount(), 6);

    const auto requests = m_server.requests();
    ASSERT_EQ(requests.size(), 6u);
    // The first two requests carry only these plain headers, with no Connection, Referer or
    // language line.
    const std::string fresh =
        "Accept: text/html, */*\r\nUser-Agent: Mozilla/3.0 (compatible; Indy Library)\r\n\r\n";
    EXPECT_EQ(requests[0].bytes,
              "GET /trade/itemlist/list_sold_items.htm?event_submit_do_query=1&action=itemlist%2FQueryAction"
              "&user_type=1&pageNum=1&isArchive=&order=desc&_fmt.q._0.a=&_fmt.q._0.bi=&_fmt.q._0.biz="
              "&_fmt.q._0.c=I_HAS_NOT_COMMENT&_fmt.q._0.b=&_fmt.q._0.au=SUCCESS&_fmt.q._0.t=ALL HTTP/1.1\r\n"
              "Host: " +
                  host + "\r\n" + fresh);
    EXPECT_EQ(requests[1].bytes, "GET /list HTTP/1.1\r\nHost: " + host + "\r\n" + fresh);

    // From the login GET on, each request carries the browser headers, with the trade link as its
    // Referer.
    const std::string browser = "Accept: " + std::string(automation::kBrowserAccept) +
                                "\r\nAccept-Language: zh-cn\r\nReferer: " + link() +
                                "\r\nUser-Agent: " + automation::kBrowserUserAgent + "\r\n";
    // Before sign-in the Connection value is Keep-Alive with a capital K; requests 4 and 5 use
    // keep-Alive.
    EXPECT_EQ(requests[2].bytes, "GET /member/login.jhtml HTTP/1.1\r\nHost: " + host +
                                     "\r\nConnection: Keep-Alive\r\n" + browser + "\r\n");
    EXPECT_EQ(requests[3].requestLine(), "POST /member/login.jhtml HTTP/1.1");
    // Only the credentials are pinned in the login post; the rest of its body is left unchecked.
    EXPECT_NE(requests[3].body().find("&TPL_username=shop&TPL_password=pw&"), std::string::npos);
    // From the sign-in on, its own Connection value and its Expect line.
    EXPECT_EQ(requests[4].bytes,
              "GET /remark_buyer.jhtml?tradeId=81&isArchive=false HTTP/1.1\r\nHost: " + host +
                  "\r\nConnection: keep-Alive\r\n" + browser + "Expect: 100-continue\r\n\r\n");
    // Fields follow the page's order, except that the radio's rates8101 comes before hiddRateIds
    // and the comment comes last; '.', '-', ':' and '/' are percent-encoded and blanks become '+'.
    const std::string body =
        "_tb_token_=tk9&buyer_or_seller=seller&sellerId=42&sellerNick=shop&tradeId=81"
        "&event_submit_do_create_good_bad=1&action=rate%2FRemarkBuyerAction&rates8101=1&hiddRateIds=8101"
        "&auctionPictUrl8101=http%3A%2F%2Fimg%2F1%2Ejpg&auctionTitle8101=%CE%A7%BD%ED&auctionId8101=3901"
        "&auctionSkuId8101=&auctionPrice8101=12%2E50&smallEndTime8101=2010%2D11%2D20+14%3A30%3A00"
        "&rateContents8101=%BA%C3%C2%F2%BC%D2+%D0%BB%D0%BB";
    // The target keeps a bare '?' after remarkBuyer.jhtml, and Content-Length is the size of the
    // body built above.
    EXPECT_EQ(requests[5].bytes,
              "POST /remarkBuyer.jhtml? HTTP/1.1\r\nHost: " + host +
                  "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                  std::to_string(body.size()) + "\r\nConnection: keep-Alive\r\n" + browser +
                  "Expect: 100-continue\r\n\r\n" + body);

    // Each saved page gets a trailing CRLF, and the list file's _1 suffix follows commentType.
    EXPECT_EQ(capture("shop_CommentItemList_1.htm"), soldList(link()) + "\r\n");
    EXPECT_EQ(capture("shop_Comment_Result.htm"), taken + "\r\n");
}

TEST_F(RatingChoreWire, UnreadableViewRatesNothingAndStopsFollowingRedirects) {
    m_settings.commentType = 0;
    // Only one reply is queued: a 500 with no body, for the list query.
    m_server.reply("HTTP/1.1 500 Internal Server Error\r\nContent-Length: 0\r\n\r\n");
    EXPECT_EQ(run(), 0);
    EXPECT_FALSE(m_session.followRedirects());
    EXPECT_EQ(m_server.requests().size(), 1u);
    EXPECT_NE(m_server.requests()[0].requestLine().find("&_fmt.q._0.c=OTHER_HAS_COMMENT&"),
              std::string::npos);
    EXPECT_EQ(m_runLog,
              std::vector<std::string>{"shop 读取交易列表失败：HTTP/1.1 500 Internal Server Error"});
    EXPECT_TRUE(m_statuses.empty());
    // When the list read fails, no list page is saved.
    EXPECT_EQ(capture("shop_CommentItemList_0.htm"), "(none)");
}

namespace {

// Which answer of one rating is not what was asked for.
enum class Faulty { List, RatePage, RatePost };

// One parameter set: where the bad answer goes, its bytes, and the text the single run-log line
// must contain.
struct RatingFaultCase {
    const char* name;
    Faulty where;
    std::string answer; // in place of the page, or as the post's answer
    std::string reason; // in the run log's line
};

// Lets gtest print a case by its name in failure messages.
std::ostream& operator<<(std::ostream& out, const RatingFaultCase& c) {
    return out << c.name;
}

class RatingChoreFaults : public RatingChoreWire, public testing::WithParamInterface<RatingFaultCase> {};

} // namespace

// A page that is not the whole page asked for is a failed read: never an empty view, never a form
// to post; a post answered by the login page rated nothing. Nothing is counted either way.
TEST_P(RatingChoreFaults, CountsNothingAndSaysWhy) {
    const RatingFaultCase& c = GetParam();
    const std::string host = m_server.host();
    // Unlike the first test, the list comes back directly with no redirect to /list, so a list
    // fault costs exactly one request.
    m_server.reply(RecordingServer::ok(c.where == Faulty::List ? c.answer : soldList(link())));
    std::size_t expected = 1;
    // Past the list, the chore fetches the login page, posts the sign-in and fetches the rating
    // page, which makes four requests.
    if (c.where != Faulty::List) {
        m_server.reply(RecordingServer::ok("<input name='_tb_token_' type='hidden' value='lt'>"));
        m_server.reply(redirect("http://my.example/my_taobao.htm"));
        m_server.reply(RecordingServer::ok(c.where == Faulty::RatePage ? c.answer : kRatePage));
        expected = 4;
    }
    // Only a post fault reaches the fifth request, the rating post.
    if (c.where == Faulty::RatePost) {
        m_server.reply(RecordingServer::ok(c.answer));
        expected = 5;
    }

    EXPECT_EQ(run(), 0);
    EXPECT_EQ(m_server.requests().size(), expected) << "nothing posted after the faulty answer";
    ASSERT_EQ(m_runLog.size(), 1u);
    // The reason may appear anywhere in the single log line.
    EXPECT_NE(m_runLog[0].find(c.reason), std::string::npos) << m_runLog[0];
}

// Each name is also the test-name suffix, so it must stay a valid identifier; an empty rating page
// is reported as the wrong page rather than as cut short, while the list cut to 60 bytes counts as
// incomplete.
INSTANTIATE_TEST_SUITE_P(
    Answers, RatingChoreFaults,
    testing::Values(
        RatingFaultCase{"ListIsTheLoginPage", Faulty::List, kLoginPage, "读取交易列表失败：登录已失效"},
        RatingFaultCase{"ListIsAnotherPage", Faulty::List, "<html>系统维护中</html>",
                        "读取交易列表失败：读到的不是已卖出的宝贝页面"},
        RatingFaultCase{"ListCutShort", Faulty::List, soldList("http://x/remark_buyer.jhtml").substr(0, 60),
                        "读取交易列表失败：页面不完整"},
        RatingFaultCase{"RatePageIsTheLoginPage", Faulty::RatePage, kLoginPage,
                        "评价页面读取失败 登录已失效"},
        RatingFaultCase{"RatePageCutShort", Faulty::RatePage, kRatePage.substr(0, kRatePage.size() / 2),
                        "评价页面读取失败 页面不完整"},
        RatingFaultCase{"RatePageEmpty", Faulty::RatePage, "", "评价页面读取失败 读到的不是评价页面"},
        RatingFaultCase{"PostAnsweredByTheLoginPage", Faulty::RatePost, kLoginPage,
                        "评价提交失败 登录已失效"}),
    [](const testing::TestParamInfo<RatingFaultCase>& caseInfo) { return std::string(caseInfo.param.name); });
