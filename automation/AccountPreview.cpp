/*
 * Builds the multi-line text of one account's preview from the fields the chores fill in. The text
 * has a header naming the account, then a count line and item rows for relisting, the showcase
 * withdrawals, recommendations and ratings, then any notes.
 */
#include "automation/AccountPreview.h"

#include "automation/UpShelfForm.h"

namespace vendrel::automation {

namespace {

const std::string kCrLf = "\r\n";

// The separator goes only between parts, so an empty vector gives an empty string and a single
// part comes back alone.
std::string joined(const std::vector<std::string>& parts, const std::string& separator) {
    std::string text;
    for (const std::string& part : parts)
        text += (text.empty() ? "" : separator) + part;
    return text;
}

// Ends with "。" when n is 0, since no rows follow, and with "：" otherwise, to introduce the rows.
// For example, n = 3 gives CR LF, "  将上架 3 件：".
std::string countLine(const std::string& what, std::size_t n, const std::string& unit) {
    return kCrLf + "  " + what + " " + std::to_string(n) + " " + unit + (n == 0 ? "。" : "：");
}

} // namespace

std::string AccountPreview::text() const {
    std::string out = "预览 " + account + "：";
    // A failed login ends the text at its reason; the relist, recommend and rate lists are ignored
    // then.
    if (loginFailure)
        return out + *loginFailure;

    out += countLine("将上架", relist.size(), "件");
    for (const Relisting& item : relist)
        out += kCrLf + "    仓库(" + std::to_string(item.category) + ") " + item.title + "，件数 " +
               item.quantity + replacedQuantityMark(item.replacedQuantity);
    if (!withdraw.empty())
        out += kCrLf + "  将先取消推荐 " + std::to_string(withdraw.size()) + " 件：" + joined(withdraw, "、");
    out += countLine("将推荐", recommend.size(), "件");
    for (const Recommending& item : recommend)
        out += kCrLf + "    " + item.title + "，发布时间：" + item.listedText;
    // With rating off, the rate list is never listed, even if it holds trades.
    if (!ratingOn) {
        out += kCrLf + "  您没有使用自动评价功能";
    } else {
        out += countLine("将评价", rate.size(), "个交易");
        for (const Rating& trade : rate)
            out += kCrLf + "    交易 " + trade.tradeId + "：" + joined(trade.titles, "、");
    }
    // Notes come last, each on its own indented line.
    for (const std::string& note : notes)
        out.append(kCrLf).append("  ").append(note);
    return out;
}

} // namespace vendrel::automation
