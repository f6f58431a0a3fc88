#pragma once

#include <QCoreApplication>
#include <QString>

#include <deque>
#include <filesystem>
#include <functional>
#include <string_view>

class QWidget;

namespace vendrel::app {

// "导出": the file a list is exported to, and writing it.
class CsvExport {
    Q_DECLARE_TR_FUNCTIONS(CsvExport)
public:
    using Writer = std::function<void(std::string_view)>;

    // Asks where to save, suggesting baseName (no ending) in the user's documents folder as an
    // Excel workbook, or as CSV; empty when the user cancelled. A name typed without an ending gets
    // the one of the type chosen. In unattended mode (tests) the next queued path is the answer
    // (empty: cancelled).
    static QString choosePath(QWidget* parent, const QString& baseName);
    // Whether the export to path is a workbook (its name ends in ".xlsx") rather than CSV.
    static bool isWorkbook(const QString& path);
    // Writes what fill gives its writer to a temporary file next to path, renamed to path when
    // complete, so a failure never leaves a half-written file under the chosen name. Returns the
    // reason when it failed (fill's DbError included), else empty.
    static QString write(const QString& path, const std::function<void(const Writer&)>& fill);
    // Has fill write a workbook to the file it is given (the store's writers, which write it whole
    // or not at all). Returns the reason when it failed, else empty.
    static QString writeWorkbook(const QString& path,
                                 const std::function<void(const std::filesystem::path&)>& fill);

    // Test hooks.
    static void setUnattended(bool unattended);
    static void setNextPath(const QString& path);

private:
    static bool s_unattended;
    static std::deque<QString> s_paths;
};

} // namespace vendrel::app
