#pragma once

#include <QCoreApplication>
#include <QMessageBox>
#include <QString>

#include <deque>
#include <vector>

class QWidget;

namespace vendrel::app {

// Every message box of the program goes through here, so that tests can answer them without a
// person: in unattended mode a box is never shown, it is recorded and answered with the next queued
// answer, or with its default button when the queue is empty.
class MessageBox {
    Q_DECLARE_TR_FUNCTIONS(MessageBox)
public:
    enum class Icon { None, Information, Question, Critical };

    struct Shown {
        QString title;
        QString text;
        Icon icon = Icon::None;
        QMessageBox::StandardButtons buttons;
        QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
        QMessageBox::StandardButton answer = QMessageBox::NoButton;
        QString details; // the technical reason, behind the box's 详情 button
    };

    // Information icon, OK button.
    static void information(QWidget* parent, const QString& text, const QString& details = QString());
    // Question icon with the given buttons; returns the button chosen.
    static QMessageBox::StandardButton question(QWidget* parent, const QString& text,
                                                QMessageBox::StandardButtons buttons,
                                                QMessageBox::StandardButton defaultButton);
    // Error icon, OK button: the engine's refusals. details, when given, is the technical reason,
    // shown on request under the text.
    static void critical(QWidget* parent, const QString& text, const QString& details = QString());
    // No icon, OK button.
    static void plain(QWidget* parent, const QString& text, const QString& details = QString());

    // Test hooks.
    static void setUnattended(bool unattended);
    static void setNextAnswer(QMessageBox::StandardButton answer);
    static const std::vector<Shown>& shown();
    static void clearShown();

private:
    static QMessageBox::StandardButton ask(QWidget* parent, Icon icon, const QString& text,
                                           QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton,
                                           const QString& details = QString());

    static bool s_unattended;
    static std::deque<QMessageBox::StandardButton> s_answers;
    static std::vector<Shown> s_shown;
};

} // namespace vendrel::app
