#pragma once

#include <QDateTimeEdit>

namespace vendrel::app {

// A time of day for the settings page's windows. Tab leaves it at once, as it leaves every other
// control of the page, instead of walking its hour, minute and second; typing, the arrow keys and
// Ctrl+Left/Right still move between them.
class TimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TimeEdit(QWidget* parent = nullptr);

protected:
    bool focusNextPrevChild(bool next) override;
    void keyPressEvent(QKeyEvent* event) override;
};

} // namespace vendrel::app
