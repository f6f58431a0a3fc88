/*
 * A QSpinBox that can refuse typing by making its line edit read-only, and can accept an empty
 * text that number() reads as 0. validate() and valueFromText() let the empty text through without
 * changing the value. The focus-out and Enter handlers clear the text again after QSpinBox writes
 * the value back. showNumber() widens the range to fit a stored value, measured from the owner's
 * limits each time.
 */
#include "SpinEdit.h"

#include <QKeyEvent>
#include <QLineEdit>

#include <algorithm>
#include <limits>

namespace vendrel::app {

SpinEdit::SpinEdit(QWidget* parent) : QSpinBox(parent) {
    setRange(m_minimum, m_maximum);
    setKeyboardTracking(true);
}

bool SpinEdit::typing() const {
    return !lineEdit()->isReadOnly();
}

void SpinEdit::setTyping(bool typing) {
    lineEdit()->setReadOnly(!typing);
}

void SpinEdit::setLimits(int minimum, int maximum) {
    m_minimum = minimum;
    m_maximum = maximum;
    setRange(minimum, maximum);
}

void SpinEdit::showNumber(long long stored) {
    // The stored value is first clamped into int, so a value beyond int's range shows as int's
    // minimum or maximum.
    const int value = static_cast<int>(
        std::clamp<long long>(stored, std::numeric_limits<int>::min(), std::numeric_limits<int>::max()));
    const bool blank = m_blankAllowed && value == 0;
    // For example, with limits 0..99 a stored 150 sets the range to 0..150. The next call starts
    // again from m_minimum and m_maximum, so the widened range does not stay.
    setRange(blank ? m_minimum : std::min(m_minimum, value), blank ? m_maximum : std::max(m_maximum, value));
    setValue(blank ? minimum() : value);
    if (blank)
        lineEdit()->clear();
}

// Only the lower limit changes; the upper one set by setLimits stays.
void SpinEdit::setButtonMinimum(int minimum) {
    m_minimum = minimum;
    setMinimum(minimum);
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
    // While the text is empty the value does not change.
    if (text.trimmed().isEmpty())
        return value();
    return QSpinBox::valueFromText(text);
}

void SpinEdit::focusOutEvent(QFocusEvent* event) {
    // Read before the base handler, which puts the value's text back.
    const bool blank = isBlank();
    QSpinBox::focusOutEvent(event);
    if (blank)
        lineEdit()->clear();
}

void SpinEdit::keyPressEvent(QKeyEvent* event) {
    // Only Return and Enter are handled here, since they end editing and write the value back.
    const bool blank = isBlank() && (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    QSpinBox::keyPressEvent(event);
    if (blank)
        lineEdit()->clear();
}

} // namespace vendrel::app
