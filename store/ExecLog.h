#pragma once

#include "Database.h"

#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vendrel::store {

struct ExecLogEntry {
    long long id = 0;    // ID
    DateTime executedAt; // ExceuteDateTime
    std::string username;
    std::string remark;    // Remark
    bool executed = false; // isExec
};

// The execution log (table ExcLog).
class ExecLog {
public:
    explicit ExecLog(Database& db) : m_db(db) {}

    // Appends a row and returns it, so the window can add it to the end of the list it shows.
    // Throws DbError when the row cannot be written. When only the flag cannot be written (a file
    // whose log lacks isExec), the row is kept and comes back with executed false, and the
    // engine's reason goes to flagFailure when one is given.
    ExecLogEntry writeExecLog(const std::string& username, const std::string& remark, bool executed,
                              DateTime now, std::string* flagFailure = nullptr);

    // The newest 100 rows of executions that did something, newest first; with an account, that
    // account's (the name whole, letter case respected).
    std::vector<ExecLogEntry> executedView(const std::optional<std::string>& account = std::nullopt) const;
    // Every row, newest first; with an account, that account's.
    std::vector<ExecLogEntry> allView(const std::optional<std::string>& account = std::nullopt) const;
    // Every row in the engine's own order: what the list shows after deleting all.
    std::vector<ExecLogEntry> unorderedView() const;
    // The newest row of each account that has one: when it was last executed and how that went.
    std::map<std::string, ExecLogEntry> newestPerAccount() const;
    // The rows written at or after the moment, oldest first (for the statistics).
    std::vector<ExecLogEntry> since(DateTime from) const;

    // Throw DbError with the engine's text.
    void deleteRow(long long id);
    // The rows with these IDs, all of them or none.
    void deleteRows(const std::vector<long long>& ids);
    void deleteAll();

private:
    Database& m_db;
};

} // namespace vendrel::store
