#include "CsvExport.h"

#include "Convert.h"

#include <QDir>
#include <QFileDialog>
#include <QSaveFile>
#include <QStandardPaths>

#include <exception>

namespace vendrel::app {

bool CsvExport::s_unattended = false;
std::deque<QString> CsvExport::s_paths;

QString CsvExport::choosePath(QWidget* parent, const QString& suggestedName) {
    if (s_unattended) {
        if (s_paths.empty())
            return {};
        QString path = s_paths.front();
        s_paths.pop_front();
        return path;
    }
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return QFileDialog::getSaveFileName(parent, tr("导出"), QDir(folder).filePath(suggestedName),
                                        tr("CSV 文件 (*.csv)"));
}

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
