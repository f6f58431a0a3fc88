#pragma once

#include <string>
#include <vector>

namespace vendrel::automation {

// Something a chore could not do: a page it could not read or a form the marketplace did not take.
struct ChoreFailure {
    std::string chore;  // the chore's name: "上架", "评价", "推荐"
    std::string what;   // short, for the execution-log row: "仓库(1)读取失败"
    std::string reason; // the technical reason: "HTTP/1.1 503 Service Unavailable"
};

// How one worked account ended in a pass: what the chores did, or why they could not. Texts are
// UTF-8. An account that was not due, or that a stop reached before anything was done, has no
// outcome; one whose chores a stop cut short after they had done something has one, cutShort.
struct AccountOutcome {
    enum class Result {
        Done,        // something was relisted, recommended or rated, and nothing failed
        NothingToDo, // every page was read and every form taken, and there was nothing to do
        Failed,      // a chore could not read a page or post a form (failures say which)
        LoginFailed, // the account could not sign in (loginFailure says why)
    };

    std::string account;
    Result result = Result::NothingToDo;
    int relisted = 0;
    int recommended = 0;
    int rated = 0;
    bool ratingOn = false;
    bool cutShort = false;    // a stop ended the chores; the counts are what they did until then
    std::string loginFailure; // the status text of a failed login
    std::string loginReason;  // why it failed and what to do, without the status text's first words
    std::vector<ChoreFailure> failures;

    bool failed() const { return result == Result::Failed || result == Result::LoginFailed; }
    bool didSomething() const { return relisted > 0 || recommended > 0 || rated > 0; }
    // The result that the counts and failures make.
    static Result resultOf(int relisted, int recommended, int rated, bool anyFailure);

    // The failures as the execution-log row names them after its counts: "仓库(1)读取失败，..."; a
    // failure that happened several times is named once with its number. Empty without failures.
    std::string failureList() const;
    // Why the account failed, for the run log and the command line: the failed login's text, or
    // "失败：" and each failure with its reason. Empty when nothing failed.
    std::string failureDetails() const;
    // What the chores did, in the words of the pass's summary: "上架 17 件，推荐 0 件，评价 4 件" (no rating
    // part when rating is off).
    std::string countsText() const;
    // The account's line in a pass's summary: its name, its counts and then its failures, or
    // "登录失败：" and why its login failed.
    std::string summaryLine() const;
};

} // namespace vendrel::automation
