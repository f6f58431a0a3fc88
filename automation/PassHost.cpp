/*
 * Gives PassHost's optional calls their defaults: a data-file failure goes, indented, to the
 * status line and the run log; the others do nothing.
 */
#include "automation/PassHost.h"

namespace vendrel::automation {

void PassHost::dataFileUnavailable(const std::string& message) {
    showStatus("   " + message);
    addRunLog(message);
}

void PassHost::previewReady(const AccountPreview&) {}

void PassHost::progress(const PassProgress&) {}

void PassHost::accountsWorked(const std::vector<AccountOutcome>&) {}

} // namespace vendrel::automation
