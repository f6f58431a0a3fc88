#pragma once

#include "Database.h"

#include <optional>
#include <string>
#include <vector>

namespace vendrel::store {

struct ExcLogEntry {
    long long ID = 0;
    DateTime ExceuteDateTime = 0;
    std::string username;
    std::string Remark;
    bool isExec = false;
};

// The execution log (table ExcLog).
class ExecLog {
public:
    explicit ExecLog(Database& db) : m_db(db) {}

    // Appends a row; every failure is swallowed (nullopt: the row is lost). The written row is
    // returned so the window can add it to the end of the list it shows.
    std::optional<ExcLogEntry> WriteExcLog(const std::string& username, const std::string& remark,
                                           bool executed, DateTime now) noexcept;

    // "select top 100 * from ExcLog where isExec=true order by ID desc"
    std::vector<ExcLogEntry> executedView() const;
    // "select * from ExcLog order by ID desc"
    std::vector<ExcLogEntry> allView() const;
    // "select * from ExcLog" (no filter, no order): what the list shows after deleting all
    std::vector<ExcLogEntry> unorderedView() const;

    // Throw DbError with the engine's text.
    void deleteRow(long long id);
    void deleteAll();

private:
    Database& m_db;
};

} // namespace vendrel::store
