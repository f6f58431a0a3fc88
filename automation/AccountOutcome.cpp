/*
 * Builds the UTF-8 texts that report one account's outcome: its result from the counts, its
 * failure lists, its counts and its summary line. A private tally groups repeated texts in
 * first-seen order, and joined turns each group into one item, so each failure is named once with
 * how often it happened.
 */
#include "automation/AccountOutcome.h"

#include <utility>

namespace vendrel::automation {

namespace {

// The distinct texts in the order they first came, each with how often it came.
std::vector<std::pair<std::string, int>> tally(const std::vector<std::string>& texts) {
    std::vector<std::pair<std::string, int>> counted;
    // Linear search keeps first-seen order: {"a","b","a"} gives [("a",2),("b",1)].
    for (const std::string& text : texts) {
        bool found = false;
        for (auto& [seen, n] : counted)
            if (seen == text) {
                ++n;
                found = true;
                break;
            }
        if (!found)
            counted.emplace_back(text, 1);
    }
    return counted;
}

std::string joined(const std::vector<std::string>& texts) {
    std::string out;
    for (const auto& [text, n] : tally(texts))
        out += (out.empty() ? "" : "，") + text + (n > 1 ? "（" + std::to_string(n) + " 次）" : "");
    return out;
}

} // namespace

AccountOutcome::Result AccountOutcome::resultOf(int relisted, int recommended, int rated, bool anyFailure) {
    // Any failure outweighs the counts: relisted 5 with a failure is still Failed.
    if (anyFailure)
        return Result::Failed;
    return relisted > 0 || recommended > 0 || rated > 0 ? Result::Done : Result::NothingToDo;
}

std::string AccountOutcome::failureList() const {
    std::vector<std::string> whats;
    for (const ChoreFailure& failure : failures)
        whats.push_back(failure.what);
    return joined(whats);
}

std::string AccountOutcome::failureDetails() const {
    // A failed login reports only its status text; chore failures are not listed.
    if (result == Result::LoginFailed)
        return loginFailure;
    std::vector<std::string> details;
    for (const ChoreFailure& failure : failures)
        details.push_back(failure.reason.empty() ? failure.what
                                                 : failure.what + "（" + failure.reason + "）");
    return details.empty() ? std::string() : "失败：" + joined(details);
}

std::string AccountOutcome::countsText() const {
    std::string text =
        "上架 " + std::to_string(relisted) + " 件，推荐 " + std::to_string(recommended) + " 件";
    if (ratingOn)
        text += "，评价 " + std::to_string(rated) + " 件";
    return text;
}

std::string AccountOutcome::summaryLine() const {
    // Without a reason the status text follows the name; with one, "登录失败：" and the reason.
    if (result == Result::LoginFailed)
        return account + (loginReason.empty() ? "：" + loginFailure : " 登录失败：" + loginReason);
    std::string line = account + "：" + countsText();
    if (cutShort)
        line += "（中途停止）";
    if (!failures.empty())
        line += "；失败：" + failureList();
    return line;
}

} // namespace vendrel::automation
