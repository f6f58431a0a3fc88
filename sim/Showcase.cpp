/*
 * Simulates the showcase side of an account's shop: the on-sale list, the slot-count page, and the
 * showcase list that also takes recommend and withdraw submissions. showcaseAnswer dispatches by
 * path, reading form fields from the body for POST and from the query otherwise. Each handler logs
 * a ShowcaseRequest into the account's ShowcaseActivity through record, then builds its page with
 * ShowcasePages or Pages. Account::showcase.items is both shown and edited in place by recommend
 * and withdraw. readShowcaseScenario fills the showcase state from the scenario file once onSale
 * is read, and showcaseState reports it with the logged requests.
 */
#include "Showcase.h"

#include "Form.h"
#include "Scenario.h"
#include "ShowcasePages.h"
#include "base/AsciiCase.h"
#include "market/Gbk.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <charconv>
#include <stdexcept>

namespace vendrel::sim {

namespace {

using nlohmann::json;

constexpr const char* kOnSalePath = "/auction/goods/goods_on_sale.htm";
constexpr const char* kCountPath = "/mytaobao/recommend/search_recommend_item.htm";
constexpr const char* kListPath = "/mytaobao/recommend/search_recommend_item.jhtml";
// The on-sale list shows 20 rows a page. The showcase list defaults to 80 rows, clamped to 1..200.
// The request log keeps at most 4096 entries, dropping the oldest.
constexpr long long kOnSaleRows = 20;
constexpr long long kListPageSize = 80;
constexpr long long kMaxListPageSize = 200;
constexpr std::size_t kMaxRecorded = 4096;

// The request headers a browser-like client sets; the state shows them so tests can check what
// was in force for each request.
constexpr std::string_view kRecordedHeaders[] = {
    "User-Agent", "Accept", "Accept-Language", "Accept-Encoding", "Referer", "Connection", "Expect"};

// Uses the same message format as the scenario reader, so all load errors read alike.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("scenario: " + where + ": " + what);
}

// The whole text must be a decimal integer. "3" gives 3 and "-2" gives -2, while "", "3a" and " 3"
// give fallback.
long long number(std::string_view text, long long fallback) {
    long long value = 0;
    const auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    return ec == std::errc() && ptr == text.data() + text.size() && !text.empty() ? value : fallback;
}

// The value of a query field exactly as sent: the showcase token carries "+", "/" and "=", which
// form decoding would change.
std::string rawQueryValue(std::string_view query, std::string_view name) {
    // The first field that has a value and the given name wins; an absent field yields empty text.
    for (const RawField& field : rawFields(query)) {
        if (field.hasValue && field.name == name)
            return std::string(field.value);
    }
    return {};
}

bool inShowcase(const Account& account, const std::string& id) {
    const auto& items = account.showcase.items;
    return std::find(items.begin(), items.end(), id) != items.end();
}

// The pointer refers into account.onSale and stays valid only until that vector changes.
const SaleItem* onSaleItem(const Account& account, const std::string& id) {
    for (const SaleItem& item : account.onSale)
        if (item.id == id)
            return &item;
    return nullptr;
}

// A row is promoted when its id is in the showcase, and shows a plain time cell when the scenario
// marked it so.
SaleRow rowOf(const Account& account, const SaleItem& item) {
    return SaleRow{item, inShowcase(account, item.id), account.showcase.plainTime.count(item.id) > 0};
}

// The on-sale items the list shows, newest listing first (the list's order field 2, order 1), so
// the last pages hold the items listed longest ago. Equal times keep the shop's order.
std::vector<SaleRow> onSaleRows(const Account& account, const std::string& keyword, bool notPromoted) {
    // The keyword is matched against the GBK form of the title, so it must arrive as GBK bytes, as
    // the form posts it. Listed times compare as text, which orders the fixed-width format by
    // time.
    std::vector<SaleRow> rows;
    for (const SaleItem& item : account.onSale) {
        if (!keyword.empty() && market::utf8ToGbk(item.title).find(keyword) == std::string::npos)
            continue;
        SaleRow row = rowOf(account, item);
        if (notPromoted && row.promoted)
            continue;
        rows.push_back(std::move(row));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [](const SaleRow& a, const SaleRow& b) { return a.item.listed > b.item.listed; });
    return rows;
}

// For each recorded name, the first request header matching it case-insensitively is kept under
// the recorded spelling, in kRecordedHeaders order.
void record(ShowcaseActivity& activity, const Request& request, ShowcaseRequest entry) {
    for (const std::string_view name : kRecordedHeaders)
        for (const auto& [n, v] : request.headers)
            if (base::equalsIgnoreAsciiCase(n, name)) {
                entry.headers.emplace_back(std::string(name), v);
                break;
            }
    // At the cap, the oldest entry is erased from the front before the new one is added.
    if (activity.requests.size() == kMaxRecorded)
        activity.requests.erase(activity.requests.begin());
    activity.requests.push_back(std::move(entry));
}

// Serves the on-sale list for GET and POST. The failure checks come before the token check, so a
// failing page answers 500 even with a stale token.
ShowcaseAnswer onSaleList(const Request& request, const Form& fields, bool isPost,
                          const std::string& sessionToken, Account& account, ShowcaseActivity& activity) {
    const ShowcasePages pages(request.host);
    ShowcaseRequest entry;
    entry.kind = isPost ? "onSalePost" : "onSaleGet";
    entry.page = number(fields.value("page"), 1);
    entry.keyword = fields.value("title");
    entry.notPromoted = fields.value("recommend") == "0";
    entry.token = fields.value("_tb_token_");

    // failPages always fail. failPagesOnce fail only the first time for a page number: with
    // failPagesOnce {3}, the first read of page 3 gets 500 and the next is listed. The number is
    // the one requested, before clamping.
    if (account.showcase.failPages.count(entry.page) ||
        (account.showcase.failPagesOnce.count(entry.page) && !activity.failedPages.count(entry.page))) {
        activity.failedPages.insert(entry.page);
        entry.outcome = "failed";
        record(activity, request, std::move(entry));
        return {500, Pages(request.host).serverError()};
    }
    // The first read of the list goes out without a token; later posts repeat the page's token.
    if (isPost && !entry.token.empty() && entry.token != sessionToken) {
        entry.outcome = "refused";
        record(activity, request, std::move(entry));
        return {
            200,
            Pages(request.host).message(account.name, "操作失败", "您的页面已过期，请刷新页面后重新操作。")};
    }

    const std::vector<SaleRow> rows = onSaleRows(account, entry.keyword, entry.notPromoted);
    OnSaleView view;
    view.nick = account.name;
    view.total = static_cast<long long>(rows.size());
    // The page count rounds up and is at least 1. For example, 41 rows give (41+19)/20 = 3 pages,
    // and 0 rows give 1.
    view.maxPage = static_cast<int>(std::max<long long>(1, (view.total + kOnSaleRows - 1) / kOnSaleRows));
    // Page 0 and pages past the end show the nearest page, as the marketplace does.
    view.page = static_cast<int>(std::clamp<long long>(entry.page, 1, view.maxPage));
    // Page 3 starts at row 40; with 41 rows it holds a single row.
    const std::size_t first = static_cast<std::size_t>(view.page - 1) * static_cast<std::size_t>(kOnSaleRows);
    for (std::size_t i = first; i < rows.size() && i < first + kOnSaleRows; ++i)
        view.rows.push_back(rows[i]);
    // The page carries the session token so the next POST can repeat it.
    view.token = sessionToken;
    view.keyword = entry.keyword;
    view.notPromoted = entry.notPromoted;
    entry.outcome = "listed";
    record(activity, request, std::move(entry));
    return {200, pages.onSale(view)};
}

// The token is read raw from the "nekot" query field. countPageFailsAfterRecommend uses
// activity.recommended, which any recommend submission sets, even one that failed.
ShowcaseAnswer countPage(const Request& request, const std::string& query, Account& account,
                         ShowcaseActivity& activity) {
    const ShowcasePages pages(request.host);
    ShowcaseRequest entry;
    entry.kind = "counts";
    entry.token = rawQueryValue(query, "nekot");
    if (account.showcase.countPageFails ||
        (account.showcase.countPageFailsAfterRecommend && activity.recommended)) {
        entry.outcome = "failed";
        record(activity, request, std::move(entry));
        return {500, Pages(request.host).serverError()};
    }
    if (!isShowcaseToken(entry.token)) {
        entry.outcome = "refused";
        record(activity, request, std::move(entry));
        return {200, pages.badCountToken(account.name)};
    }
    entry.outcome = "counted";
    record(activity, request, std::move(entry));
    // The page reports the slot count and how many of the slots are used.
    return {200, pages.counts(account.name, account.showcase.slots,
                              static_cast<long long>(account.showcase.items.size()))};
}

// searchType "2" lists only showcase items in showcase order, skipping ids no longer on sale.
// Otherwise every on-sale row is listed, newest first. pageSize "500" gives 200, "abc" gives 80
// and "0" gives 1.
ShowcaseAnswer showcaseList(const Request& request, const Form& fields, Account& account, std::string notice,
                            bool noticeIsError) {
    const bool promotedOnly = fields.value("searchType") == "2";
    std::vector<SaleRow> rows;
    if (promotedOnly) {
        for (const std::string& id : account.showcase.items)
            if (const SaleItem* item = onSaleItem(account, id))
                rows.push_back(rowOf(account, *item));
    } else {
        rows = onSaleRows(account, "", false);
    }
    const long long pageSize =
        std::clamp<long long>(number(fields.value("pageSize"), kListPageSize), 1, kMaxListPageSize);
    ShowcaseListView view;
    view.nick = account.name;
    // For example, 170 rows at 80 a page give 3 pages.
    view.maxPage = static_cast<int>(
        std::max<long long>(1, (static_cast<long long>(rows.size()) + pageSize - 1) / pageSize));
    view.page = static_cast<int>(std::clamp<long long>(number(fields.value("page"), 1), 1, view.maxPage));
    const auto first = static_cast<std::size_t>((view.page - 1) * pageSize);
    for (std::size_t i = first; i < rows.size() && i < first + static_cast<std::size_t>(pageSize); ++i)
        view.rows.push_back(rows[i]);
    view.notice = std::move(notice);
    view.noticeIsError = noticeIsError;
    return {200, ShowcasePages(request.host).showcaseList(view)};
}

// Withdraw is tested before recommend, so a form naming both only withdraws. A form naming neither
// just lists.
ShowcaseAnswer showcaseForm(const Request& request, const Form& fields, Account& account,
                            ShowcaseActivity& activity) {
    ShowcaseRequest entry;
    entry.ids = fields.values("productID");
    auto& items = account.showcase.items;
    if (!fields.value("event_submit_do_unrecommend").empty()) {
        entry.kind = "withdraw";
        // Ids not in the showcase are skipped, so changed holds only the ids actually removed.
        for (const std::string& id : entry.ids) {
            auto it = std::find(items.begin(), items.end(), id);
            if (it == items.end())
                continue;
            items.erase(it);
            entry.changed.push_back(id);
        }
        entry.outcome = "done";
        const std::string notice = "已取消推荐 " + std::to_string(entry.changed.size()) + " 件宝贝。";
        record(activity, request, std::move(entry));
        return showcaseList(request, fields, account, notice, false);
    }
    if (!fields.value("event_submit_do_recommend").empty()) {
        entry.kind = "recommend";
        // This flag is set before the failure check, so a failed recommend also triggers
        // countPageFailsAfterRecommend.
        activity.recommended = true;
        if (account.showcase.recommendFails) {
            entry.outcome = "failed";
            record(activity, request, std::move(entry));
            return {500, Pages(request.host).serverError()};
        }
        bool full = false;
        // Once the slots are used, the rest are skipped but the loop still runs. With 2 slots, 1
        // used and new ids A, B, C, A is added, the outcome is "full", and the notice is shown as
        // an error.
        for (const std::string& id : entry.ids) {
            if (!onSaleItem(account, id) || inShowcase(account, id))
                continue; // not on sale, or already in
            if (static_cast<long long>(items.size()) >= account.showcase.slots) {
                full = true;
                continue;
            }
            items.push_back(id);
            entry.changed.push_back(id);
        }
        entry.outcome = full ? "full" : "done";
        std::string notice = "成功推荐 " + std::to_string(entry.changed.size()) + " 件宝贝。";
        if (full)
            notice += "您的橱窗推荐位已用完，其余宝贝未能推荐。";
        record(activity, request, std::move(entry));
        // In redirect mode, the answer is a 302 to the list's first page, and the notice is not
        // shown.
        if (account.showcase.recommendRedirects)
            return {302, {}, std::string(kListPath) + "?page=1"};
        return showcaseList(request, fields, account, notice, full);
    }
    entry.kind = "showcaseList";
    entry.outcome = "listed";
    record(activity, request, std::move(entry));
    return showcaseList(request, fields, account, "", false);
}

// The keyword was logged in GBK, so it is converted back to UTF-8 for JSON. Headers become an
// object keyed by the recorded spelling.
json toJson(const ShowcaseRequest& entry) {
    json headers = json::object();
    for (const auto& [name, value] : entry.headers)
        headers[name] = value;
    return {{"kind", entry.kind},
            {"page", entry.page},
            {"keyword", market::gbkToUtf8(entry.keyword)},
            {"notPromoted", entry.notPromoted},
            {"token", entry.token},
            {"ids", entry.ids},
            {"changed", entry.changed},
            {"outcome", entry.outcome},
            {"headers", headers}};
}

} // namespace

// The path must match exactly, with the query already split off.
bool isShowcasePath(std::string_view path) {
    return path == kOnSalePath || path == kCountPath || path == kListPath;
}

// A valid token has 33 characters: 18 from A-Z, a-z, 0-9, "+" and "/", then "==", then 13 digits.
bool isShowcaseToken(std::string_view nekot) {
    if (nekot.size() != 33 || nekot.substr(18, 2) != "==")
        return false;
    for (const char c : nekot.substr(0, 18))
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
              c == '/'))
            return false;
    for (const char c : nekot.substr(20))
        if (c < '0' || c > '9')
            return false;
    return true;
}

// Any path other than the on-sale and count pages goes to the showcase form, so callers must check
// isShowcasePath first.
ShowcaseAnswer showcaseAnswer(const Request& request, const std::string& path, const std::string& query,
                              const std::string& sessionToken, Account& account, ShowcaseActivity& activity) {
    const bool isPost = request.method == "POST";
    if (path == kOnSalePath)
        return onSaleList(request, Form::parse(isPost ? request.body : query), isPost, sessionToken, account,
                          activity);
    if (path == kCountPath)
        return countPage(request, query, account, activity);
    return showcaseForm(request, Form::parse(isPost ? request.body : query), account, activity);
}

// Reports the slot count, the showcase ids in order, and each logged request.
json showcaseState(const Account& account, const ShowcaseActivity& activity) {
    json requests = json::array();
    for (const ShowcaseRequest& entry : activity.requests)
        requests.push_back(toJson(entry));
    return {{"slots", account.showcase.slots}, {"items", account.showcase.items}, {"requests", requests}};
}

// The timeCell pass indexes account.onSale[i] in step with the JSON array, which holds because
// readAccount pushes one SaleItem per entry before calling this. Only "plain" is recorded;
// "marked" leaves the item out of plainTime.
void readShowcaseScenario(const json& entry, const std::string& where, Account& account) {
    const auto onSale = entry.find("onSale");
    if (onSale != entry.end() && onSale->is_array()) {
        for (std::size_t i = 0; i < onSale->size(); ++i) {
            const json& item = (*onSale)[i];
            const auto cell = item.find("timeCell");
            if (cell == item.end())
                continue;
            const std::string at = where + ".onSale[" + std::to_string(i) + "]";
            if (!cell->is_string() || (*cell != "marked" && *cell != "plain"))
                fail(at, "\"timeCell\" must be \"marked\" or \"plain\"");
            if (*cell == "plain")
                account.showcase.plainTime.insert(account.onSale[i].id);
        }
    }

    const auto found = entry.find("showcase");
    if (found == entry.end())
        return;
    const std::string at = where + ".showcase";
    const json& showcase = *found;
    if (!showcase.is_object())
        fail(at, "must be an object");
    ShowcaseScenario& out = account.showcase;
    // An absent "slots" keeps the struct default. Negative and non-integer values fail.
    if (const auto slots = showcase.find("slots"); slots != showcase.end()) {
        if (!slots->is_number_integer() || slots->get<long long>() < 0)
            fail(at, "\"slots\" must be a whole number, 0 or more");
        out.slots = slots->get<long long>();
    }
    if (const auto items = showcase.find("items"); items != showcase.end()) {
        if (!items->is_array())
            fail(at, "\"items\" must be an array");
        // Ids written as numbers are dumped to text, as the scenario reader does for item ids, so
        // 123 matches the on-sale id "123".
        for (const json& id : *items) {
            const std::string text = id.is_string() ? id.get<std::string>() : id.dump();
            if (!onSaleItem(account, text))
                fail(at, "item " + text + " is not on sale");
            if (inShowcase(account, text))
                fail(at, "item " + text + " occurs twice");
            out.items.push_back(text);
        }
    }
    // Both page lists are read by one loop over key and target pairs. Repeated page numbers
    // collapse in the set.
    for (const auto& [key, numbers] :
         {std::pair<const char*, std::set<long long>*>{"failPagesOnce", &out.failPagesOnce},
          std::pair<const char*, std::set<long long>*>{"failPages", &out.failPages}}) {
        const auto pages = showcase.find(key);
        if (pages == showcase.end())
            continue;
        const std::string wrong = "\"" + std::string(key) + "\" must be an array of page numbers";
        if (!pages->is_array())
            fail(at, wrong);
        for (const json& page : *pages) {
            if (!page.is_number_integer())
                fail(at, wrong);
            numbers->insert(page.get<long long>());
        }
    }
    // The four switches are read the same way, and absent keys keep their defaults.
    for (const auto& [key, flag] :
         {std::pair<const char*, bool*>{"failCountPage", &out.countPageFails},
          std::pair<const char*, bool*>{"failCountPageAfterRecommend", &out.countPageFailsAfterRecommend},
          std::pair<const char*, bool*>{"failRecommend", &out.recommendFails},
          std::pair<const char*, bool*>{"redirectRecommend", &out.recommendRedirects}}) {
        const auto value = showcase.find(key);
        if (value == showcase.end())
            continue;
        if (!value->is_boolean())
            fail(at, std::string("\"") + key + "\" must be true or false");
        *flag = value->get<bool>();
    }
}

} // namespace vendrel::sim
