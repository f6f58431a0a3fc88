/*
 * Builds and reads item lines: both public builders share one composer that wraps id, name and a
 * third value in their tags and ends the line with CR LF; itemTag reads one tag's value back
 * through textBetween, and splitLines cuts a stored text into such lines.
 */
#include "market/ItemLines.h"

#include "market/Text.h"

namespace vendrel::market {

namespace {

std::string itemLine(std::string_view id, std::string_view name, std::string_view thirdTag,
                     std::string_view third) {
    std::string line;
    // The fixed bytes (the ItemID and ItemName tags, the third tag's brackets and CR LF) come to
    // 45, so 48 lets the whole line grow without reallocating.
    line.reserve(id.size() + name.size() + third.size() + 2 * thirdTag.size() + 48);
    line.append("<ItemID>").append(id).append("</ItemID>");
    line.append("<ItemName>").append(name).append("</ItemName>");
    line.append("<").append(thirdTag).append(">").append(third);
    line.append("</").append(thirdTag).append(">\r\n");
    return line;
}

} // namespace

std::string stockItemLine(std::string_view id, std::string_view name, std::string_view count) {
    return itemLine(id, name, "ItemCount", count);
}

std::string saleItemLine(std::string_view id, std::string_view name, std::string_view remainTime) {
    return itemLine(id, name, "RemainTime", remainTime);
}

std::string itemTag(std::string_view line, std::string_view tag) {
    std::string open = "<";
    open.append(tag).append(">");
    std::string close = "</";
    close.append(tag).append(">");
    return textBetween(line, open, close);
}

std::vector<std::string> splitLines(std::string_view text) {
    std::vector<std::string> lines;
    std::size_t begin = 0;
    while (begin < text.size()) {
        const std::size_t end = text.find_first_of("\r\n", begin);
        const std::size_t stop = end == std::string_view::npos ? text.size() : end;
        if (stop > begin) {
            lines.emplace_back(text.substr(begin, stop - begin));
        }
        if (end == std::string_view::npos) {
            break;
        }
        begin = end + 1;
        // The LF after a CR is skipped so CR LF counts as one break, e.g. "a\r\nb" yields "a" and
        // "b".
        if (text[end] == '\r' && begin < text.size() && text[begin] == '\n') {
            ++begin;
        }
    }
    return lines;
}

} // namespace vendrel::market
