#pragma once

#include "Database.h"

#include <optional>
#include <string>
#include <vector>

namespace vendrel::store {

struct ExecLogEntry {
    long long id = 0;        // ID
    DateTime executedAt = 0; // ExceuteDateTime
    std::string username;
    std::string remark;    // Remark
    bool executed = false; // isExec
};

// The execution log (table ExcLog).
class ExecLog {
public:
    explicit ExecLog(Database& db) : m_db(db) {}

    // Appends a row; every failure is swallowed (nullopt: the row is lost). The written row is
    // returned so the window can add it to the end of the list it shows.
    std::optional<ExecLogEntry> writeExecLog(const std::string& username, const std::string& remark,
                                             bool executed, DateTime now) noexcept;

    // "select top 100 * from ExcLog where isExec=true order by ID desc"
    std::vector<ExecLogEntry> executedView() const;
    // "select * from ExcLog order by ID desc"
    std::vector<ExecLogEntry> allView() const;
    // "select * from ExcLog" (no filter, no order): what the list shows after deleting all
    std::vector<ExecLogEntry> unorderedView() const;

    // Throw DbError with the engine's text.
    void deleteRow(long long id);
    void deleteAll();

private:
    Database& m_db;
};

} // namespace vendrel::store
