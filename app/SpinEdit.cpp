#include "SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

namespace vendrel::app {

SpinEdit::SpinEdit(int minimum, int maximum, int value, bool typing, bool blankAllowed, QWidget* parent)
    : QSpinBox(parent), m_blankAllowed(blankAllowed) {
    setRange(minimum, maximum);
    setValue(value);
    setKeyboardTracking(true);
    if (!typing)
        lineEdit()->setReadOnly(true);
}

bool SpinEdit::isBlank() const {
    return m_blankAllowed && lineEdit()->text().trimmed().isEmpty();
}

int SpinEdit::number() const {
    return isBlank() ? 0 : value();
}

QValidator::State SpinEdit::validate(QString& input, int& pos) const {
    if (m_blankAllowed && input.trimmed().isEmpty())
        return QValidator::Acceptable;
    return QSpinBox::validate(input, pos);
}

int SpinEdit::valueFromText(const QString& text) const {
    if (text.trimmed().isEmpty())
        return value();
    return QSpinBox::valueFromText(text);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    const bool blank = isBlank();
    QSpinBox::focusOutEvent(event);
    if (blank)
        lineEdit()->clear();
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    const bool blank = isBlank() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    QSpinBox::keyPressEvent(event);
    if (blank)
        lineEdit()->clear();
}

} // namespace vendrel::app
