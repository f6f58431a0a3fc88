/*
 * Decides which account failures reach the user as notices. m_failing holds the accounts already
 * reported as failing and persists between passes. A success removes an account from it, and a
 * failure is news only when its insert adds the account. afterPass and passNotice both read and
 * update that set, while passTotals only sums one pass's outcomes into a status line.
 */
#include "automation/FailureNotices.h"

namespace vendrel::automation {

namespace {

// A login failure gets its own wording; any other failure says the checks could not all be
// completed.
std::string titleFor(const AccountOutcome& outcome) {
    return outcome.account +
           (outcome.result == AccountOutcome::Result::LoginFailed ? " 登录失败" : " 的检查未能全部完成");
}

} // namespace

// Successful accounts leave m_failing so that a later failure is reported again. Accounts that
// were already failing are skipped, since they were told before.
std::vector<FailureNotices::Notice> FailureNotices::afterPass(const std::vector<AccountOutcome>& outcomes) {
    std::vector<const AccountOutcome*> news;
    for (const AccountOutcome& outcome : outcomes) {
        if (!outcome.failed()) {
            m_failing.erase(outcome.account);
            continue;
        }
        if (m_failing.insert(outcome.account).second)
            news.push_back(&outcome);
    }
    if (news.empty())
        return {};
    // A lone new failure gets a notice of its own. A login failure shows its reason when there is
    // one; otherwise the text is the outcome's failure details.
    if (news.size() == 1)
        return {{titleFor(*news.front()), news.front()->result == AccountOutcome::Result::LoginFailed &&
                                                  !news.front()->loginReason.empty()
                                              ? news.front()->loginReason
                                              : news.front()->failureDetails()}};
    Notice notice{std::to_string(news.size()) + " 个账号失败", {}};
    for (const AccountOutcome* outcome : news)
        notice.text += (notice.text.empty() ? "" : "\r\n") + outcome->summaryLine();
    return {notice};
}

// named collects every failed account plus the successful ones that have a tip. failed counts only
// the failures, so named.size() - failed is the number of tipped accounts.
std::optional<FailureNotices::Notice> FailureNotices::passNotice(const std::vector<AccountOutcome>& outcomes,
                                                                 const std::map<std::string, Notice>& tips) {
    bool news = false;
    std::vector<const AccountOutcome*> named;
    int failed = 0;
    for (const AccountOutcome& outcome : outcomes) {
        if (outcome.failed()) {
            // The insert comes first so that it runs for every failed account; if news were on the
            // left of ||, the short-circuit would skip inserts once news became true.
            news = m_failing.insert(outcome.account).second || news;
            named.push_back(&outcome);
            ++failed;
            continue;
        }
        m_failing.erase(outcome.account);
        if (tips.count(outcome.account) > 0)
            named.push_back(&outcome);
    }
    // Example: two accounts that were already failing and one success with no tip give named 2,
    // failed 2 and news false, so no notice.
    if (!news && failed == static_cast<int>(named.size()))
        return std::nullopt; // no tip, and the failures were told before
    // Exactly one tipped account and no failures: its tip is shown unchanged.
    if (named.size() == 1 && failed == 0)
        return tips.at(named.front()->account);
    // Example: three named accounts, one of them failed, give done 2 and the title "2 个账号执行完毕，1
    // 个失败".
    const int done = static_cast<int>(named.size()) - failed;
    Notice notice;
    if (failed == 0)
        notice.title = std::to_string(done) + " 个账号执行完毕";
    else if (done == 0)
        notice.title = std::to_string(failed) + " 个账号失败";
    else
        notice.title = std::to_string(done) + " 个账号执行完毕，" + std::to_string(failed) + " 个失败";
    for (const AccountOutcome* outcome : named)
        notice.text += (notice.text.empty() ? "" : "\r\n") + outcome->summaryLine();
    return notice;
}

// An empty pass gets its own sentence. Otherwise the counts are summed into one AccountOutcome so
// that its countsText words the totals.
std::string FailureNotices::passTotals(const std::vector<AccountOutcome>& outcomes) {
    if (outcomes.empty())
        return "本次执行：没有执行任何账号";
    AccountOutcome sum;
    int failed = 0;
    for (const AccountOutcome& outcome : outcomes) {
        sum.relisted += outcome.relisted;
        sum.recommended += outcome.recommended;
        sum.rated += outcome.rated;
        // The sum counts as rating-on when any account had rating on.
        sum.ratingOn = sum.ratingOn || outcome.ratingOn;
        failed += outcome.failed() ? 1 : 0;
    }
    std::string text = "本次执行 " + std::to_string(outcomes.size()) + " 个账号：" + sum.countsText();
    if (failed > 0)
        text += "，" + std::to_string(failed) + " 个失败";
    return text;
}

} // namespace vendrel::automation
