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
// first end literal after the start literal. Both literals are compared as they are.
constexpr std::string_view kRowStart = "class=\"selector\" name=\"selectedIds\" value=\"";
constexpr std::string_view kRowEnd = "title=\"\">编辑宝贝</a>";

// Within a row, every value is the text between two markers whose ASCII letters are compared
// without regard to case (market::viewBetween).
constexpr std::string_view kIdStart = "<input type=\"hidden\" name=\"recommend:";
constexpr std::string_view kTitleStart = "title=\"";
// The list has shown the listing time in two layouts: between two comment markers, the date
// before <br /> and the time after it; or in the first cell after the right-aligned one.
constexpr std::string_view kMarkedStart = "取消上下架之后修改为发布时间";
constexpr std::string_view kMarkedEnd = "发布时间end";
constexpr std::string_view kPlainStart = "<td width=\"10%\" align=\"right\">";
constexpr std::string_view kPlainEnd = "<td class=\"col-right\">";
constexpr std::string_view kBreak = "<br />";
constexpr std::string_view kTokenStart = "<input name='_tb_token_' type='hidden' value='";
constexpr std::string_view kTokenEnd = "'";
constexpr std::string_view kMaxPageStart = kOnSaleMarker;
constexpr std::string_view kMaxPageEnd = ";";

// The first place of needle in text at or after from, bytes compared as they are.
std::size_t findExact(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size())
        return std::string_view::npos;
    const void* hit = memmem(text.data() + from, text.size() - from, needle.data(), needle.size());
    return hit == nullptr ? std::string_view::npos
                          : static_cast<std::size_t>(static_cast<const char*>(hit) - text.data());
}

struct Markers {
    std::string rowEnd = market::utf8ToGbk(kRowEnd);
    std::string markedStart = market::utf8ToGbk(kMarkedStart);
    std::string markedEnd = market::utf8ToGbk(kMarkedEnd);
};

const Markers& markers() {
    static const Markers m;
    return m;
}

// Adds the row's listing time as the list shows it: the marked layout's date, a blank and its time,
// untrimmed; or the plain layout's cell, trimmed, with every "<br />" read as a blank.
void appendListed(std::string& text, std::string_view row, const Markers& m) {
    const std::string_view marked = market::viewBetween(row, m.markedStart, m.markedEnd);
    if (!marked.empty()) {
        text += market::viewBetween(marked, "<td>", "<br");
        text += ' ';
        text += market::viewBetween(marked, "/>", "</td>");
        return;
    }
    const std::string_view cell =
        base::trimmed(market::viewBetween(market::viewBetween(row, kPlainStart, kPlainEnd), "<td>", "</td>"));
    for (std::size_t pos = 0;;) {
        const std::size_t found = cell.find(kBreak, pos);
        text += cell.substr(pos, found - pos);
        if (found == std::string_view::npos)
            return;
        text += ' ';
        pos = found + kBreak.size();
    }
}

} // namespace

void OnSaleItems::readPage(std::string_view page) {
    const Markers& m = markers();
    const std::size_t first = m_rows.size();
    for (std::size_t pos = 0;;) {
        const std::size_t start = findExact(page, kRowStart, pos);
        if (start == std::string_view::npos)
            break;
        const std::size_t end = findExact(page, m.rowEnd, start + kRowStart.size());
        if (end == std::string_view::npos)
            break;
        pos = end + m.rowEnd.size();
        const std::string_view row = page.substr(start, pos - start);

        Row values{};
        values.id = m_text.size();
        m_text += base::trimmed(market::viewBetween(row, kIdStart, "\""));
        values.title = m_text.size();
        m_text += base::trimmed(market::viewBetween(row, kTitleStart, "\""));
        values.listed = m_text.size();
        appendListed(m_text, row, m);
        m_text += ":00";
        values.end = m_text.size();
        m_rows.push_back(values);
    }
    std::reverse(m_rows.begin() + static_cast<std::ptrdiff_t>(first), m_rows.end());
}

OnSaleItems parseOnSaleItems(std::string_view page) {
    OnSaleItems items;
    items.readPage(page);
    return items;
}

std::string onSaleFormToken(std::string_view page) {
    return market::textBetween(page, kTokenStart, kTokenEnd);
}

long long onSalePageCount(std::string_view page) {
    const std::string text(base::trimmed(market::textBetween(page, kMaxPageStart, kMaxPageEnd)));
    long long count = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), count);
    return error == std::errc() && end == text.data() + text.size() && !text.empty() ? count : 1;
}

} // namespace vendrel::automation
