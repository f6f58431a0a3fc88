#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace vendrel::app {

// "RunLog.txt": UTF-8 text with CR LF line ends, whatever the locale. A file that is not valid UTF-8
// (one an earlier version wrote in the locale's encoding) loads in the locale's encoding, and bytes
// not valid there as replacement characters; a file is never refused for its content. Each
// line is appended as it is shown and the whole run log replaces the file at close.
class RunLogFile {
public:
    static constexpr const char* FileName = "RunLog.txt";
    // The run log empties itself before a line when it holds more lines than this.
    static constexpr int LineLimit = 5000;

    // The lines of the file; false when it does not exist or cannot be read. Loading is the start
    // of a run: a file of more than LineLimit lines is emptied once read, as the run log that
    // shows them empties itself at its next line (the lines appended during a run are capped
    // here, not while it runs).
    static bool load(const QString& file, QStringList& lines);
    // Replaces the file with the lines, each ended by CR LF; false when it cannot be written.
    static bool save(const QString& file, const QStringList& lines);
    // Adds a line that has just been shown (a text holding line feeds makes several), ended by
    // CR LF, and hands it to the system at once: a crash or a kill loses no line already shown.
    // false when it cannot be written; error (when given) then holds the system's reason.
    static bool append(const QString& file, const QString& line, QString* error = nullptr);

    // UTF-8 when the bytes are valid UTF-8, else the locale's encoding; a locale that names plain
    // ASCII (C, POSIX) counts as UTF-8, as it does for Qt itself.
    static QString decode(const QByteArray& bytes);
    // Always UTF-8.
    static QByteArray encode(const QString& text);
};

} // namespace vendrel::app
