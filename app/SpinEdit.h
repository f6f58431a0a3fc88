#pragma once

#include <QSpinBox>

namespace vendrel::app {

// A whole-number spin edit with the two typing rules of the settings page: typing may be refused
// (the buttons alone change the value), and a blank text may be allowed, which reads as 0.
class SpinEdit : public QSpinBox {
    Q_OBJECT
public:
    SpinEdit(int minimum, int maximum, int value, bool typing, bool blankAllowed, QWidget* parent = nullptr);

    // The value the settings are saved from.
    int number() const;
    bool isBlank() const;

protected:
    QValidator::State validate(QString& input, int& pos) const override;
    int valueFromText(const QString& text) const override;
    // QAbstractSpinBox writes the last value back when editing ends; a blank that is allowed stays.
    void focusOutEvent(QFocusEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    bool m_blankAllowed;
};

} // namespace vendrel::app
