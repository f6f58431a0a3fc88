/*
 * Chooses the file a list is exported to and writes it. choosePath asks through a save dialog, or
 * in unattended mode takes the next queued path. isWorkbook then lets the caller pick
 * writeWorkbook or write. Both writers turn an exception from the fill callback into the returned
 * error text; empty text means success.
 */
#include "CsvExport.h"

#include "Convert.h"

#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>

namespace vendrel::app {

// Static state shared by all callers: setUnattended sets it and empties the queue, and choosePath
// reads it.
bool CsvExport::s_unattended = false;
std::deque<QString> CsvExport::s_paths;

QString CsvExport::choosePath(QWidget* parent, const QString& baseName) {
    // Queued paths come out in the order setNextPath added them; an empty queue answers as a
    // cancelled dialog.
    if (s_unattended) {
        if (s_paths.empty())
            return {};
        QString path = s_paths.front();
        s_paths.pop_front();
        return path;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    const QString workbook = tr("Excel 工作簿 (*.xlsx)");
    const QString csv = tr("CSV 文件 (*.csv)");
    QString chosenFilter = workbook;
    QString path = QFileDialog::getSaveFileName(parent, tr("导出"),
                                                QDir(folder).filePath(baseName + QStringLiteral(".xlsx")),
                                                workbook + QStringLiteral(";;") + csv, &chosenFilter);
    // The ending is compared without letter case. "list" with the CSV filter becomes "list.csv",
    // "list.CSV" stays as typed, and "list.txt" under the workbook filter becomes "list.txt.xlsx".
    // A cancelled (empty) path is left empty.
    const QString suffix = QFileInfo(path).suffix();
    if (!path.isEmpty() && suffix.compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) != 0 &&
        suffix.compare(QStringLiteral("csv"), Qt::CaseInsensitive) != 0)
        path += chosenFilter == csv ? QStringLiteral(".csv") : QStringLiteral(".xlsx");
    return path;
}

bool CsvExport::isWorkbook(const QString& path) {
    return QFileInfo(path).suffix().compare(QStringLiteral("xlsx"), Qt::CaseInsensitive) == 0;
}

QString CsvExport::writeWorkbook(const QString& path,
                                 const std::function<void(const std::filesystem::path&)>& fill) {
    try {
        // The name as the file system spells it, as QFile would.
        fill(std::filesystem::path(QFile::encodeName(path).toStdString()));
    } catch (const std::exception& e) {
        return toQ(e.what());
    }
    return {};
}

// The writer captures the file by reference, so it may be called only while fill runs; on an
// exception cancelWriting discards the temporary file.
QString CsvExport::write(const QString& path, const std::function<void(const Writer&)>& fill) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return file.errorString();
    try {
        fill([&file](std::string_view text) { file.write(text.data(), static_cast<qint64>(text.size())); });
    } catch (const std::exception& e) {
        file.cancelWriting();
        return toQ(e.what());
    }
    // A write that failed on the way (a full disk) makes the commit fail: the chosen name is untouched.
    if (!file.commit())
        return file.errorString();
    return {};
}

void CsvExport::setUnattended(bool unattended) {
    s_unattended = unattended;
    s_paths.clear();
}

void CsvExport::setNextPath(const QString& path) {
    s_paths.push_back(path);
}

} // namespace vendrel::app
