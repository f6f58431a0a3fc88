#include "TimeEdit.h"

#include <QKeyEvent>

namespace vendrel::app {

TimeEdit::TimeEdit(QWidget* parent) : QDateTimeEdit(parent) {}

bool TimeEdit::focusNextPrevChild(bool next) {
    // NOLINTNEXTLINE(bugprone-parent-virtual-call): QDateTimeEdit's step stays inside, a widget's leaves
    return QWidget::focusNextPrevChild(next);
}

void TimeEdit::keyPressEvent(QKeyEvent* event) {
    const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    if (sideways && (event->modifiers() & Qt::ControlModifier)) {
        // QDateTimeEdit moves to the neighbouring section through the focus step taken over above.
        QDateTimeEdit::focusNextPrevChild(event->key() == Qt::Key_Right);
        event->accept();
        return;
    }
    QDateTimeEdit::keyPressEvent(event);
}

} // namespace vendrel::app
