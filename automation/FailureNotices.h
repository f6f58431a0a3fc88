#pragma once

#include "automation/AccountOutcome.h"

#include <map>
#include <optional>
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
    // The one notice for a pass, so that no account's news replaces another's: tips holds the pass's own
    // notices, by account, for the accounts that went through and wanted one. None when the pass brought
    // no tip and no newly failed account. A tip alone is shown as the pass gave it; otherwise a summary
    // names every account with a tip and every failed one, each with its counts and then its failures.
    std::optional<Notice> passNotice(const std::vector<AccountOutcome>& outcomes,
                                     const std::map<std::string, Notice>& tips);
    // One line for a status bar: how many accounts the pass worked, what they did together, how many
    // failed.
    static std::string passTotals(const std::vector<AccountOutcome>& outcomes);
    bool failing(const std::string& account) const { return m_failing.count(account) > 0; }

private:
    std::set<std::string> m_failing;
};

} // namespace vendrel::automation
