#include "Icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

namespace vendrel::app {

QIcon appIcon() {
    QIcon icon;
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
    p.drawEllipse(QRectF(10, 3, 12, 12));
    p.drawRoundedRect(QRectF(4, 17, 24, 13), 6, 6);
    p.end();
    return {pixmap};
}

} // namespace vendrel::app
