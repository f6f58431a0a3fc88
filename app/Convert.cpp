#include "Convert.h"

#include "market/Gbk.h"

#include <QLocale>

namespace vendrel::app {

QString toQ(const std::string& utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

std::string fromQ(const QString& text) {
    return text.toUtf8().toStdString();
}

QString limitGbkBytes(const QString& text, std::size_t maxBytes) {
    if (market::utf8ToGbk(fromQ(text)).size() <= maxBytes)
        return text;
    std::size_t used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A character outside the BMP is a surrogate pair and is kept or cut as one.
        const qsizetype len = text[end].isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const std::size_t bytes = market::utf8ToGbk(fromQ(text.mid(end, len))).size();
        if (used + bytes > maxBytes)
            break;
        used += bytes;
        end += len;
    }
    return text.left(end);
}

QDateTime toQDateTime(store::DateTime value) {
    const store::LocalTime t = store::toLocalTime(value);
    return {QDate(t.year, t.month, t.day), QTime(t.hour, t.minute, t.second, t.msec), Qt::UTC};
}

store::DateTime fromQDateTime(const QDateTime& value) {
    const QDate d = value.date();
    const QTime t = value.time();
    return store::makeDateTime(d.year(), d.month(), d.day(), t.hour(), t.minute(), t.second(), t.msec());
}

namespace {

// Qt's long time formats end in the zone name ("t"); the times shown here are wall-clock times
// without a zone, as the system's own clock text shows them.
QString withoutZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

QString dateTimeText(const QDateTime& value) {
    const QLocale locale(QLocale::Chinese, QLocale::China);
    return locale.toString(value, locale.dateFormat(QLocale::ShortFormat) + QLatin1Char(' ') +
                                      withoutZone(locale.timeFormat(QLocale::LongFormat)));
}

QString dateTimeText(store::DateTime value) {
    return dateTimeText(toQDateTime(value));
}

} // namespace vendrel::app
