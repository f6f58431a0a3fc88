/*
 * Reads the showcase count page and the showcase list page of the seller site. The marker
 * sentences are written in UTF-8 and converted to GBK once each, on first use, through
 * function-local statics, and are then searched for in the raw page bytes. parseShowcaseSlots
 * turns the two counted sentences into total and free slots. parsePromotedIds and
 * showcaseListPageCount cover the listing, so a caller can walk every list page.
 */
#include "automation/ShowcasePage.h"

#include "market/Gbk.h"
#include "market/Regex.h"
#include "market/Text.h"

#include <algorithm>
#include <charconv>

namespace vendrel::automation {

namespace {

constexpr std::string_view kAllowed = "目前系统允许您最多拥有";
constexpr std::string_view kInUse = "您当前已经橱窗推荐了";
constexpr std::string_view kPiece = "件";
// Without DotAll: a box is one line.
constexpr std::string_view kPromotedPattern =
    "<input type=\"checkbox\" class=\"selector\" name=\"productID\" promoted=\"1\" value=\".*?\">";

// The number in <em> of the sentence that starts with the marker and ends at the next 件.
long long sentenceNumber(std::string_view page, const std::string& marker, const std::string& piece) {
    // The sentence runs from the marker to the first 件 after it; the <em> inside it then holds the
    // count.
    const std::string sentence = market::textBetween(page, marker, piece) + piece;
    const std::string text = market::textBetween(sentence, "<em>", "</em>");
    long long value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole <em> text must be a number: "12 " or "" gives 0. A leading minus is accepted, so
    // "-3" gives -3.
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

} // namespace

const std::string& showcaseAllowedMarker() {
    static const std::string allowed = market::utf8ToGbk(kAllowed);
    return allowed;
}

const std::string& showcaseInUseMarker() {
    static const std::string inUse = market::utf8ToGbk(kInUse);
    return inUse;
}

ShowcaseSlots parseShowcaseSlots(std::string_view page) {
    const std::string& allowed = showcaseAllowedMarker();
    const std::string& inUse = showcaseInUseMarker();
    static const std::string piece = market::utf8ToGbk(kPiece);
    ShowcaseSlots slots;
    // Only the allowed-slots sentence decides whether the page was read; a missing in-use sentence
    // simply counts as 0 in use.
    slots.read = market::findNoCase(page, allowed) != std::string_view::npos;
    slots.total = sentenceNumber(page, allowed, piece);
    // For example, 10 allowed and 12 in use gives 10 − 12 = −2, which is raised to 0 free.
    slots.free = std::max(0LL, slots.total - sentenceNumber(page, inUse, piece));
    return slots;
}

std::vector<std::string> parsePromotedIds(std::string_view page) {
    static const market::RegexPattern pattern(kPromotedPattern, market::RegexOption::None);
    std::vector<std::string> ids;
    market::RegexWalker boxes(pattern, page);
    std::string_view box;
    // Each box's value attribute is taken as the id; boxes without promoted="1" do not match and
    // are skipped.
    while (boxes.next(box))
        ids.push_back(market::textBetween(box, "value=\"", "\""));
    // Reversed, so the page's last box comes first.
    return {ids.rbegin(), ids.rend()};
}

long long showcaseListPageCount(std::string_view page) {
    const std::string counter = market::textBetween(page, "<span class=\"page-cur\">", "</span>");
    const std::size_t slash = counter.find('/');
    if (slash == std::string::npos)
        return 1;
    long long pages = 0;
    const char* last = counter.data() + counter.size();
    const auto [end, error] = std::from_chars(counter.data() + slash + 1, last, pages);
    // "1/3" gives 3. "1/0", "1/x" and "1/3 " all fall back to 1, so a caller always reads at least
    // one page.
    return error == std::errc() && end == last && pages > 1 ? pages : 1;
}

} // namespace vendrel::automation
