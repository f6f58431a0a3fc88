/*
 * Forwards each PassHost callback as the matching Qt signal, converting std::string to QString on
 * the way. The host keeps no state of its own.
 */
#include "QtPassHost.h"

#include "Convert.h"

#include "automation/AccountPass.h"
#include "automation/AccountPreview.h"
#include "automation/PassProgress.h"

namespace vendrel::app {

QtPassHost::QtPassHost() = default;

QtPassHost::~QtPassHost() = default;

void QtPassHost::showStatus(const std::string& text) {
    emit statusText(toQ(text));
}

void QtPassHost::addRunLog(const std::string& text) {
    emit runLogLine(toQ(text));
}

void QtPassHost::showTip(const std::string& title, const std::string& text, int hideMs) {
    emit notice(toQ(title), toQ(text), hideMs);
}

void QtPassHost::execLogWritten(const store::ExecLogEntry& entry) {
    emit execLogRowWritten(entry);
}

void QtPassHost::setCurrentUser(const std::string& name) {
    emit currentUserChanged(toQ(name));
}

void QtPassHost::previewReady(const automation::AccountPreview& preview) {
    // Windows line ends become single newlines, so "a\r\nb" is sent as "a\nb".
    emit previewText(toQ(preview.text()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
}

void QtPassHost::progress(const automation::PassProgress& progress) {
    emit progressText(toQ(progress.text()));
}

void QtPassHost::passDone(const automation::AccountPass& worker) {
    // Only the worker's serial crosses, not the worker itself, so receivers match the end to a
    // pass by its number.
    emit passEnded(worker.serial());
}

} // namespace vendrel::app
