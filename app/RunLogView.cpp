#include "RunLogView.h"

#include "Convert.h"
#include "RunLogFile.h"

#include "base/RunLogStamp.h"
#include "store/Clock.h"
#include "store/WriteFailure.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace vendrel::app {

RunLogView::RunLogView(const store::Clock& clock, QWidget* parent) : QWidget(parent), m_clock(clock) {
    setObjectName(QStringLiteral("runLogPage"));
    m_text = new QPlainTextEdit(this);
    m_text->setObjectName(QStringLiteral("runLog"));
    // A long line (a failure's reason, a path) wraps at the page's edge rather than hiding its end
    // behind a horizontal scroll bar.
    m_text->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_text->setWordWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    m_text->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_text);
}

void RunLogView::load(const QString& file) {
    m_file = file;
    QStringList loaded;
    if (RunLogFile::load(file, loaded))
        m_text->setPlainText(loaded.join(QLatin1Char('\n')));
    showNewestLine();
}

void RunLogView::add(const QString& text) {
    if (lineCount() > RunLogFile::LineLimit)
        m_text->clear();
    QString line = toQ(base::runLogStamp(store::toLocalTime(m_clock.now()))) + QStringLiteral("  ") + text;
    line.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    m_text->appendPlainText(line);
    // In the file as soon as it is shown: a crash or a kill loses no line already shown.
    if (m_file.isEmpty())
        return;
    QString error;
    if (RunLogFile::append(m_file, line, &error)) {
        m_fileFailing = false;
        return;
    }
    if (m_fileFailing)
        return;
    m_fileFailing = true;
    // On screen only, since the file is what does not take it.
    m_text->appendPlainText(
        toQ(base::runLogStamp(store::toLocalTime(m_clock.now()))) + QStringLiteral("  ") +
        tr("运行日志无法写入 %1：%2")
            .arg(QDir::toNativeSeparators(m_file), toQ(store::explainWriteFailure(fromQ(error)))));
}

QStringList RunLogView::lines() const {
    if (m_text->document()->isEmpty())
        return {};
    return m_text->toPlainText().split(QLatin1Char('\n'));
}

bool RunLogView::save() const {
    return !m_file.isEmpty() && RunLogFile::save(m_file, lines());
}

void RunLogView::clear() {
    m_text->clear();
}

void RunLogView::setTextEnabled(bool on) {
    m_text->setReadOnly(!on);
}

void RunLogView::showNewestLine() {
    m_text->moveCursor(QTextCursor::End);
    m_text->moveCursor(QTextCursor::StartOfLine);
    m_text->ensureCursorVisible();
}

int RunLogView::lineCount() const {
    return m_text->document()->isEmpty() ? 0 : m_text->document()->blockCount();
}

} // namespace vendrel::app
