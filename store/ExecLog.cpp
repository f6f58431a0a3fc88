#include "ExecLog.h"

namespace vendrel::store {

namespace {

std::vector<ExecLogEntry> entries(const std::vector<Row>& rows) {
    std::vector<ExecLogEntry> result;
    result.reserve(rows.size());
    for (const auto& row : rows)
        result.push_back({row.integer("ID"), row.date("ExceuteDateTime"), row.text("username"),
                          row.text("Remark"), row.yes("isExec")});
    return result;
}

} // namespace

std::optional<ExecLogEntry> ExecLog::writeExecLog(const std::string& username, const std::string& remark,
                                                  bool executed, DateTime now) noexcept {
    try {
        bool flagged = executed;
        try {
            m_db.execute("INSERT INTO ExcLog (ExceuteDateTime, username, Remark, isExec) VALUES (?, ?, ?, ?)",
                         {now, username, remark, static_cast<long long>(executed ? 1 : 0)});
        } catch (const DbError& e) {
            // The flag alone may fail (a file whose log lacks it); the row is still worth keeping.
            if (std::string(e.what()).find("isExec") == std::string::npos)
                throw;
            m_db.execute("INSERT INTO ExcLog (ExceuteDateTime, username, Remark) VALUES (?, ?, ?)",
                         {now, username, remark});
            flagged = false;
        }
        return ExecLogEntry{m_db.lastInsertRowId(), now, username, remark, flagged};
    } catch (...) {
        return std::nullopt;
    }
}

std::vector<ExecLogEntry> ExecLog::executedView() const {
    return entries(m_db.query("SELECT * FROM ExcLog WHERE isExec = 1 ORDER BY ID DESC LIMIT 100"));
}

std::vector<ExecLogEntry> ExecLog::allView() const {
    return entries(m_db.query("SELECT * FROM ExcLog ORDER BY ID DESC"));
}

std::vector<ExecLogEntry> ExecLog::unorderedView() const {
    return entries(m_db.query("SELECT * FROM ExcLog"));
}

void ExecLog::deleteRow(long long id) {
    m_db.execute("DELETE FROM ExcLog WHERE ID = ?", {id});
}

void ExecLog::deleteAll() {
    m_db.execute("DELETE FROM ExcLog");
}

} // namespace vendrel::store
