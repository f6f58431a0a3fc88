// An on-sale list page: reading its rows, form token and page count never fails, every row's
// listing time ends with the seconds the reader adds, and the rows are exactly those of the
// reader as first written: the row pattern walked by PCRE and every value taken with textBetween.
#include "automation/OnSalePage.h"
#include "base/Trim.h"
#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"

#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace market = vendrel::market;

// A row's values as the first reader gave them.
struct ReferenceItem {
    std::string id, title, listedText;
};

std::string trimmed(const std::string& text) {
    return std::string(vendrel::base::trimmed(text));
}

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t pos = 0; (pos = text.find(from, pos)) != std::string::npos; pos += to.size())
        text.replace(pos, from.size(), to);
    return text;
}

std::vector<ReferenceItem> referenceItems(std::string_view page) {
    static const market::RegexPattern rowPattern(
        market::utf8ToGbk("class=\"selector\" name=\"selectedIds\" value=\".*?title=\"\">编辑宝贝<\\/a>"),
        market::RegexOption::DotAll);
    static const std::string markedStart = market::utf8ToGbk("取消上下架之后修改为发布时间");
    static const std::string markedEnd = market::utf8ToGbk("发布时间end");
    std::vector<ReferenceItem> items;
    market::RegexWalker rows(rowPattern, page);
    std::string_view row;
    while (rows.next(row)) {
        std::string listed;
        const std::string marked = market::textBetween(row, markedStart, markedEnd);
        if (!marked.empty()) {
            listed = market::textBetween(marked, "<td>", "<br") + " " +
                     market::textBetween(marked, "/>", "</td>") + ":00";
        } else {
            const std::string cell = market::textBetween(
                market::textBetween(row, "<td width=\"10%\" align=\"right\">", "<td class=\"col-right\">"),
                "<td>", "</td>");
            listed = replaceAll(trimmed(cell), "<br />", " ") + ":00";
        }
        items.push_back({trimmed(market::textBetween(row, "<input type=\"hidden\" name=\"recommend:", "\"")),
                         trimmed(market::textBetween(row, "title=\"", "\"")), listed});
    }
    return {items.rbegin(), items.rend()};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const vendrel::automation::OnSaleItems items = vendrel::automation::parseOnSaleItems(page);
    for (const auto item : items) {
        if (item.listedText.size() < 3 || item.listedText.compare(item.listedText.size() - 3, 3, ":00") != 0)
            std::abort();
    }
    const std::vector<ReferenceItem> reference = referenceItems(page);
    if (items.size() != reference.size())
        std::abort();
    for (std::size_t i = 0; i < items.size(); ++i) {
        if (items[i].id != reference[i].id || items[i].title != reference[i].title ||
            items[i].listedText != reference[i].listedText)
            std::abort();
    }
    vendrel::automation::onSaleFormToken(page);
    vendrel::automation::onSalePageCount(page);
    return 0;
}
