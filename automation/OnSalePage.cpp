#include "automation/OnSalePage.h"

#include "base/Trim.h"
#include "market/Gbk.h"
#include "market/Text.h"

#include <algorithm>
#include <charconv>
#include <cstring>

namespace vendrel::automation {

namespace {

// One row runs from its selection box to the first edit link after it, across lines: the walk of
// the pattern "class=\"selector\" name=\"selectedIds\" value=\".*?title=\"\">编辑宝贝<\/a>" (dot-all),
// done as two plain substring searches, since the lazy gap between two literals matches up to the
// first end literal after the start literal.
constexpr std::string_view kRowStart = "class=\"selector\" name=\"selectedIds\" value=\"";
constexpr std::string_view kRowEnd = "title=\"\">编辑宝贝</a>";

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
constexpr std::string_view kBreak = "<br />";
constexpr std::string_view kTokenStart = "<input name='_tb_token_' type='hidden' value='";
constexpr std::string_view kTokenEnd = "'";
constexpr std::string_view kMaxPageStart = "var max_page     = ";
constexpr std::string_view kMaxPageEnd = ";";

// The markers with Chinese text are compared as the GBK bytes of the pages.
struct GbkMarkers {
    std::string rowEnd = market::utf8ToGbk(kRowEnd);
    std::string markedStart = market::utf8ToGbk(kMarkedStart);
    std::string markedEnd = market::utf8ToGbk(kMarkedEnd);
};

const GbkMarkers& gbkMarkers() {
    static const GbkMarkers markers;
    return markers;
}

// The position of needle in haystack at or after from, byte for byte; npos when there is none.
std::size_t findBytes(std::string_view haystack, std::string_view needle, std::size_t from) {
    if (from > haystack.size())
        return std::string_view::npos;
#if defined(__GLIBC__)
    const void* hit = memmem(haystack.data() + from, haystack.size() - from, needle.data(), needle.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - haystack.data());
#else
    return haystack.find(needle, from);
#endif
}

// market::textBetween without the copy: the text between the first start marker (ASCII case
// ignored) and the first end marker after it, empty when either is missing.
std::string_view between(std::string_view source, std::string_view start, std::string_view end) {
    const std::size_t at = market::findNoCase(source, start);
    if (at == std::string_view::npos)
        return {};
    const std::size_t from = at + start.size();
    const std::size_t to = market::findNoCase(source, end, from);
    return to == std::string_view::npos ? std::string_view() : source.substr(from, to - from);
}

std::string trimmedText(std::string_view text) {
    return std::string(base::trimmed(text));
}

std::string listedText(std::string_view row, const GbkMarkers& markers) {
    const std::string_view marked = between(row, markers.markedStart, markers.markedEnd);
    std::string text;
    if (!marked.empty()) {
        const std::string_view date = between(marked, "<td>", "<br");
        const std::string_view time = between(marked, "/>", "</td>");
        text.reserve(date.size() + time.size() + 4);
        text.append(date).append(" ").append(time);
    } else {
        // Every "<br />" of the trimmed cell reads as a blank.
        const std::string_view cell =
            base::trimmed(between(between(row, kPlainStart, kPlainEnd), "<td>", "</td>"));
        text.reserve(cell.size() + 3);
        for (std::size_t pos = 0;;) {
            const std::size_t found = cell.find(kBreak, pos);
            if (found == std::string_view::npos) {
                text.append(cell.substr(pos));
                break;
            }
            text.append(cell.substr(pos, found - pos)).append(" ");
            pos = found + kBreak.size();
        }
    }
    return text.append(":00");
}

} // namespace

std::vector<OnSaleItem> parseOnSaleItems(std::string_view page) {
    const GbkMarkers& markers = gbkMarkers();
    std::vector<OnSaleItem> items;
    for (std::size_t pos = 0;;) {
        const std::size_t start = findBytes(page, kRowStart, pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = findBytes(page, markers.rowEnd, start + kRowStart.size());
        if (end == std::string_view::npos)
            break;
        pos = end + markers.rowEnd.size();
        const std::string_view row = page.substr(start, pos - start);
        items.push_back({trimmedText(between(row, kIdStart, kIdEnd)),
                         trimmedText(between(row, kTitleStart, kTitleEnd)), listedText(row, markers)});
    }
    std::reverse(items.begin(), items.end());
    return items;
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
