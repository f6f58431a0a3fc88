#pragma once

#include <QString>
#include <QStringList>
#include <QWidget>

class QPlainTextEdit;

namespace vendrel::store {
class Clock;
}

namespace vendrel::app {

// The "运行日志" page: the run log shown, and "RunLog.txt" it is loaded from and saved to.
class RunLogView : public QWidget {
    Q_OBJECT
public:
    explicit RunLogView(const store::Clock& clock, QWidget* parent = nullptr);

    // The file's lines replace what is shown; the file is the one save() writes. A file that is
    // missing or cannot be read leaves the log as it is.
    void load(const QString& file);
    // One line stamped "MM-dd hh:mm:ss" from the clock; the log is emptied first when it holds more
    // than RunLogFile::LineLimit lines. A text with CR LF makes more than one line.
    void add(const QString& text);
    QStringList lines() const;
    // The whole log replaces the file; false when it cannot be written.
    bool save() const;
    void clear();
    // The text can be edited only while the settings controls can; otherwise it is read-only but
    // never greyed out, so that the log stays readable before any account exists.
    void setTextEnabled(bool on);
    // The newest line in sight, at the start of its line.
    void showNewestLine();

private:
    int lineCount() const;

    const store::Clock& m_clock;
    QString m_file;
    // The file took no line since its last failure was told: told once, not at every line.
    bool m_fileFailing = false;
    QPlainTextEdit* m_text = nullptr;
};

} // namespace vendrel::app
