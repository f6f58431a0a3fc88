#include "automation/OnSalePage.h"

#include "base/Trim.h"
#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"

#include <charconv>

namespace vendrel::automation {

namespace {

// One row runs from its selection box to the first edit link after it, across lines.
constexpr std::string_view kRowPattern =
    "class=\"selector\" name=\"selectedIds\" value=\".*?title=\"\">编辑宝贝<\\/a>";

constexpr std::string_view kIdStart = "<input type=\"hidden\" name=\"recommend:";
constexpr std::string_view kIdEnd = "\"";
constexpr std::string_view kTitleStart = "title=\"";
constexpr std::string_view kTitleEnd = "\"";
// The list has shown the listing time in two layouts: between two comment markers, the date
// before <br /> and the time after it; or in the first cell after the right-aligned one.
constexpr std::string_view kMarkedStart = "取消上下架之后修改为发布时间";
constexpr std::string_view kMarkedEnd = "发布时间end";
constexpr std::string_view kPlainStart = "<td width=\"10%\" align=\"right\">";
constexpr std::string_view kPlainEnd = "<td class=\"col-right\">";
constexpr std::string_view kTokenStart = "<input name='_tb_token_' type='hidden' value='";
constexpr std::string_view kTokenEnd = "'";
constexpr std::string_view kMaxPageStart = "var max_page     = ";
constexpr std::string_view kMaxPageEnd = ";";

// The markers with Chinese text are compared as the GBK bytes of the pages.
struct GbkMarkers {
    market::RegexPattern rowPattern{market::utf8ToGbk(kRowPattern), market::RegexOption::DotAll};
    std::string markedStart = market::utf8ToGbk(kMarkedStart);
    std::string markedEnd = market::utf8ToGbk(kMarkedEnd);
};

const GbkMarkers& gbkMarkers() {
    static const GbkMarkers markers;
    return markers;
}

std::string trimmedText(std::string_view text) {
    return std::string(base::trimmed(text));
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

std::string listedText(std::string_view row, const GbkMarkers& markers) {
    const std::string marked = market::textBetween(row, markers.markedStart, markers.markedEnd);
    if (!marked.empty())
        return market::textBetween(marked, "<td>", "<br") + " " + market::textBetween(marked, "/>", "</td>") +
               ":00";
    const std::string cell =
        market::textBetween(market::textBetween(row, kPlainStart, kPlainEnd), "<td>", "</td>");
    return replaceAll(trimmedText(cell), "<br />", " ") + ":00";
}

} // namespace

std::vector<OnSaleItem> parseOnSaleItems(std::string_view page) {
    const GbkMarkers& markers = gbkMarkers();
    std::vector<OnSaleItem> items;
    market::RegexWalker rows(markers.rowPattern, page);
    std::string_view row;
    while (rows.next(row))
        items.push_back({trimmedText(market::textBetween(row, kIdStart, kIdEnd)),
                         trimmedText(market::textBetween(row, kTitleStart, kTitleEnd)),
                         listedText(row, markers)});
    return {items.rbegin(), items.rend()};
}

std::string onSaleFormToken(std::string_view page) {
    return market::textBetween(page, kTokenStart, kTokenEnd);
}

long long onSalePageCount(std::string_view page) {
    const std::string text = trimmedText(market::textBetween(page, kMaxPageStart, kMaxPageEnd));
    long long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? count : 1;
}

} // namespace vendrel::automation
