#pragma once

#include "store/DateTime.h"

#include <QDateTime>
#include <QString>

#include <cstddef>
#include <string>

// The window's side of the text and time boundary: the store keeps UTF-8 std::string and day-count
// date-times, the widgets want QString and QDateTime.
namespace vendrel::app {

QString toQ(const std::string& utf8);
std::string fromQ(const QString& text);

// The longest start of text that takes at most maxBytes in GBK, cut between two characters, never
// inside one (a Chinese character takes two bytes, a character GBK lacks one, as its "?").
QString limitGbkBytes(const QString& text, std::size_t maxBytes);

// The day count carries no time zone; it maps to a QDateTime in UTC so that no date-time is moved
// or refused by a daylight-saving gap of the machine's zone.
QDateTime toQDateTime(store::DateTime value);
store::DateTime fromQDateTime(const QDateTime& value);

// Date and time in the Chinese short-date and long-time format (2026/12/14 11:13:33), as the status
// bars and the execution-log grid show them: Chinese like every other text of the window, whatever
// language the desktop's locale names.
QString dateTimeText(const QDateTime& value);
QString dateTimeText(store::DateTime value);

} // namespace vendrel::app
