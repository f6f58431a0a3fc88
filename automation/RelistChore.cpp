#include "automation/RelistChore.h"

#include "automation/AccountPreview.h"
#include "automation/ActivityEntries.h"
#include "automation/BrowserProfile.h"
#include "automation/PageCheck.h"
#include "automation/PassConfig.h"
#include "automation/UpShelfForm.h"
#include "market/Gbk.h"
#include "market/HtmlText.h"
#include "market/HttpSession.h"

#include <set>
#include <vector>

namespace vendrel::automation {

namespace {

// A warehouse page lists 20 rows; a page that full may have more items behind it.
constexpr int kFullPage = 20;
constexpr int kCategories = 8;
const std::string kCrLf = "\r\n";

} // namespace

void RelistChore::run() {
    m_count = 0;
    for (int n = 0; n < kCategories && !m_ctx.stopRequested(); ++n)
        if (m_ctx.settings().relistCategories[static_cast<std::size_t>(n)])
            relistCategory(n);
}

void RelistChore::relistCategory(int category) {
    long long limit = m_ctx.settings().relistLimit;
    if (limit <= 0 || m_count >= limit)
        return;
    const std::string& account = m_ctx.account;
    const std::string categoryText = std::to_string(category);
    std::string xId, token;
    Posted posted;    // the last accepted post, until a read of the page settles it
    bool more = true; // whether the category goes on after that post
    while (true) {
        const std::optional<StockPage> page = readStockItems(category, xId, token);
        // A stop cancels the request in flight: what the page would have shown is unknown, and
        // nothing is said of it.
        if (m_ctx.stopRequested())
            return;
        const std::vector<StockItem> items = page ? page->items : std::vector<StockItem>{};
        // A 200 answer does not mean the items went on sale: only the items gone from the
        // warehouse page count. A post the marketplace kept is not posted again (it would repeat
        // without end).
        if (!posted.ids.empty()) {
            if (!settle(category, posted, page ? &items : nullptr) || !more)
                return;
            posted = {};
        }
        // After a failed read only the failure is said: the category may well hold items.
        if (!page)
            return;
        const store::AccountSettings settings = m_ctx.settings();
        limit = settings.relistLimit;

        UpShelfForm form(token, category, xId);
        std::vector<UpShelfQuantity> quantities;
        for (const StockItem& item : items) {
            if (form.itemCount() >= limit)
                break;
            UpShelfQuantity quantity = chooseUpShelfQuantity(category, settings.keepQuantity,
                                                             settings.relistQuantity, item.quantity);
            if (quantity.replaced)
                quantity.replaced = market::gbkToUtf8(*quantity.replaced);
            form.addItem(item.id, quantity.sent);
            posted.ids.push_back(item.id);
            posted.names.push_back(market::pageText(item.title));
            posted.shown.push_back(
                posted.names.back() +
                (quantity.replaced ? "，件数 999" + replacedQuantityMark(quantity.replaced) : std::string()));
            posted.done.push_back(relistedEntry(category, item, quantity.sent, settings));
            quantities.push_back(std::move(quantity));
        }
        const int k = form.itemCount();

        if (k == 0) {
            m_ctx.addRunLog(account + " 仓库(" + categoryText + ")没有可上架的宝贝．");
            m_ctx.showStatus(" 仓库(" + categoryText + ")没有可上架的宝贝．");
            return;
        }
        if (m_ctx.preview) {
            previewCycle(category, posted, quantities,
                         static_cast<int>(items.size()) >= kFullPage && k < limit);
            return;
        }
        if (const auto failure = postUpShelf(form.body())) {
            if (m_ctx.stopRequested())
                return;
            m_ctx.addRunLog(account + " 仓库(" + categoryText + ")上架失败：" + *failure);
            m_ctx.showStatus(" 仓库(" + categoryText + ")上架失败：" + *failure);
            // The answer may have been lost after the marketplace carried the post out: the
            // warehouse read again tells what left, as after a good answer. The post failed unless
            // every item left.
            const std::optional<StockPage> after = readStockItems(category, xId, token);
            if (m_ctx.stopRequested())
                return;
            if (!after || !settle(category, posted, &after->items, &*failure))
                fail("仓库(" + categoryText + ")上架失败", *failure);
            return;
        }
        // The cycles go on while each takes a whole full page below the limit; either way the page
        // is read once more, which settles this post.
        more = static_cast<int>(items.size()) >= kFullPage && k < limit;
    }
}

void RelistChore::previewCycle(int category, const Posted& chosen,
                               const std::vector<UpShelfQuantity>& quantities, bool pageFull) {
    for (std::size_t i = 0; i < chosen.ids.size(); ++i)
        m_ctx.preview->relist.push_back({category, market::gbkToUtf8(chosen.ids[i]), chosen.names[i],
                                         market::gbkToUtf8(quantities[i].sent), quantities[i].replaced});
    // Counted as the post would count if every item left: the limit then bounds the categories
    // that follow as it would in a pass.
    m_count += static_cast<int>(chosen.ids.size());
    // The next cycle's items only show once these have left the warehouse.
    if (pageFull)
        m_ctx.preview->notes.push_back("仓库(" + std::to_string(category) +
                                       ")的第一页已满，上架后可能还有更多宝贝。");
}

bool RelistChore::settle(int category, const Posted& posted, const std::vector<StockItem>* items,
                         const std::string* postFailure) {
    const std::string& account = m_ctx.account;
    const std::string categoryText = std::to_string(category);
    if (!items) {
        std::string names;
        for (const std::string& name : posted.shown)
            names += name + kCrLf;
        const std::string accepted = std::to_string(posted.ids.size());
        // Counted before the status that reports it, which shows the running count too.
        m_count += static_cast<int>(posted.ids.size());
        for (const store::ActivityEntry& done : posted.done)
            m_ctx.record(done);
        m_ctx.addRunLog(account + " 仓库(" + categoryText + ")提交上架" + accepted +
                        "件已被接受，未能重新读取仓库核实：" + kCrLf + names);
        m_ctx.showStatus(" 仓库(" + categoryText + ")提交上架 " + accepted + " 件已被接受(未核实).");
        return false;
    }
    std::set<std::string> inWarehouse;
    for (const StockItem& item : *items)
        inWarehouse.insert(item.id);
    std::string leftNames, stayedNames;
    int left = 0, stayed = 0;
    for (std::size_t i = 0; i < posted.ids.size(); ++i) {
        if (inWarehouse.count(posted.ids[i])) {
            stayedNames += posted.shown[i] + kCrLf;
            ++stayed;
        } else {
            leftNames += posted.shown[i] + kCrLf;
            ++left;
            m_ctx.record(posted.done[i]);
        }
    }
    m_count += left;
    if (left > 0) {
        m_ctx.addRunLog(account + " 仓库(" + categoryText + ")成功上架" + std::to_string(left) +
                        "件: " + kCrLf + leftNames);
        m_ctx.showStatus(" 仓库(" + categoryText + ")成功上架 " + std::to_string(left) + " 件.");
    }
    if (stayed > 0) {
        const std::string text =
            " 仓库(" + categoryText + ")上架未生效：" + std::to_string(stayed) + " 件宝贝仍在仓库中。";
        m_ctx.addRunLog(account + text + kCrLf + stayedNames);
        m_ctx.showStatus(text);
        if (!postFailure)
            fail("仓库(" + categoryText + ")上架未生效", std::to_string(stayed) + " 件宝贝仍在仓库中");
    }
    return stayed == 0;
}

std::optional<StockPage> RelistChore::readStockItems(int category, std::string& xId, std::string& token) {
    std::string page;
    try {
        page = m_ctx.session.get(market::HostRoles::url(
            m_ctx.config.hosts.sell, "/auction/goods/goods_in_stock.htm?banner=" + std::to_string(category)));
    } catch (const market::HttpError& e) {
        if (m_ctx.stopRequested())
            return std::nullopt;
        const std::string reason = market::gbkToUtf8(e.what());
        m_ctx.addRunLog("读取宝贝列表失败(" + std::to_string(category) + "):" + reason);
        fail("仓库(" + std::to_string(category) + ")读取失败", reason);
        return std::nullopt;
    }
    // A page that is not the whole warehouse list says nothing of the warehouse: a missing row
    // would read as an item gone on sale, or as nothing to relist.
    if (const auto fault = checkPage(page, "仓库中的宝贝", {kStockFormMarker})) {
        m_ctx.addRunLog("读取宝贝列表失败(" + std::to_string(category) + "):" + fault->reason);
        fail("仓库(" + std::to_string(category) + ")读取失败", fault->reason);
        return std::nullopt;
    }
    StockPage stock = parseStockPage(page);
    xId = stock.xId;
    token = stock.token;
    return stock;
}

std::optional<std::string> RelistChore::postUpShelf(const std::string& body) {
    market::HttpSession& session = m_ctx.session;
    useBrowserHeaders(session, m_ctx.config.hosts.stockReferer(), "");
    try {
        // The login page in answer: the session had ended and the marketplace took nothing.
        if (isLoginPage(session.post(
                market::HostRoles::url(m_ctx.config.hosts.sell, "/auction/goods/goods_in_stock.htm"), body)))
            return std::string(kSessionEndedReason);
    } catch (const market::HttpError& e) {
        return market::gbkToUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace vendrel::automation
