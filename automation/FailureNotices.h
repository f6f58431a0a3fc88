#pragma once

#include "automation/AccountOutcome.h"

#include <set>
#include <string>
#include <vector>

namespace vendrel::automation {

// Which failures the owner of the passes tells the user of in a notice, so that a failed account
// is seen even when the pass did nothing else worth a notice: an account gets one notice when it
// starts failing and none while it goes on failing in the passes that follow; once it ends a pass
// without a failure, its next failure is news again. Accounts a pass did not work keep their state.
class FailureNotices {
public:
    static constexpr int kHideMs = 10000;

    struct Notice {
        std::string title;
        std::string text; // lines joined by CR LF
    };

    // The notice for a pass that worked these accounts, when any of them newly failed: one notice
    // naming every such account (a second notice would take the first one down at once).
    std::vector<Notice> afterPass(const std::vector<AccountOutcome>& outcomes);
    bool failing(const std::string& account) const { return m_failing.count(account) > 0; }

private:
    std::set<std::string> m_failing;
};

} // namespace vendrel::automation
