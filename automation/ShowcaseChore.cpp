#include "automation/ShowcaseChore.h"

#include "automation/AccountPreview.h"
#include "automation/BrowserProfile.h"
#include "automation/ListingTime.h"
#include "automation/PageCheck.h"
#include "automation/PassConfig.h"
#include "automation/ShowcaseForms.h"
#include "automation/ShowcasePage.h"
#include "base/Trim.h"
#include "market/Capture.h"
#include "market/Gbk.h"
#include "market/HtmlText.h"
#include "market/HttpError.h"
#include "market/HttpSession.h"
#include "market/ItemLines.h"
#include "market/Pacer.h"
#include "store/Activity.h"
#include "store/RecommendItems.h"

#include <algorithm>
#include <cctype>
#include <set>

namespace vendrel::automation {

namespace {

constexpr const char* kOnSalePath = "/auction/goods/goods_on_sale.htm";
// The most on-sale pages one scan reads, whatever the first page claims.
constexpr long long kMaxScanPages = 500;
// Requests for one on-sale page before it counts as unread.
constexpr int kAttemptsPerPage = 2;
constexpr const char* kCountPath = "/mytaobao/recommend/search_recommend_item.htm?nekot=";
constexpr const char* kShowcasePath = "/mytaobao/recommend/search_recommend_item.jhtml";
const std::string kCrLf = "\r\n";
constexpr std::string_view kOnSaleName = "出售中的宝贝";
// The withdrawal field of the showcase list's form, which proves a page is that list.
constexpr std::string_view kShowcaseListMarker = "name=\"event_submit_do_unrecommend\"";

std::string number(long long n) {
    return std::to_string(n);
}

// "HTTP/1.1 302 Found" and the like.
bool isRedirectStatusLine(std::string_view line) {
    if (line.substr(0, 5) != "HTTP/")
        return false;
    const std::size_t space = line.find(' ');
    if (space == std::string_view::npos || line.size() < space + 4)
        return false;
    const std::string_view code = line.substr(space + 1, 3);
    return code[0] == '3' && std::isdigit(static_cast<unsigned char>(code[1])) &&
           std::isdigit(static_cast<unsigned char>(code[2])) &&
           (line.size() == space + 4 || line[space + 4] == ' ');
}

} // namespace

void ShowcaseChore::run() {
    m_count = 0;
    const std::string& account = m_ctx.account;
    const store::AccountSettings settings = m_ctx.settings();
    if (!settings.recommendFillAll && settings.recommendCount <= 0)
        return;
    const std::string keyword = market::utf8ToGbk(settings.recommendKeyword);
    const bool checkMode = settings.showcaseMode() == store::ShowcaseMode::Check;

    const std::optional<Listing> listing = readOnSaleItems(keyword, settings.recommendPageBudget, checkMode);
    if (!listing)
        return;
    // A listing with a page missing knows neither the slots nor the candidates: the failure, which
    // the run log already names, is all there is to say.
    if (!listing->unread.empty()) {
        for (const auto& [what, reason] : listing->unread)
            fail(what, reason);
        return;
    }
    if (!checkMode && (listing->items.empty() || listing->free == 0)) {
        m_ctx.addRunLog(account + " 没有可推荐的宝贝或没有可用的推荐位.");
        return;
    }

    store::RecommendItems candidates(m_ctx.db);
    const store::DateTime now = m_ctx.config.clock.get().now();
    std::vector<store::RecommendItem> scanned;
    scanned.reserve(listing->items.size());
    // A page shown twice (the marketplace shows the nearest page for one past the end) lists its
    // items twice: each is a candidate once, or it would be posted twice and counted twice.
    std::set<std::string> seen;
    for (const OnSaleItem item : listing->items)
        if (seen.insert(std::string(item.id)).second)
            scanned.push_back({market::gbkToUtf8(item.id), market::pageText(item.title),
                               market::gbkToUtf8(item.listedText), listingAgeMs(item.listedText, now)});
    candidates.refresh(account, scanned, now);

    long long free = listing->free;
    // Once the withdrawal has gone out the showcase is empty until the recommendation is posted:
    // from then on a stop request waits for that post (bounded by the request time-out).
    bool withdrawn = false;
    if (checkMode && listing->total >= free && listing->total > 0) {
        // The showcase's new set is the oldest items, as many as there are slots: a scan that
        // stopped short of them (its page budget) would refill the emptied showcase with fewer.
        const auto itemsRead = static_cast<long long>(scanned.size());
        if (!listing->everyPage && itemsRead < listing->total) {
            const std::string text = " 只检查了出售中的宝贝 " + number(itemsRead) + " 件，不足以核对 " +
                                     number(listing->total) + " 个推荐位，本次不核对推荐。";
            m_ctx.addRunLog(account + text);
            m_ctx.showStatus(text);
            return;
        }
        m_ctx.addRunLog(account + " 正在核对推荐...");
        const std::optional<long long> stayed = clearShowcase();
        if (!stayed)
            return;
        withdrawn = !m_ctx.preview;
        // Items the marketplace did not withdraw keep their slots.
        free = std::max(0LL, listing->total - *stayed);
        m_ctx.addRunLog(account + " 已确定推荐位(" + number(free) + ")...");
    }

    std::vector<store::RecommendItem> best;
    try {
        best = candidates.best(account, free);
    } catch (const store::DbError& e) {
        m_ctx.addRunLog(account + " 读取推荐候选宝贝失败：" + e.what());
        fail("推荐候选宝贝读取失败", e.what());
    }
    if (best.empty()) {
        m_ctx.showStatus(" 没有可用的推荐位或宝贝.");
        m_ctx.addRunLog(account + " 没有可用的推荐位(" + number(free) + ")或宝贝(0).");
        return;
    }
    const long long limit = settings.recommendFillAll ? free : settings.recommendCount;
    std::vector<std::string> ids;
    std::string shown;
    for (const store::RecommendItem& item : best) {
        const auto chosen = static_cast<long long>(ids.size());
        if (chosen >= free || (!checkMode && chosen >= limit))
            break;
        ids.push_back(market::utf8ToGbk(item.id));
        shown += number(chosen + 1) + ": " + item.title + ", 发布时间: " + item.listedText + kCrLf;
        if (m_ctx.preview)
            m_ctx.preview->recommend.push_back({item.id, item.title, item.listedText});
    }
    const std::string k = number(static_cast<long long>(ids.size()));
    if (m_ctx.preview) {
        // Counted as the post would count: nothing in check mode.
        m_count = checkMode ? 0 : static_cast<int>(ids.size());
        return;
    }

    m_ctx.addRunLog(account + (checkMode ? " 应该推荐的应为以下 " : " 正在准备推荐以下 ") + k +
                    " 个宝贝:" + kCrLf + std::string(base::trimmed(shown)));
    if (!m_ctx.pacer.pause(1000) && !withdrawn)
        return;
    // Each item goes into the activity record once, however often check mode posts it.
    std::set<std::string> recorded;
    const Recommended posted = recommend(ids, withdrawn);
    recordRecommended(best, posted.taken, checkMode, recorded);
    if (!checkMode) {
        // Counted only as far as the marketplace has taken the post.
        if (posted.taken.empty()) {
            if (m_ctx.stopRequested())
                return;
            m_ctx.showStatus(" 推荐失败：" + posted.failure.value_or(std::string()));
            return;
        }
        m_count = static_cast<int>(posted.taken.size());
        const std::string taken = number(m_count);
        m_ctx.showStatus(" 成功推荐 " + taken + " 件宝贝.");
        m_ctx.addRunLog(account + " 成功推荐 " + taken + " 个宝贝.");
        return;
    }

    // Check mode counts nothing: it rearranges the showcase rather than adding to it. With the
    // recommendation posted, a stop ends the chore here.
    if (!m_ctx.pacer.pause(600))
        return;
    const std::optional<Listing> verified = readOnSaleItems(keyword, 1, false);
    if (!verified)
        return;
    // Only the counts serve here; counts that could not be read leave the result unknown.
    if (!verified->countsRead)
        fail("推荐核对读取失败", verified->unread.empty() ? std::string() : verified->unread.front().second);
    m_ctx.addRunLog(account + " 检查是否推荐完成。空位：" + number(verified->free) + "  总数：" +
                    number(verified->total));
    if (m_ctx.stopRequested())
        return;
    if (verified->free > 0 || verified->total <= 0) {
        if (!m_ctx.pacer.pause(600))
            return;
        m_ctx.addRunLog(account + " 再次确认推荐...");
        recordRecommended(best, recommend(ids, false).taken, true, recorded);
    }
    m_ctx.showStatus(" 核对推荐完毕.");
    m_ctx.addRunLog(account + " 核对推荐完毕.");
}

std::optional<ShowcaseChore::Listing> ShowcaseChore::readOnSaleItems(const std::string& keywordSetting,
                                                                     long long pageBudget, bool checkMode) {
    const std::string& account = m_ctx.account;
    Listing listing;
    const std::optional<std::string> decoded = decodeKeyword(keywordSetting);
    if (!decoded) {
        m_ctx.addRunLog(account + " 推荐关键字中的 % 后应为两位十六进制数字，未读取出售中的宝贝。");
        listing.unread.emplace_back("推荐关键字无效", "% 后应为两位十六进制数字");
        return listing;
    }
    const std::string& keyword = *decoded;
    useListingProfile();
    std::string failure;
    const std::optional<std::string> first =
        post(kOnSalePath, onSaleListBody("", 0, keyword, checkMode), "读取出售中的宝贝", &failure);
    if (m_ctx.stopRequested())
        return std::nullopt;
    if (!first) {
        listing.unread.emplace_back("出售中的宝贝读取失败", failure);
        return listing;
    }
    const std::string& firstPage = *first;
    capture(account + "_RecommendItemList.htm", firstPage);
    if (!isWholePage(firstPage, kOnSaleName, {kOnSaleMarker}, "读取出售中的宝贝", &failure)) {
        listing.unread.emplace_back("出售中的宝贝读取失败", failure);
        return listing;
    }
    const std::string token = onSaleFormToken(firstPage);
    long long page = onSalePageCount(firstPage);
    readShowcaseCounts(firstPage, listing);
    if (m_ctx.stopRequested())
        return std::nullopt;
    // Without the counts the listing is of no use; check mode too reads no item page then.
    if (!listing.countsRead)
        return listing;
    if (listing.free == 0 && !checkMode)
        return listing;

    long long budget = pageBudget != store::EveryOnSalePage ? pageBudget : page;
    // The page count comes from the page itself: a page claiming a billion pages would keep the
    // scan (and the candidates it gathers) growing for ever.
    if (std::min(budget, page) > kMaxScanPages) {
        m_ctx.addRunLog(account + " 出售中的宝贝共 " + number(page) + " 页，每次最多检查 " +
                        number(kMaxScanPages) + " 页，其余不检查。");
        budget = kMaxScanPages;
    }
    // The budget counts pages, not requests: a page that fails is asked for again at once, so
    // that its retry never takes the place of another page.
    std::vector<long long> unreadPages;
    for (long long n = 0; n < budget && page > 0; ++n, --page) {
        const std::string what = "读取出售中的宝贝第 " + number(page) + " 页";
        bool read = false;
        for (int attempt = 0; attempt < kAttemptsPerPage && !read; ++attempt) {
            const std::string reading = "正在检查宝贝列表: " + number(page) + " ...";
            m_ctx.addRunLog(reading);
            m_ctx.showStatus(reading);
            if (!m_ctx.pacer.pause(OnSalePagePauseMs))
                return std::nullopt;
            const std::optional<std::string> items =
                checkMode ? get(onSaleListTarget(page, keyword), what, &failure)
                          : post(kOnSalePath, onSaleListBody(token, page, keyword, false), what, &failure);
            if (!items && m_ctx.stopRequested())
                return std::nullopt;
            if (!items || !isWholePage(*items, kOnSaleName, {kOnSaleMarker}, what, &failure))
                continue;
            read = true;
            capture(account + "_RecommendItemList.htm", *items);
            listing.items.readPage(*items);
        }
        if (!read)
            unreadPages.push_back(page);
    }
    listing.everyPage = page == 0 && unreadPages.empty();
    if (!unreadPages.empty()) {
        std::string named;
        for (const long long unread : unreadPages)
            named += (named.empty() ? "" : ",") + number(unread);
        listing.unread.emplace_back("出售中的宝贝第 " + named + " 页读取失败", failure);
    }
    std::string lines;
    for (const OnSaleItem item : listing.items)
        lines += market::saleItemLine(item.id, item.title, item.listedText);
    capture(account + "_RecommendItemList_Result.htm", lines);
    return listing;
}

void ShowcaseChore::readShowcaseCounts(std::string_view firstPage, Listing& listing) {
    // One file per account's folder, overwritten by each listing.
    capture("RecommCount_0.htm", firstPage);
    std::string failure;
    const std::optional<std::string> page =
        get(kCountPath + m_ctx.config.showcaseToken, "读取橱窗推荐位", &failure);
    if (!page) {
        if (!m_ctx.stopRequested())
            listing.unread.emplace_back("橱窗推荐位读取失败", failure);
        return;
    }
    // A page without both sentences would read as a shop without slots, or with every slot free.
    if (!isWholePage(*page, "橱窗推荐位", {showcaseAllowedMarker(), showcaseInUseMarker()}, "读取橱窗推荐位",
                     &failure)) {
        listing.unread.emplace_back("橱窗推荐位读取失败", failure);
        return;
    }
    const ShowcaseSlots slots = parseShowcaseSlots(*page);
    listing.total = slots.total;
    listing.free = slots.free;
    listing.countsRead = true;
}

std::optional<long long> ShowcaseChore::clearShowcase() {
    // Accept-Encoding and the extra header line stay as the listing set them.
    useShowcaseProfile(m_ctx.config.hosts.stockReferer());
    std::string failure;
    const std::optional<std::vector<std::string>> list = readShowcaseList(&failure);
    if (m_ctx.stopRequested())
        return std::nullopt;
    // What is in the showcase is unknown: withdrawing and refilling it blind could leave it emptier
    // than it is, so it stays as it is.
    if (!list) {
        fail("橱窗推荐的宝贝读取失败", failure);
        m_ctx.addRunLog(m_ctx.account + " 未能读取橱窗推荐的宝贝，本次不核对推荐。");
        return std::nullopt;
    }
    const std::vector<std::string>& ids = *list;
    if (m_ctx.preview) {
        for (const std::string& id : ids)
            m_ctx.preview->withdraw.push_back(market::gbkToUtf8(id));
        return m_ctx.stopRequested() ? std::nullopt : std::optional<long long>(0);
    }
    if (!m_ctx.pacer.pause(800) || m_ctx.stopRequested())
        return std::nullopt;
    const std::optional<std::string> refused = submitShowcaseForm(withdrawBody(ids), true);
    // An answer lost or unclear: the showcase read again tells which left.
    const std::optional<std::set<std::string>> still =
        refused ? settlingRead(*refused) : std::optional<std::set<std::string>>(std::set<std::string>{});
    if (!still) {
        // Whether the withdrawal took is unknown, and so are the free slots: the showcase is not
        // filled blind.
        fail("取消推荐失败", *refused);
        m_ctx.addRunLog(m_ctx.account + " 未能确认取消推荐(" + *refused + "），本次不核对推荐。");
        return std::nullopt;
    }
    long long stayed = 0;
    for (const std::string& id : ids) {
        if (still->count(id))
            ++stayed;
        else
            m_ctx.record(store::ActivityEntry::withdrawn(market::gbkToUtf8(id), {}));
    }
    if (stayed > 0)
        fail("取消推荐失败", refused.value_or(std::to_string(stayed) + " 件宝贝仍在橱窗中"));
    return stayed;
}

ShowcaseChore::Recommended ShowcaseChore::recommend(const std::vector<std::string>& ids, bool despiteStop) {
    useShowcaseProfile(market::HostRoles::url(m_ctx.config.hosts.my, std::string(kShowcasePath) + "?page=1"));
    // Stays in force after the post; the next listing removes it again.
    m_ctx.session.setHeader(market::HttpSession::Header::AcceptEncoding, "gzip, deflate");
    Recommended result;
    result.failure = submitShowcaseForm(recommendBody(ids), despiteStop);
    if (result.failure && !despiteStop && m_ctx.stopRequested())
        return result;
    // Without an answer the showcase read again tells which items the marketplace took.
    const std::optional<std::set<std::string>> shown =
        result.failure ? settlingRead(*result.failure) : std::nullopt;
    for (std::size_t i = 0; i < ids.size(); ++i)
        if (!result.failure || (shown && shown->count(ids[i])))
            result.taken.push_back(i);
    if (result.taken.size() < ids.size()) {
        const std::size_t missing = ids.size() - result.taken.size();
        m_ctx.addRunLog(
            m_ctx.account + " 推荐失败，未计入" +
            (result.taken.empty() ? std::string() : " " + number(static_cast<long long>(missing)) + " 件") +
            "：" + *result.failure);
        fail("推荐提交失败", *result.failure);
    } else if (result.failure) {
        m_ctx.addRunLog(m_ctx.account + " 推荐的应答不明（" + *result.failure +
                        "），重新读取的橱窗中已有全部 " + number(static_cast<long long>(ids.size())) +
                        " 个宝贝。");
    }
    return result;
}

std::optional<std::set<std::string>> ShowcaseChore::settlingRead(const std::string& postFailure) {
    // The login page in answer: the marketplace took nothing, and would show nothing either.
    if (postFailure == kSessionEndedReason)
        return std::nullopt;
    useShowcaseProfile(m_ctx.config.hosts.stockReferer());
    std::string failure;
    const std::optional<std::vector<std::string>> ids = readShowcaseList(&failure);
    if (!ids)
        return std::nullopt;
    return std::set<std::string>(ids->begin(), ids->end());
}

std::optional<std::vector<std::string>> ShowcaseChore::readShowcaseList(std::string* failure) {
    // The items a post added go in behind those already there: past the first page of a long list.
    std::vector<std::string> ids;
    long long pages = 1;
    for (long long page = 1; page <= pages; ++page) {
        const std::optional<std::string> list =
            post(kShowcasePath, showcaseListBody(page), "读取橱窗推荐的宝贝", failure);
        if (!list ||
            !isWholePage(*list, "橱窗推荐的宝贝", {kShowcaseListMarker}, "读取橱窗推荐的宝贝", failure))
            return std::nullopt;
        const std::vector<std::string> onPage = parsePromotedIds(*list);
        ids.insert(ids.end(), onPage.begin(), onPage.end());
        // The page count comes from the page: bounded as the on-sale scan is.
        if (page == 1)
            pages = std::min(showcaseListPageCount(*list), kMaxScanPages);
    }
    return ids;
}

std::optional<std::string> ShowcaseChore::submitShowcaseForm(const std::string& body, bool despiteStop) {
    const std::string url = market::HostRoles::url(m_ctx.config.hosts.sell, kShowcasePath);
    std::string answer, location;
    try {
        answer = despiteStop ? postDespiteStop(url, body, location) : m_ctx.session.post(url, body);
    } catch (const market::HttpError& e) {
        if (!despiteStop)
            location = m_ctx.session.lastHeader("Location");
        // Redirects are not followed. One to the login page says the session had ended; any other
        // may or may not be the marketplace showing the list after taking the form: the list read
        // again tells.
        if (isRedirectStatusLine(e.what()) && isLoginAddress(location))
            return std::string(kSessionEndedReason);
        return market::gbkToUtf8(e.what());
    }
    // The marketplace answers a form it took with the list; any other page says nothing of it.
    if (const auto fault = checkPage(answer, "橱窗推荐的宝贝", {kShowcaseListMarker}))
        return fault->reason;
    return std::nullopt;
}

void ShowcaseChore::recordRecommended(const std::vector<store::RecommendItem>& items,
                                      const std::vector<std::size_t>& taken, bool checkMode,
                                      std::set<std::string>& recorded) {
    for (const std::size_t i : taken)
        if (i < items.size() && recorded.insert(items[i].id).second)
            m_ctx.record(store::ActivityEntry::recommended(items[i].id, items[i].title, checkMode));
}

std::string ShowcaseChore::postDespiteStop(const std::string& url, const std::string& body,
                                           std::string& location) {
    market::HttpSession& session = m_ctx.session;
    // The same request from a session that no stop request cancels; a post always opens a new
    // connection, so what goes out is the same. The time-out bounds the whole request.
    const int timeoutMs = m_ctx.config.timeoutMs;
    const int deadlineMs =
        m_ctx.config.requestDeadlineMs > 0 ? std::min(m_ctx.config.requestDeadlineMs, timeoutMs) : timeoutMs;
    market::HttpSession unstoppable(nullptr, timeoutMs, deadlineMs);
    using Header = market::HttpSession::Header;
    for (const Header header : {Header::Connection, Header::Accept, Header::AcceptLanguage,
                                Header::AcceptEncoding, Header::Referer, Header::UserAgent})
        unstoppable.setHeader(header, session.header(header));
    unstoppable.setExtraHeaders(session.extraHeaders());
    unstoppable.setFollowRedirects(session.followRedirects());
    unstoppable.setCaFile(session.caFile());
    unstoppable.cookies() = session.cookies();
    std::string answer;
    try {
        answer = unstoppable.post(url, body);
    } catch (const market::HttpError&) {
        session.cookies() = unstoppable.cookies();
        location = unstoppable.lastHeader("Location");
        throw;
    }
    session.cookies() = unstoppable.cookies();
    return answer;
}

void ShowcaseChore::useListingProfile() {
    useBrowserHeaders(m_ctx.session, m_ctx.config.hosts.stockReferer(), "");
    m_ctx.session.setExtraHeaders({"Expect: 100-continue"});
}

void ShowcaseChore::useShowcaseProfile(const std::string& referer) {
    useBrowserHeaders(m_ctx.session, referer);
}

std::optional<std::string> ShowcaseChore::get(const std::string& pathAndQuery, const std::string& what,
                                              std::string* failure) {
    try {
        return m_ctx.session.get(market::HostRoles::url(m_ctx.config.hosts.sell, pathAndQuery));
    } catch (const market::HttpError& e) {
        if (m_ctx.stopRequested())
            return std::nullopt; // a stopped request says nothing of the shop
        *failure = market::gbkToUtf8(e.what());
        m_ctx.addRunLog(m_ctx.account + " " + what + "失败：" + *failure);
        return std::nullopt;
    }
}

std::optional<std::string> ShowcaseChore::post(const std::string& path, const std::string& body,
                                               const std::string& what, std::string* failure) {
    try {
        return m_ctx.session.post(market::HostRoles::url(m_ctx.config.hosts.sell, path), body);
    } catch (const market::HttpError& e) {
        if (m_ctx.stopRequested())
            return std::nullopt;
        *failure = market::gbkToUtf8(e.what());
        m_ctx.addRunLog(m_ctx.account + " " + what + "失败：" + *failure);
        return std::nullopt;
    }
}

bool ShowcaseChore::isWholePage(std::string_view page, std::string_view name,
                                std::initializer_list<std::string_view> markers, const std::string& what,
                                std::string* failure) {
    const std::optional<PageFault> fault = checkPage(page, name, markers);
    if (!fault)
        return true;
    *failure = fault->reason;
    m_ctx.addRunLog(m_ctx.account + " " + what + "失败：" + *failure);
    return false;
}

void ShowcaseChore::capture(const std::string& fileName, std::string_view text) {
    market::writeCapture(m_ctx.captureFolder(), fileName, text);
}

} // namespace vendrel::automation
