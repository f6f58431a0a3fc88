/*
 * Reads and writes the execution log table through the Database it is given. Each read runs a
 * SELECT and turns every row into an ExecLogEntry by column name in entries(). Writes are single
 * statements, except writeExecLog, which inserts the row and then sets its flag in a second
 * statement, and deleteRows, which groups its deletes in one transaction.
 */
#include "ExecLog.h"

namespace vendrel::store {

namespace {

// Columns are looked up by name, so the column order of SELECT * does not matter; the names must
// match the table's as they stand.
std::vector<ExecLogEntry> entries(const std::vector<Row>& rows) {
    std::vector<ExecLogEntry> result;
    result.reserve(rows.size());
    for (const auto& row : rows)
        result.push_back({row.integer("ID"), row.date("ExceuteDateTime"), row.text("username"),
                          row.text("Remark"), row.yes("isExec")});
    return result;
}

} // namespace

ExecLogEntry ExecLog::writeExecLog(const std::string& username, const std::string& remark, bool executed,
                                   DateTime now, std::string* flagFailure) {
    m_db.execute("INSERT INTO ExcLog (ExceuteDateTime, username, Remark) VALUES (?, ?, ?)",
                 {toValue(now), username, remark});
    // executed starts false and is set only once the UPDATE succeeds, so a failed UPDATE leaves it
    // false in the returned entry.
    ExecLogEntry entry{m_db.lastInsertRowId(), now, username, remark, false};
    // The flag goes in by a statement of its own: when only it fails, the row is still worth keeping.
    try {
        // Addressed by the rowid that lastInsertRowId reported for this insert.
        m_db.execute("UPDATE ExcLog SET isExec = ? WHERE rowid = ?",
                     {static_cast<long long>(executed ? 1 : 0), entry.id});
        entry.executed = executed;
    } catch (const DbError& e) {
        if (flagFailure)
            *flagFailure = e.what();
    }
    return entry;
}

std::vector<ExecLogEntry> ExecLog::executedView(const std::optional<std::string>& account) const {
    // At most 100 rows; ID DESC puts the most recently inserted first.
    if (account)
        return entries(m_db.query(
            "SELECT * FROM ExcLog WHERE isExec = 1 AND username = ? ORDER BY ID DESC LIMIT 100", {*account}));
    return entries(m_db.query("SELECT * FROM ExcLog WHERE isExec = 1 ORDER BY ID DESC LIMIT 100"));
}

std::vector<ExecLogEntry> ExecLog::allView(const std::optional<std::string>& account) const {
    if (account)
        return entries(m_db.query("SELECT * FROM ExcLog WHERE username = ? ORDER BY ID DESC", {*account}));
    return entries(m_db.query("SELECT * FROM ExcLog ORDER BY ID DESC"));
}

std::map<std::string, ExecLogEntry> ExecLog::newestPerAccount() const {
    // The subquery takes each username's largest ID, so newest means last inserted, not latest
    // ExceuteDateTime.
    std::map<std::string, ExecLogEntry> newest;
    for (ExecLogEntry& entry : entries(
             m_db.query("SELECT * FROM ExcLog WHERE ID IN (SELECT MAX(ID) FROM ExcLog GROUP BY username)")))
        newest.emplace(entry.username, std::move(entry));
    return newest;
}

std::vector<ExecLogEntry> ExecLog::unorderedView() const {
    return entries(m_db.query("SELECT * FROM ExcLog"));
}

// The bound value is compared with the stored REAL column, so the fraction of from's day count is
// part of the bound.
std::vector<ExecLogEntry> ExecLog::since(DateTime from) const {
    return entries(
        m_db.query("SELECT * FROM ExcLog WHERE ExceuteDateTime >= ? ORDER BY ID", {toValue(from)}));
}

void ExecLog::deleteRow(long long id) {
    m_db.execute("DELETE FROM ExcLog WHERE ID = ?", {id});
}

void ExecLog::deleteRows(const std::vector<long long>& ids) {
    // One transaction: if any DELETE throws, none of the earlier ones stay. An ID with no row
    // deletes nothing and does not fail.
    m_db.transaction([&] {
        for (const long long id : ids)
            m_db.execute("DELETE FROM ExcLog WHERE ID = ?", {id});
    });
}

void ExecLog::deleteAll() {
    m_db.execute("DELETE FROM ExcLog");
}

} // namespace vendrel::store
