/*
 * Shows modal message boxes titled 提示, with an optional icon and detail text, or, while unattended
 * is set, records each one instead of showing it. The four public kinds all go through ask with
 * their icon and buttons. Unattended, ask answers from a queue of preset answers, falls back to
 * the box's default button, and appends a Shown record. The queue and the records are static and
 * shared by every caller, so preset answers are used in the order the boxes are asked. clearShown
 * empties both.
 */
#include "MessageBox.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QSpacerItem>

namespace vendrel::app {

// While true, ask never opens a window and returns at once, so nothing waits on a user.
bool MessageBox::s_unattended = false;
std::deque<QMessageBox::StandardButton> MessageBox::s_answers;
std::vector<MessageBox::Shown> MessageBox::s_shown;

namespace {

// Icon::None, and any value not listed, falls through to QMessageBox::NoIcon.
QMessageBox::Icon qtIcon(MessageBox::Icon icon) {
    switch (icon) {
    case MessageBox::Icon::Information:
        return QMessageBox::Information;
    case MessageBox::Icon::Question:
        return QMessageBox::Question;
    case MessageBox::Icon::Critical:
        return QMessageBox::Critical;
    case MessageBox::Icon::None:
        break;
    }
    return QMessageBox::NoIcon;
}

// A box is as wide as its text, and the title bar, which also carries the program's name, was cut
// short over a short text: the box is made wide enough for its whole title.
void keepTitleWhole(QMessageBox& box) {
    auto* grid = qobject_cast<QGridLayout*>(box.layout());
    if (!grid)
        return;
    QString title = box.windowTitle();
    const QString program = QGuiApplication::applicationDisplayName();
    // The program's name is added only when it differs from the title. For example, "提示" becomes
    // "提示 — Vendrel v…" after the main window sets the display name.
    if (!program.isEmpty() && program != title)
        title += QStringLiteral(" — ") + program;
    // Room for the title bar's own buttons besides the text.
    const int width =
        QFontMetrics(QApplication::font("QMdiSubWindowTitleBar")).horizontalAdvance(title) + 160;
    // The spacer fills a new bottom row across every column. Its width is the title's width plus
    // 160 pixels, which widens the grid without moving any existing widget.
    grid->addItem(new QSpacerItem(width, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(),
                  0, 1, grid->columnCount());
}

} // namespace

void MessageBox::information(QWidget* parent, const QString& text, const QString& details) {
    ask(parent, Icon::Information, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

QMessageBox::StandardButton MessageBox::question(QWidget* parent, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) {
    return ask(parent, Icon::Question, text, buttons, defaultButton);
}

void MessageBox::critical(QWidget* parent, const QString& text, const QString& details) {
    ask(parent, Icon::Critical, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

void MessageBox::plain(QWidget* parent, const QString& text, const QString& details) {
    ask(parent, Icon::None, text, QMessageBox::Ok, QMessageBox::Ok, details);
}

void MessageBox::setUnattended(bool unattended) {
    s_unattended = unattended;
}

void MessageBox::setNextAnswer(QMessageBox::StandardButton answer) {
    s_answers.push_back(answer);
}

const std::vector<MessageBox::Shown>& MessageBox::shown() {
    return s_shown;
}

void MessageBox::clearShown() {
    s_shown.clear();
    s_answers.clear();
}

QMessageBox::StandardButton MessageBox::ask(QWidget* parent, Icon icon, const QString& text,
                                            QMessageBox::StandardButtons buttons,
                                            QMessageBox::StandardButton defaultButton,
                                            const QString& details) {
    Shown record{tr("提示"), text, icon, buttons, defaultButton, QMessageBox::NoButton, details};
    if (s_unattended) {
        record.answer = defaultButton;
        // Example: with Yes then No queued, the first box answers Yes, the second No, and a third
        // answers its default.
        if (!s_answers.empty()) {
            record.answer = s_answers.front();
            s_answers.pop_front();
        }
        s_shown.push_back(record);
        return record.answer;
    }
    // A box that is really shown is not added to the records of shown().
    QMessageBox box(qtIcon(icon), record.title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    if (!details.isEmpty())
        box.setDetailedText(details);
    keepTitleWhole(box);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    return answer;
}

} // namespace vendrel::app
