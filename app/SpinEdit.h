#pragma once

#include <QSpinBox>

namespace vendrel::app {

// A whole-number spin edit with the two typing rules of the settings page: typing may be refused
// (the buttons alone change the value), and a blank text may be allowed, which reads as 0. Its
// range is that of the column it edits, given by its owner.
class SpinEdit : public QSpinBox {
    Q_OBJECT
    Q_PROPERTY(bool typing READ typing WRITE setTyping)
    Q_PROPERTY(bool blankAllowed READ blankAllowed WRITE setBlankAllowed)
public:
    explicit SpinEdit(QWidget* parent = nullptr);

    bool typing() const;
    void setTyping(bool typing);
    bool blankAllowed() const { return m_blankAllowed; }
    void setBlankAllowed(bool allowed) { m_blankAllowed = allowed; }
    // The range the buttons keep and a stored value is measured against.
    void setLimits(int minimum, int maximum);

    // The value the settings are saved from.
    int number() const;
    // Shows a stored value as it is: 0 as a blank where a blank is allowed, and a value beyond the
    // range by widening the range to it (until the next value shown), so nothing is clamped.
    void showNumber(long long stored);
    // Where the buttons stop below, when it is above the stored column's minimum.
    void setButtonMinimum(int minimum);
    bool isBlank() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    // QAbstractSpinBox writes the last value back when editing ends; a blank that is allowed stays.
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_blankAllowed = false;
    int m_minimum = 0;
    int m_maximum = 99;
};

} // namespace vendrel::app
