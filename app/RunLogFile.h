#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vendrel::app {

// "RunLog.txt": plain text in the locale's encoding with CR LF line ends. Bytes that are not valid
// in that encoding load as replacement characters; a file is never refused for its content.
class RunLogFile {
public:
    static constexpr const char* FileName = "RunLog.txt";

    // The lines of the file; false when it does not exist or cannot be read.
    static bool load(const QString& file, QStringList& lines);
    // Replaces the file with the lines, each ended by CR LF; false when it cannot be written.
    static bool save(const QString& file, const QStringList& lines);

    // The locale's encoding; a locale that names plain ASCII (C, POSIX) counts as UTF-8, as it does
    // for Qt itself.
    static QString decode(const QByteArray& bytes);
    static QByteArray encode(const QString& text);
};

} // namespace vendrel::app
