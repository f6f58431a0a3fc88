#include "automation/FailureNotices.h"

namespace vendrel::automation {

namespace {

std::string titleFor(const AccountOutcome& outcome) {
    return outcome.account +
           (outcome.result == AccountOutcome::Result::LoginFailed ? " 登录失败" : " 的检查未能全部完成");
}

} // namespace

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
    if (news.size() == 1)
        return {{titleFor(*news.front()), news.front()->failureDetails()}};
    Notice notice{std::to_string(news.size()) + " 个账号失败", {}};
    for (const AccountOutcome* outcome : news)
        notice.text +=
            (notice.text.empty() ? "" : "\r\n") + titleFor(*outcome) + ": " + outcome->failureDetails();
    return {notice};
}

} // namespace vendrel::automation
