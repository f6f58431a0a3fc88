/*
 * Draws every icon in code with QPainter on transparent pixmaps, so no image files are needed. The
 * three result icons share resultCircle and differ only in colour and the white mark drawn inside.
 */
#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vendrel::app {

QIcon appIcon() {
    QIcon icon;
    // QIcon picks the closest of the four sizes. Radius and stroke scale with size, e.g. at 32 px
    // the radius is 6.4 and the stroke 4.
    for (const int size : {16, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0xFF, 0x66, 0x00));
        p.drawRoundedRect(QRectF(0, 0, size, size), size / 5.0, size / 5.0);
        p.setPen(QPen(Qt::white, size / 8.0, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        QPainterPath v;
        // The V runs between points at a quarter and three quarters of the size.
        v.moveTo(size * 0.25, size * 0.25);
        v.lineTo(size * 0.5, size * 0.75);
        v.lineTo(size * 0.75, size * 0.25);
        p.drawPath(v);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QIcon accountIcon() {
    const int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0x33, 0x77, 0xCC));
    // A head circle over a rounded body, in 32 px coordinates.
    p.drawEllipse(QRectF(10, 3, 12, 12));
    p.drawRoundedRect(QRectF(4, 17, 24, 13), 6, 6);
    p.end();
    return {pixmap};
}

namespace {

// A filled circle in the result's colour with a white mark, drawn by the given painter function.
template <class Mark> QIcon resultCircle(QColor colour, Mark mark) {
    const int size = 32;
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    // The 2 px inset keeps the antialiased rim inside the pixmap.
    p.drawEllipse(QRectF(2, 2, size - 4, size - 4));
    // The white pen is set only after the fill, so the mark alone is stroked.
    p.setPen(QPen(Qt::white, 4, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    mark(p);
    p.end();
    return {pixmap};
}

} // namespace

QIcon doneIcon() {
    return resultCircle(QColor(0x2E, 0x9E, 0x44), [](QPainter& p) {
        QPainterPath tick;
        tick.moveTo(9, 16.5);
        tick.lineTo(14, 21.5);
        tick.lineTo(23, 11);
        p.drawPath(tick);
    });
}

QIcon nothingToDoIcon() {
    return resultCircle(QColor(0x8A, 0x94, 0xA0),
                        [](QPainter& p) { p.drawLine(QPointF(10, 16), QPointF(22, 16)); });
}

QIcon failedIcon() {
    return resultCircle(QColor(0xD3, 0x2F, 0x2F), [](QPainter& p) {
        p.drawLine(QPointF(11, 11), QPointF(21, 21));
        p.drawLine(QPointF(21, 11), QPointF(11, 21));
    });
}

} // namespace vendrel::app
