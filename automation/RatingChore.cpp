#include "automation/RatingChore.h"

#include "automation/AccountPreview.h"
#include "automation/ActivityEntries.h"
#include "automation/BrowserProfile.h"
#include "automation/PageCheck.h"
#include "automation/PassConfig.h"
#include "automation/RateForm.h"
#include "automation/RatePage.h"
#include "automation/SoldTradesPage.h"
#include "market/Capture.h"
#include "market/Gbk.h"
#include "market/HtmlText.h"
#include "market/HttpSession.h"
#include "market/Login.h"
#include "market/Pacer.h"

#include <algorithm>

namespace vendrel::automation {

namespace {

// What the marketplace's answer to a rating it took says.
const std::string& rateTakenMarker() {
    static const std::string taken = market::utf8ToGbk("评价成功");
    return taken;
}

// Redirects are followed for the sold-trades view only, and switched off again whatever happens.
class FollowRedirects {
public:
    explicit FollowRedirects(market::HttpSession& session) : m_session(session) {
        m_session.setFollowRedirects(true);
    }
    ~FollowRedirects() { m_session.setFollowRedirects(false); }
    FollowRedirects(const FollowRedirects&) = delete;
    FollowRedirects& operator=(const FollowRedirects&) = delete;

private:
    market::HttpSession& m_session;
};

} // namespace

void RatingChore::run() {
    m_count = 0;
    m_commentType = m_ctx.settings().commentType;
    std::vector<std::string> links = readLinks(m_commentType).value_or(std::vector<std::string>{});
    if (!m_ctx.pacer.pause(1200))
        return;

    for (const std::string& link : links) {
        if (m_ctx.stopRequested())
            return;
        // An error on one link costs that link only.
        try {
            if (rate(link) == Outcome::Stopped)
                return;
        } catch (const std::exception& e) {
            if (m_ctx.stopRequested())
                return;
            m_ctx.addRunLog(m_ctx.account + " 评价 " + market::gbkToUtf8(link) + " 出错：" + e.what());
            fail("评价出错", e.what());
        }
        showCount();
        if (!m_ctx.pacer.pause(400))
            return;
    }

    if (m_ctx.preview && links.size() >= kFullPage) {
        // The next trades only show once these have been rated.
        m_ctx.preview->notes.emplace_back("待评价的交易第一页已满，评价后可能还有更多交易。");
        return;
    }
    int followingPages = 0;
    while (links.size() >= kFullPage) {
        if (!m_ctx.pacer.pause(2000) || m_ctx.stopRequested())
            return;
        if (followingPages == kMaxFollowingPages) {
            const std::string text =
                " 自动评价已翻页 " + std::to_string(kMaxFollowingPages) + " 次，其余交易下次再评。";
            m_ctx.addRunLog(m_ctx.account + text);
            m_ctx.showStatus(text);
            return;
        }
        ++followingPages;
        std::vector<std::string> next = readLinks(m_commentType).value_or(std::vector<std::string>{});
        if (m_ctx.stopRequested())
            return;
        if (next == links) {
            const std::string text =
                " 自动评价未生效：重新读取的 " + std::to_string(next.size()) + " 个交易仍待评价，停止翻页。";
            m_ctx.addRunLog(m_ctx.account + text);
            m_ctx.showStatus(text);
            fail("评价未生效", std::to_string(next.size()) + " 个交易仍待评价");
            return;
        }
        links = std::move(next);
        m_ctx.showStatus(" 自动评价，正在翻页...");
        // Past the first page an error ends the chore (the pass's guard reports it).
        for (const std::string& link : links) {
            if (rate(link) == Outcome::Stopped)
                return;
            showCount();
            if (!m_ctx.pacer.pause(400))
                return;
        }
    }
}

std::optional<std::vector<std::string>> RatingChore::readLinks(long long commentType) {
    const market::HostRoles& hosts = m_ctx.config.hosts;
    std::string page;
    try {
        FollowRedirects follow(m_ctx.session);
        page = m_ctx.session.get(soldTradesUrl(hosts, store::ratingViewOf(commentType)));
    } catch (const market::HttpError& e) {
        if (m_ctx.stopRequested())
            return std::nullopt;
        const std::string reason = market::gbkToUtf8(e.what());
        m_ctx.addRunLog(m_ctx.account + " 读取交易列表失败：" + reason);
        fail("交易列表读取失败", reason);
        return std::nullopt;
    }
    if (page.empty()) {
        // What the session gives back for a chain of redirects that does not end (or an empty
        // answer): no list, and the owner is told so rather than shown "评价 0 件" alone.
        const std::string reason = "没有得到页面（跳转超过 " +
                                   std::to_string(market::HttpSession::kMaxRedirects) + " 次，或应答为空）";
        m_ctx.addRunLog(m_ctx.account + " 读取交易列表失败：" + reason + "，本次不评价。");
        fail("交易列表读取失败", reason);
        return std::nullopt;
    }
    market::writeCapture(m_ctx.captureFolder(),
                         m_ctx.account + "_CommentItemList_" + std::to_string(commentType) + ".htm", page);
    // A list without links reads as nothing to rate: only the whole list page may say so.
    if (const auto fault = checkPage(page, "已卖出的宝贝", {kSoldTradesMarker})) {
        m_ctx.addRunLog(m_ctx.account + " 读取交易列表失败：" + fault->reason);
        fail("交易列表读取失败", fault->reason);
        return std::nullopt;
    }
    return readRateLinks(page, hosts.rate);
}

RatingChore::Outcome RatingChore::rate(const std::string& link) {
    market::HttpSession& session = m_ctx.session;
    const PassConfig& config = m_ctx.config;
    // Set before the sign-in, which then sets its own Connection value: that is the one the rating
    // page and the post carry.
    useBrowserHeaders(session, link);

    if (!m_ctx.pacer.pause(1000))
        return Outcome::Stopped;
    // The rating page wants a fresh sign-in; whether it worked shows in the page that follows.
    market::login(session, config.hosts, market::utf8ToGbk(m_ctx.account), market::utf8ToGbk(m_ctx.password),
                  m_ctx.pacer, m_ctx.captureFolder());
    if (!m_ctx.pacer.pause(1000))
        return Outcome::Stopped;
    std::string page;
    try {
        page = session.get(link);
    } catch (const market::HttpError& e) {
        if (m_ctx.stopRequested())
            return Outcome::Stopped;
        skip(link, "评价页面读取失败", market::gbkToUtf8(e.what()));
        return Outcome::Skipped;
    }
    // A form built from any other page would post that page's token and an empty trade.
    if (const auto fault = checkPage(page, "评价", {kRateTokenMarker, kRateTradeMarker})) {
        skip(link, "评价页面读取失败", fault->reason);
        return Outcome::Skipped;
    }
    const RatePage ratePage = parseRatePage(page);
    if (m_ctx.preview) {
        AccountPreview::Rating trade{market::gbkToUtf8(ratePage.tradeId), {}};
        for (const RateItem& item : ratePage.items)
            trade.titles.push_back(market::pageText(item.title));
        m_ctx.preview->rate.push_back(std::move(trade));
        ++m_count;
        return Outcome::Rated;
    }
    // The comment as saved now, in GBK; a character GBK lacks is sent as "?".
    const std::string comment = market::utf8ToGbk(m_ctx.settings().commentText);
    const std::string body = rateFormBody(ratePage, comment);

    if (!m_ctx.pacer.pause(1000))
        return Outcome::Stopped;
    std::string answer;
    // Why the answer does not show the rating taken; nullopt when it does.
    std::optional<std::string> unclear;
    try {
        answer = session.post(market::HostRoles::url(config.hosts.rate, "/remarkBuyer.jhtml?"), body);
        if (isLoginPage(answer)) {
            // The session had ended: the marketplace took nothing.
            skip(link, "评价提交失败", kSessionEndedReason);
            market::writeCapture(m_ctx.captureFolder(), m_ctx.account + "_Comment_Result.htm", answer);
            return Outcome::Skipped;
        }
        if (const auto fault = checkPage(answer, "评价结果", {rateTakenMarker()}))
            unclear = fault->reason;
    } catch (const market::HttpError& e) {
        if (m_ctx.stopRequested())
            return Outcome::Stopped;
        unclear = market::gbkToUtf8(e.what());
    }
    Outcome outcome = Outcome::Rated;
    if (!unclear) {
        ++m_count;
        m_ctx.record(ratedEntry(ratePage, comment));
    } else {
        // The answer was lost after the marketplace rated the trade, or it is some other page: a
        // rated trade has left the view its link came from.
        const std::optional<std::vector<std::string>> view = readLinks(m_commentType);
        if (m_ctx.stopRequested())
            return Outcome::Stopped;
        if (view && std::find(view->begin(), view->end(), link) == view->end()) {
            m_ctx.addRunLog(m_ctx.account + " 评价 " + market::gbkToUtf8(link) + " 的应答不明（" + *unclear +
                            "），交易已不在待评价的列表中，计为已评价。");
            ++m_count;
            m_ctx.record(ratedEntry(ratePage, comment));
        } else {
            skip(link, "评价提交失败", *unclear);
            outcome = Outcome::Skipped;
        }
    }
    market::writeCapture(m_ctx.captureFolder(), m_ctx.account + "_Comment_Result.htm", answer);
    return outcome;
}

void RatingChore::skip(const std::string& link, const std::string& what, const std::string& reason) {
    m_ctx.addRunLog(m_ctx.account + " 未评价 " + market::gbkToUtf8(link) + " : " + what + " " + reason);
    fail(what, reason);
}

void RatingChore::showCount() {
    m_ctx.showStatus((m_ctx.preview ? " 可评价 " : " 成功评价了 ") + std::to_string(m_count) + " 个交易");
}

} // namespace vendrel::automation
