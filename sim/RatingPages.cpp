/*
 * Renders the seller's sold-trades list and the per-trade rating form as HTML, then hands each
 * piece of content to Pages::page, which wraps it in the seller frame and returns GBK. The host is
 * HTML-escaped once, in the constructor, and every absolute link starts from it. soldList groups
 * each trade into its own tbody and links each trade that is not yet rated to rateLink. ratePage
 * builds a form that posts to /remarkBuyer.jhtml. The form's field names carry each item's rate
 * id, so the server side can map every posted rating back to its item.
 */
#include "RatingPages.h"

#include "market/Gbk.h"
#include "market/Text.h"

namespace vendrel::sim {

namespace {

// The same path is used for the tab links, the query form's action and the back link on the
// success page.
constexpr const char* kListPath = "/trade/itemlist/list_sold_items.htm";

// Each entry pairs a filter value (_fmt.q._0.c) with the tab's label; the empty filter is the
// default tab. soldList marks a tab selected only when view.view equals its filter exactly, so an
// unrecognised filter leaves no tab selected.
const std::pair<const char*, const char*> kTabs[] = {
    {"", "全部交易"},
    {"I_HAS_NOT_COMMENT", "需要我评价"},
    {"OTHER_HAS_COMMENT", "对方已评"},
};

// Attribute values and element text share one escaper; the separate name makes clear which strings
// go into HTML.
std::string attr(std::string_view text) {
    return htmlEscape(text);
}

std::string hidden(std::string_view name, std::string_view value) {
    return "<input type=\"hidden\" name=\"" + std::string(name) + "\" value=\"" + attr(value) + "\" />\n";
}

// Joins the rate ids in item order, separated by commas. For example, items with rate ids 11 and
// 12 give "11,12", one item gives its id alone, and no items give an empty string. The result
// becomes hiddRateIds and, in the all-good layout, the suffix of the single rates/rateContents
// field pair.
std::string joinedRateIds(const SoldTrade& trade) {
    std::string ids;
    for (const TradeItem& item : trade.items)
        ids += (ids.empty() ? "" : ",") + item.rateId;
    return ids;
}

// The seller's own rating takes precedence; only when the seller has not rated does the buyer's
// state decide the label.
std::string rateState(const SoldTrade& trade) {
    if (trade.rated())
        return "我已评";
    return trade.buyerRated ? "对方已评" : "对方未评";
}

} // namespace

// Pages receives the raw host because it builds its own links; m_host keeps the escaped copy so
// every link here can concatenate it directly.
RatingPages::RatingPages(const std::string& host) : m_pages(host), m_host(htmlEscape(host)) {}

// The trade id is inserted as it stands; isArchive is always false.
std::string RatingPages::rateLink(const SoldTrade& trade) const {
    return "http://" + m_host + "/remark_buyer.jhtml?tradeId=" + trade.tradeId + "&isArchive=false";
}

std::string RatingPages::soldList(const SoldListView& view) const {
    const std::string listUrl = "http://" + m_host + kListPath;
    std::string content = "<div class=\"main-title\"><h2>已卖出的宝贝</h2></div>\n<ul class=\"tabs\">\n";
    for (const auto& [filter, label] : kTabs) {
        // Separators are written as &amp; because the query sits inside an href attribute. Every
        // tab repeats the fixed action, user_type and au=SUCCESS fields and changes only the
        // filter.
        content += std::string("  <li") + (view.view == filter ? " class=\"selected\"" : "") + "><a href=\"" +
                   listUrl + "?event_submit_do_query=1&amp;action=itemlist%2FQueryAction&amp;user_type=1" +
                   "&amp;_fmt.q._0.c=" + filter + "&amp;_fmt.q._0.au=SUCCESS\">" + label + "</a></li>\n";
    }
    // The hidden form repeats the current page number and filter. Submitting it sends
    // event_submit_do_query, which the server answers with a redirect back to this list.
    content += "</ul>\n<form name=\"queryForm\" id=\"J_QueryForm\" method=\"get\" action=\"" + listUrl +
               "\">\n" + hidden("event_submit_do_query", "1") + hidden("action", "itemlist/QueryAction") +
               hidden("user_type", "1") + hidden("pageNum", std::to_string(view.page)) +
               hidden("_fmt.q._0.c", view.view) + hidden("_fmt.q._0.au", "SUCCESS") +
               "</form>\n<table class=\"trade-list\" cellspacing=\"0\" cellpadding=\"0\">\n<thead>\n<tr>\n"
               "  <th class=\"col-item\">宝贝</th>\n  <th class=\"col-price\">单价(元)</th>\n"
               "  <th class=\"col-num\">数量</th>\n  <th class=\"col-status\">交易状态</th>\n"
               "  <th class=\"col-op\">评价</th>\n</tr>\n</thead>\n";
    // An empty view still gets the header row, the single "no trades" row and the pagination below
    // it.
    if (view.trades.empty())
        content += "<tbody><tr class=\"no-trade\"><td colspan=\"5\">没有符合条件的交易。</td></tr></tbody>\n";
    for (const SoldTrade* trade : view.trades) {
        // Row count of the trade, used as the rowspan of cells that are emitted only on its first
        // item row.
        const std::string span = std::to_string(trade->items.size());
        // A rated trade shows a plain marker instead of a link, so it contributes no rating links
        // to the page.
        const std::string link = trade->rated()
                                     ? std::string("<span class=\"rated\">已评价</span>")
                                     : "<a href=\"" + rateLink(*trade) + "\" target=\"_blank\">评价</a>";
        // The buyer nick is converted to GBK before form-encoding, so the query bytes match the
        // GBK page encoding; the visible nick is escaped separately.
        content += "<tbody class=\"trade-order\" id=\"J_Trade" + trade->tradeId +
                   "\">\n<tr class=\"sep-row\"><td colspan=\"5\"></td></tr>\n<tr class=\"order-hd\">\n"
                   "  <td colspan=\"5\"><span class=\"no\">订单编号：" +
                   trade->tradeId + "</span> <span class=\"deal-time\">成交时间：" + attr(trade->finished) +
                   "</span> <a class=\"buyer\" href=\"http://" + m_host +
                   "/member/user_info.htm?nick=" + market::formEncode(market::utf8ToGbk(trade->buyer)) +
                   "\" target=\"_blank\">" + attr(trade->buyer) + "</a></td>\n</tr>\n";
        for (std::size_t i = 0; i < trade->items.size(); ++i) {
            const TradeItem& item = trade->items[i];
            const std::string itemUrl = "http://" + m_host + "/item.htm?id=" + attr(item.id);
            // Item image and title both link to the item page; the sku span appears only when the
            // item has a sku.
            content +=
                "<tr class=\"order-item\">\n  <td class=\"item\"><a href=\"" + itemUrl +
                "\" target=\"_blank\"><img src=\"http://" + m_host + "/bao/uploaded/" + attr(item.id) +
                "_sum.jpg\" width=\"60\" height=\"60\" alt=\"\" /></a> <a class=\"item-title\" href=\"" +
                itemUrl + "\" target=\"_blank\">" + attr(item.title) + "</a>" +
                (item.sku.empty() ? std::string() : " <span class=\"sku\">" + attr(item.sku) + "</span>") +
                "</td>\n  <td class=\"price\">" + attr(item.price) + "</td>\n  <td class=\"num\">" +
                std::to_string(item.quantity) + "</td>\n";
            // The status cell is emitted on the first row with rowspan equal to the item count.
            // For a three-item trade it covers rows 0 to 2.
            if (i == 0)
                content += "  <td class=\"trade-status\" rowspan=\"" + span +
                           "\">交易成功<br /><span class=\"rate-state\">" + rateState(*trade) +
                           "</span></td>\n";
            // With linkPerItem every item row gets its own cell holding the same trade link.
            // Otherwise the first row holds one cell spanning all rows. Either way, every row ends
            // up with five columns.
            if (trade->linkPerItem)
                content += "  <td class=\"trade-op\">" + link + "</td>\n";
            else if (i == 0)
                content += "  <td class=\"trade-op\" rowspan=\"" + span + "\">" + link + "</td>\n";
            content += "</tr>\n";
        }
        content += "</tbody>\n";
    }
    content += "</table>\n<div class=\"pagination\">\n  <span class=\"total\">共 " +
               std::to_string(view.total) + " 笔交易</span>\n  <span class=\"page-cur\">" +
               std::to_string(view.page) + "/" + std::to_string(view.maxPage) + "</span>\n</div>";
    return m_pages.page(view.nick, "我的淘宝 - 已卖出的宝贝", content);
}

// The markers the seller tool reads are kept byte for byte: the token input with single quotes, the
// hidden inputs as name="..." value="...", the good-rating radio button with its rate:type, the
// comment cell, the all-good check box closed by "/>" and the rate list after it.
std::string RatingPages::ratePage(std::string_view nick, std::string_view sellerId, std::string_view token,
                                  const SoldTrade& trade) const {
    // Computed once because both layouts use it: as hiddRateIds, and in the all-good layout as the
    // field-name suffix.
    const std::string rateIds = joinedRateIds(trade);
    // The form action keeps its trailing "?", and the seller id and nick go into hidden fields
    // alongside the trade id.
    std::string content =
        "<div class=\"main-title\"><h2>给买家评价</h2></div>\n<div class=\"trade-info\">订单编号：" +
        trade.tradeId + " &nbsp; 买家：" + attr(trade.buyer) + " &nbsp; 成交时间：" + attr(trade.finished) +
        "</div>\n<form id=\"J_RateForm\" name=\"rateForm\" method=\"post\" action=\"http://" + m_host +
        "/remarkBuyer.jhtml?\">\n<input name='_tb_token_' type='hidden' value='" + attr(token) + "'>\n" +
        hidden("buyer_or_seller", "seller") + hidden("sellerId", sellerId) + hidden("sellerNick", nick) +
        hidden("tradeId", trade.tradeId) + hidden("event_submit_do_create_good_bad", "1") +
        hidden("action", "rate/RemarkBuyerAction");

    // Per-item hidden fields get the rate id appended to the field name, e.g. rate id 77 gives
    // auctionTitle77 and auctionPrice77. Both layouts include the same set, placed after
    // hiddRateIds.
    std::string itemInputs;
    for (const TradeItem& item : trade.items) {
        const std::string& r = item.rateId;
        itemInputs +=
            hidden("auctionPictUrl" + r, "http://" + m_host + "/bao/uploaded/" + item.id + "_sum.jpg") +
            hidden("auctionTitle" + r, item.title) + hidden("auctionId" + r, item.id) +
            hidden("auctionSkuId" + r, item.sku) + hidden("auctionPrice" + r, item.price) +
            hidden("smallEndTime" + r, trade.finished);
    }

    // In the radio layout each item gets its own rates<r> radio group, with good preselected, and
    // its own rateContents<r> textarea, so a post carries one rating field per item.
    if (trade.layout == RateLayout::Radio) {
        content += hidden("hiddRateIds", rateIds) + itemInputs + "<table class=\"rate-table\">\n";
        for (const TradeItem& item : trade.items) {
            const std::string& r = item.rateId;
            content +=
                "<tr class=\"rate-item\" id=\"J_RateItem" + r +
                "\">\n  <td class=\"item-info\"><a href=\"http://" + m_host +
                "/item.htm?id=" + attr(item.id) + "\" target=\"_blank\">" + attr(item.title) +
                "</a> <span class=\"price\">" + attr(item.price) +
                "元</span></td>\n  <td class=\"rate-choice\">\n"
                "    <input rate:type=\"rate-ok\" type=\"radio\" id=\"ok_rates" +
                r + "\" name=\"rates" + r + "\" value=\"1\" checked=\"checked\" /><label for=\"ok_rates" + r +
                "\">好评</label>\n    <input rate:type=\"rate-normal\" type=\"radio\" id=\"normal_rates" + r +
                "\" name=\"rates" + r + "\" value=\"0\" /><label for=\"normal_rates" + r +
                "\">中评</label>\n    <input rate:type=\"rate-bad\" type=\"radio\" id=\"bad_rates" + r +
                "\" name=\"rates" + r + "\" value=\"-1\" /><label for=\"bad_rates" + r +
                "\">差评</label>\n  </td>\n  <td class=\"comment\"><textarea name=\"rateContents" + r +
                "\" rows=\"3\" cols=\"40\"></textarea></td>\n</tr>\n";
        }
        content += "</table>\n";
    } else {
        // In the all-good layout the whole trade shares one group. For rate ids 11 and 12 the
        // fields are rates11,12 and rateContents11,12, and ratePost splits that suffix on commas
        // to reach each item.
        content +=
            "<div class=\"rate-all\">\n<input id=\"rate-good-all\" name=\"good-all\" type=\"checkbox\"/>"
            "<label for=\"rate-good-all\">全部好评</label>\n"
            "<input type=\"hidden\" name=\"hiddRateIds\" value=\"" +
            rateIds + "\" />\n" + itemInputs + "<div class=\"rate-items\">\n";
        // Items are listed for display only; they have no inputs of their own in this layout.
        for (const TradeItem& item : trade.items)
            content += "  <div class=\"rate-item\">" + attr(item.title) + " <span class=\"price\">" +
                       attr(item.price) + "元</span></div>\n";
        content +=
            "</div>\n<ul class=\"rate-list\">\n  <li><input type=\"radio\" name=\"rates" + rateIds +
            "\" value=\"1\" checked=\"checked\" />好评</li>\n  <li><input type=\"radio\" name=\"rates" +
            rateIds + "\" value=\"0\" />中评</li>\n  <li><input type=\"radio\" name=\"rates" + rateIds +
            "\" value=\"-1\" />差评</li>\n</ul>\n<textarea name=\"rateContents" + rateIds +
            "\" rows=\"3\" cols=\"40\"></textarea>\n</div>\n";
    }
    content +=
        "<div class=\"submit\"><button type=\"submit\" class=\"btn-rate\">确认提交</button></div>\n</form>";
    return m_pages.page(nick, "我的淘宝 - 给买家评价", content);
}

// Shown after any accepted post, including one that rated only some of the items.
std::string RatingPages::rated(std::string_view nick, const SoldTrade& trade) const {
    const std::string content = "<div class=\"msg-box ok\"><h3>评价成功</h3>\n<p>您已成功对买家 " +
                                attr(trade.buyer) + " 作出评价（订单编号：" + trade.tradeId +
                                "）。</p>\n<p><a href=\"http://" + m_host + kListPath +
                                "\">返回已卖出的宝贝</a></p></div>";
    return m_pages.page(nick, "我的淘宝 - 评价成功", content);
}

// Refusals use the plain message page, titled as a failed rating, with the caller's text.
std::string RatingPages::refused(std::string_view nick, std::string_view text) const {
    return m_pages.message(nick, "评价失败", text);
}

} // namespace vendrel::sim
