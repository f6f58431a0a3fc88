#pragma once

#include "automation/AccountOutcome.h"
#include "store/ExecLog.h"

#include <string>
#include <vector>

namespace vendrel::automation {

class AccountPass;
struct AccountPreview;
struct PassProgress;

// What a pass needs from whoever shows it: the window (which posts every call to its UI thread)
// or vendrel-cli (which prints). All calls come from the worker thread. Texts are UTF-8.
class PassHost {
public:
    virtual ~PassHost() = default;

    // The status line; the worker does not wait. text is "   " + account + what happens; the host
    // puts the current date and time in front in its own format.
    virtual void showStatus(const std::string& text) = 0;
    // One run-log line (the host adds its "MM-dd hh:mm:ss  " stamp; a text holding CR LF makes
    // several lines). Lines must reach the reader in the order the pass makes them.
    virtual void addRunLog(const std::string& text) = 0;
    // A balloon notice, taken down after hideMs.
    virtual void showTip(const std::string& title, const std::string& text, int hideMs) = 0;
    // The pass could not open the data file and works no account; message is the text the window
    // shows when it cannot open the file at start-up. Shown in the status line and the run log
    // unless the host reports it in its own way.
    virtual void dataFileUnavailable(const std::string& message);
    // The execution-log row the worker has just written through its own connection, for the
    // window to add at the end of the list it shows.
    virtual void execLogWritten(const store::ExecLogEntry& entry) = 0;
    // The name of the account being worked (never its password: that stays in the worker).
    virtual void setCurrentUser(const std::string& name) = 0;
    // A preview has finished one account (also one whose login failed). Nothing by default: the
    // listing is in the run log too.
    virtual void previewReady(const AccountPreview& preview);
    // Where the pass stands: at each sign-in, at the start of each chore and whenever a chore's
    // count changes. Nothing by default; the status texts say the same at more length.
    virtual void progress(const PassProgress& progress);
    // How each account the pass worked ended (failed logins included), in the order worked; called
    // once, right before passDone, also for a stopped pass and a preview. Nothing by default.
    virtual void accountsWorked(const std::vector<AccountOutcome>& outcomes);
    // The pass has ended (always called, last). worker.serial() tells a stopped worker's late
    // report from the current worker's; read it before posting, the worker may be gone later.
    virtual void passDone(const AccountPass& worker) = 0;
};

} // namespace vendrel::automation
