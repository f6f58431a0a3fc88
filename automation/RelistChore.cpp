#include "automation/RelistChore.h"

#include "automation/BrowserProfile.h"
#include "automation/PassConfig.h"
#include "automation/StockPage.h"
#include "automation/UpShelfForm.h"
#include "market/Gbk.h"
#include "market/HttpSession.h"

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
    for (int n = 0; n < kCategories; ++n)
        if (m_ctx.settings().relistCategories[static_cast<std::size_t>(n)])
            relistCategory(n);
}

void RelistChore::relistCategory(int n) {
    long long limit = m_ctx.settings().relistLimit;
    if (limit <= 0 || m_count >= limit)
        return;
    const std::string& account = m_ctx.account;
    const std::string category = std::to_string(n);
    std::string xId, token;
    std::vector<std::string> previousIds;
    while (true) {
        const std::vector<StockItem> items = readStockItems(n, xId, token);
        const store::AccountSettings settings = m_ctx.settings();
        limit = settings.relistLimit;

        UpShelfForm form(token, n, xId);
        std::vector<std::string> ids;
        std::string names;
        for (const StockItem& item : items) {
            if (form.itemCount() >= limit)
                break;
            form.addItem(item.id,
                         upShelfQuantity(n, settings.keepQuantity, settings.relistQuantity, item.quantity));
            ids.push_back(item.id);
            names += market::gbkToUtf8(item.title) + kCrLf;
        }
        const int k = form.itemCount();

        if (k == 0) {
            m_ctx.addRunLog(account + " 仓库(" + category + ")没有可上架的宝贝．");
            m_ctx.showStatus(" 仓库(" + category + ")没有可上架的宝贝．");
            return;
        }
        // The marketplace kept the items of the last cycle in the warehouse: they were not
        // relisted after all, and posting them again would repeat without end.
        if (ids == previousIds) {
            const std::string text =
                " 仓库(" + category + ")上架未生效: " + std::to_string(k) + " 件宝贝仍在仓库中.";
            m_ctx.addRunLog(account + text);
            m_ctx.showStatus(text);
            m_count -= k;
            return;
        }
        if (const auto failure = postUpShelf(form.body())) {
            m_ctx.addRunLog(account + " 仓库(" + category + ")上架失败: " + *failure);
            m_ctx.showStatus(" 仓库(" + category + ")上架失败: " + *failure);
            return;
        }
        m_ctx.addRunLog(account + " 仓库(" + category + ")成功上架" + std::to_string(k) + "件: " + kCrLf +
                        names);
        m_ctx.showStatus(" 仓库(" + category + ")成功上架 " + std::to_string(k) + " 件.");
        m_count += k;
        if (static_cast<int>(items.size()) < kFullPage || k >= limit)
            return;
        previousIds = std::move(ids);
    }
}

std::vector<StockItem> RelistChore::readStockItems(int n, std::string& xId, std::string& token) {
    std::string page;
    try {
        page = m_ctx.session.get(market::HostRoles::url(
            m_ctx.config.hosts.sell, "/auction/goods/goods_in_stock.htm?banner=" + std::to_string(n)));
    } catch (const market::HttpError& e) {
        m_ctx.addRunLog("读取宝贝列表失败(" + std::to_string(n) + "):" + market::gbkToUtf8(e.what()));
        return {};
    }
    StockPage stock = parseStockPage(page);
    xId = std::move(stock.xId);
    token = std::move(stock.token);
    return std::move(stock.items);
}

std::optional<std::string> RelistChore::postUpShelf(const std::string& body) {
    using Header = market::HttpSession::Header;
    market::HttpSession& session = m_ctx.session;
    session.setHeader(Header::UserAgent, kBrowserUserAgent);
    session.setHeader(Header::Accept, kBrowserAccept);
    session.setHeader(Header::AcceptLanguage, "zh-cn");
    session.setHeader(Header::AcceptEncoding, "");
    session.setHeader(Header::Referer, m_ctx.config.hosts.stockReferer());
    session.setHeader(Header::Connection, "Keep-Alive");
    try {
        session.post(market::HostRoles::url(m_ctx.config.hosts.sell, "/auction/goods/goods_in_stock.htm"),
                     body);
    } catch (const market::HttpError& e) {
        return market::gbkToUtf8(e.what());
    }
    return std::nullopt;
}

} // namespace vendrel::automation
