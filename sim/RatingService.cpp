/*
 * Serves the three rating endpoints of the simulated seller site: the sold-trades list, a trade's
 * rating page and the rating post. Each call is dispatched by path and method. Trades are read
 * from and written to the Scenario's account, while reads and posts are counted in a per-account
 * Activity. reset must size that activity table before handle is called, because handle indexes it
 * with at(). state exports both the trades and the recorded activity as JSON.
 */
#include "RatingService.h"

#include "Form.h"
#include "Pages.h"
#include "RatingPages.h"
#include "market/Gbk.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>

namespace vendrel::sim {

namespace {

using nlohmann::json;

// The three paths must agree with the links and form action that RatingPages renders.
constexpr std::string_view kListPath = "/trade/itemlist/list_sold_items.htm";
constexpr std::string_view kRatePagePath = "/remark_buyer.jhtml";
constexpr std::string_view kRatePostPath = "/remarkBuyer.jhtml";
// Posts kept per account; the oldest make room.
constexpr std::size_t kMaxPosts = 4096;

// The query form's submit is answered the way the marketplace answers it: a redirect to the list
// itself, without the submit fields.
Response listRedirect(const Request& request, std::string_view query) {
    // Drops only the valued fields named event_submit_do_query or action and keeps every other
    // field's raw text in order. For example, "event_submit_do_query=1&action=x&pageNum=2"
    // redirects with "pageNum=2".
    std::string kept;
    for (const RawField& field : rawFields(query)) {
        if (!field.hasValue || (field.name != "event_submit_do_query" && field.name != "action"))
            kept.append(kept.empty() ? "" : "&").append(field.text);
    }
    return redirectResponse("http://" + request.host + std::string(kListPath) + "?" + kept);
}

// Accepts only a whole decimal number of at least 1. "", "0", "-3" and "2x" all give page 1;
// soldList clamps large values to the last page.
long long pageNumber(const std::string& text) {
    long long value = 0;
    auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && value >= 1 ? value : 1;
}

// The empty filter (the default tab) and any unknown filter fall through to listing every trade.
bool inView(const SoldTrade& trade, const std::string& view) {
    if (view == "I_HAS_NOT_COMMENT")
        return !trade.rated();
    if (view == "OTHER_HAS_COMMENT")
        return trade.buyerRated && !trade.rated();
    return true; // any other filter lists every finished trade
}

// A rated trade needs no links; otherwise it needs one per item or one for the whole trade,
// matching how RatingPages places its links.
std::size_t linksOf(const SoldTrade& trade) {
    if (trade.rated())
        return 0;
    return trade.linkPerItem ? trade.items.size() : 1;
}

// The seller id is derived from the account index, e.g. account 0 gives 2010000001 and account 3
// gives 2010000004.
std::string sellerIdOf(std::size_t account) {
    return std::to_string(2010000001 + account);
}

} // namespace

bool RatingService::serves(std::string_view path) {
    return path == kListPath || path == kRatePagePath || path == kRatePostPath;
}

void RatingService::reset(std::size_t accounts) {
    // Replaces all activity with fresh records, one per account.
    m_activity.assign(accounts, Activity());
}

Response RatingService::handle(const Request& request, const std::string& path, const std::string& query,
                               Scenario& scenario, std::size_t account, const std::string& token) {
    // at() throws std::out_of_range for an account index beyond reset's count or the scenario's
    // accounts.
    Activity& activity = m_activity.at(account);
    Account& shop = scenario.accounts.at(account);
    if (path == kListPath && request.method == "GET")
        return soldList(request, query, shop, activity);
    if (path == kRatePagePath && request.method == "GET")
        return ratePage(request, query, shop, account, token, activity);
    if (path == kRatePostPath && request.method == "POST")
        return ratePost(request, scenario, shop, token, activity);
    return htmlResponse(Pages(request.host).notFound(request.target), 404);
}

Response RatingService::soldList(const Request& request, const std::string& query, const Account& account,
                                 Activity& activity) {
    // A submit of the list's query form is redirected before anything is counted; only the
    // resulting plain GET increments listReads.
    const Form params = Form::parse(query);
    if (params.has("event_submit_do_query"))
        return listRedirect(request, query);

    SoldListView view;
    view.nick = account.name;
    view.view = params.value("_fmt.q._0.c");
    ++activity.listReads[view.view];

    // Pages are cut so that none holds more than kLinksPerPage rating links.
    std::vector<std::vector<const SoldTrade*>> pages(1);
    std::size_t links = 0;
    for (const SoldTrade& trade : account.sold) {
        if (!inView(trade, view.view))
            continue;
        const std::size_t n = linksOf(trade);
        // A new page starts only when the current one already holds a trade, so one trade whose
        // links exceed kLinksPerPage still gets a page of its own. For example, if the limit were
        // 20, trades needing 15 and 10 links land on separate pages. Rated trades add 0 links and
        // never force a break.
        if (!pages.back().empty() && links + n > kLinksPerPage) {
            pages.emplace_back();
            links = 0;
        }
        pages.back().push_back(&trade);
        links += n;
        ++view.total;
    }
    // An empty view leaves one empty page, so maxPage is 1 and page 1 is valid.
    view.maxPage = static_cast<int>(pages.size());
    // Page numbers past the last page are clamped to it, e.g. pageNum=9 with 3 pages shows page 3.
    view.page = static_cast<int>(std::min<long long>(pageNumber(params.value("pageNum")), view.maxPage));
    view.trades = pages[static_cast<std::size_t>(view.page - 1)];
    return htmlResponse(RatingPages(request.host).soldList(view));
}

Response RatingService::ratePage(const Request& request, const std::string& query, const Account& account,
                                 std::size_t index, const std::string& token, Activity& activity) {
    // The read is counted before any lookup, so refused and failing requests are counted too.
    ++activity.pageReads;
    const RatingPages pages(request.host);
    const std::string tradeId = Form::parse(query).value("tradeId");
    auto trade = std::find_if(account.sold.begin(), account.sold.end(),
                              [&](const SoldTrade& t) { return t.tradeId == tradeId; });
    if (trade == account.sold.end())
        return htmlResponse(pages.refused(account.name, "该交易不存在，或您无权评价。"));
    // pageError is checked before the rated state, so a flagged trade answers 500 even after it
    // has been rated.
    if (trade->pageError)
        return htmlResponse(Pages(request.host).serverError(), 500);
    if (trade->rated())
        return htmlResponse(pages.refused(account.name, "该交易您已评价过了，不能重复评价。"));
    return htmlResponse(pages.ratePage(account.name, sellerIdOf(index), token, *trade));
}

Response RatingService::ratePost(const Request& request, const Scenario& scenario, Account& account,
                                 const std::string& token, Activity& activity) {
    const RatingPages pages(request.host);
    // The post is recorded before any check, so every outcome, including a failure or an expired
    // token, leaves a record.
    const Form form = Form::parse(request.body);
    if (activity.posts.size() == kMaxPosts)
        activity.posts.erase(activity.posts.begin());
    PostRecord& record = activity.posts.emplace_back();
    record.target = request.target;
    record.body = request.body;
    record.tradeId = form.value("tradeId");

    auto trade = std::find_if(account.sold.begin(), account.sold.end(),
                              [&](const SoldTrade& t) { return t.tradeId == record.tradeId; });
    // Each "rates<id>" field rates the item of that rate id; the all-good layout names every item
    // of the trade in one field, its ids joined by commas.
    std::vector<TradeItem*> items;
    for (const auto& [name, value] : form.fields()) {
        // Fields are still scanned when the trade is unknown, but no rates are collected.
        if (name.rfind("rates", 0) != 0 || trade == account.sold.end())
            continue;
        const std::string suffix = name.substr(5);
        const std::string comment = market::gbkToUtf8(form.value("rateContents" + suffix));
        std::size_t start = 0;
        // Splits the suffix on commas. For example, "11,12" gives "11" and "12", and "11," also
        // yields an empty id that matches no item. Items already rated are skipped, so they are
        // never overwritten.
        while (start <= suffix.size()) {
            std::size_t end = suffix.find(',', start);
            if (end == std::string::npos)
                end = suffix.size();
            const std::string rateId = suffix.substr(start, end - start);
            start = end + 1;
            auto item = std::find_if(trade->items.begin(), trade->items.end(),
                                     [&](const TradeItem& i) { return i.rateId == rateId; });
            if (item == trade->items.end() || !item->rating.empty())
                continue;
            // record.rates and items grow together, so index i in one belongs to index i in the
            // other when ratings are applied below.
            record.rates.push_back({rateId, value, comment});
            items.push_back(&*item);
        }
    }

    // Checks run in a fixed order: forced failure, token, unknown or already rated trade, no
    // usable rates, forced refusal. The first one that matches sets the outcome.
    if (scenario.failRatings) {
        record.outcome = "failed";
        return htmlResponse(Pages(request.host).serverError(), 500);
    }
    if (scenario.checkToken && form.value("_tb_token_") != token) {
        record.outcome = "expired";
        return htmlResponse(pages.refused(account.name, "您的页面已过期，请刷新页面后重新操作。"));
    }
    if (trade == account.sold.end() || trade->rated()) {
        record.outcome = "unknownTrade";
        return htmlResponse(pages.refused(account.name, "该交易不存在，或您已评价过了。"));
    }
    if (items.empty()) {
        record.outcome = "noRates";
        return htmlResponse(pages.refused(account.name, "请选择您对买家的评价。"));
    }
    if (scenario.refuseRatings) {
        record.outcome = "refused";
        return htmlResponse(pages.refused(account.name, "评价失败，系统繁忙，请稍后再试。"));
    }
    // Ratings are written only after every check has passed; the posted value is stored as sent.
    for (std::size_t i = 0; i < items.size(); ++i) {
        items[i]->rating = record.rates[i].rating;
        items[i]->comment = record.rates[i].comment;
    }
    // "partial" marks a post after which trade->rated() still does not hold.
    record.outcome = trade->rated() ? "rated" : "partial";
    return htmlResponse(pages.rated(account.name, *trade));
}

// Reports each trade's items with their stored rating and comment, alongside the read counters and
// the retained posts in order from oldest to newest.
json RatingService::state(const Scenario& scenario, std::size_t account) const {
    const Account& shop = scenario.accounts.at(account);
    const Activity& activity = m_activity.at(account);
    json sold = json::array();
    for (const SoldTrade& trade : shop.sold) {
        json items = json::array();
        for (const TradeItem& item : trade.items)
            items.push_back({{"id", item.id},
                             {"title", item.title},
                             {"rateId", item.rateId},
                             {"rating", item.rating},
                             {"comment", item.comment}});
        sold.push_back({{"tradeId", trade.tradeId},
                        {"buyer", trade.buyer},
                        {"buyerRated", trade.buyerRated},
                        {"layout", rateLayoutName(trade.layout)},
                        {"rated", trade.rated()},
                        {"items", items}});
    }
    json posts = json::array();
    for (const PostRecord& post : activity.posts) {
        json rates = json::array();
        for (const PostedRate& rate : post.rates)
            rates.push_back({{"rateId", rate.rateId}, {"rating", rate.rating}, {"comment", rate.comment}});
        posts.push_back({{"target", post.target},
                         {"body", post.body},
                         {"tradeId", post.tradeId},
                         {"rates", rates},
                         {"outcome", post.outcome}});
    }
    return {{"sold", sold},
            {"soldListReads", activity.listReads},
            {"ratePageReads", activity.pageReads},
            {"ratingPosts", posts}};
}

} // namespace vendrel::sim
