#include "MessageBox.h"

namespace vendrel::app {

bool MessageBox::s_unattended = false;
std::deque<QMessageBox::StandardButton> MessageBox::s_answers;
std::vector<MessageBox::Shown> MessageBox::s_shown;

namespace {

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

} // namespace

void MessageBox::information(QWidget* parent, const QString& text) {
    ask(parent, Icon::Information, text, QMessageBox::Ok, QMessageBox::Ok);
}

QMessageBox::StandardButton MessageBox::question(QWidget* parent, const QString& text,
                                                 QMessageBox::StandardButtons buttons,
                                                 QMessageBox::StandardButton defaultButton) {
    return ask(parent, Icon::Question, text, buttons, defaultButton);
}

void MessageBox::critical(QWidget* parent, const QString& text) {
    ask(parent, Icon::Critical, text, QMessageBox::Ok, QMessageBox::Ok);
}

void MessageBox::plain(QWidget* parent, const QString& text) {
    ask(parent, Icon::None, text, QMessageBox::Ok, QMessageBox::Ok);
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
                                            QMessageBox::StandardButton defaultButton) {
    Shown record{tr("提示"), text, icon, buttons, defaultButton, QMessageBox::NoButton};
    if (s_unattended) {
        record.answer = defaultButton;
        if (!s_answers.empty()) {
            record.answer = s_answers.front();
            s_answers.pop_front();
        }
        s_shown.push_back(record);
        return record.answer;
    }
    QMessageBox box(qtIcon(icon), record.title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    const auto answer = static_cast<QMessageBox::StandardButton>(box.exec());
    return answer;
}

} // namespace vendrel::app
