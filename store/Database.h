#pragma once

#include "DateTime.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct sqlite3;

namespace vendrel::store {

// An error of the database engine; what() is the engine's own text.
class DbError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// A bound parameter or a column value. Values from outside (names, item texts) always travel as
// parameters, never inside SQL text.
using Value = std::variant<std::monostate, long long, double, std::string>;

// One row of a result, columns addressed by name with ASCII letter case ignored. A null reads as
// 0, false, empty text or day 0; a column the row lacks throws DbError("no such column: X").
class Row {
public:
    void put(std::string column, Value value);
    // Replaces the value of the column (letter case ignored), or adds the column when the row lacks it.
    void set(std::string_view column, Value value);

    bool has(std::string_view column) const;
    bool isNull(std::string_view column) const;
    std::string text(std::string_view column) const;
    long long integer(std::string_view column) const;
    bool yes(std::string_view column) const;
    DateTime date(std::string_view column) const;
    const Value& value(std::string_view column) const;

    const std::vector<std::pair<std::string, Value>>& columns() const { return m_columns; }

private:
    const Value* find(std::string_view column) const;
    std::vector<std::pair<std::string, Value>> m_columns;
};

// Removes a database file with its WAL companions (nothing happens for files that are absent).
void removeDatabaseFiles(const std::filesystem::path& file);

// One SQLCipher connection. Each thread that touches the data file opens its own connection on the
// same file (WAL journal, busy time-out), so the worker never shares a handle with the window.
class Database {
public:
    // Opens an existing file with the key and proves the key by reading the schema. Never creates
    // a file. Throws DbError with the engine's text.
    static std::unique_ptr<Database> open(const std::filesystem::path& file, const std::string& key);
    // Creates a new keyed file (fails when it exists).
    static std::unique_ptr<Database> create(const std::filesystem::path& file, const std::string& key);

    ~Database();
    Database(const Database&) = delete;
    Database& operator=(const Database&) = delete;

    const std::filesystem::path& path() const { return m_path; }

    // Runs one or more statements without parameters, discarding results.
    void exec(const std::string& sql);
    std::vector<Row> query(const std::string& sql, const std::vector<Value>& params = {});
    // Runs one statement; returns the number of rows changed.
    long long execute(const std::string& sql, const std::vector<Value>& params = {});
    long long lastInsertRowId() const;
    // Runs body inside BEGIN IMMEDIATE ... COMMIT; rolls back and rethrows when body throws, so a
    // refused write leaves nothing half-written.
    void transaction(const std::function<void()>& body);

private:
    Database(sqlite3* handle, std::filesystem::path path);
    sqlite3* m_db = nullptr;
    std::filesystem::path m_path;
};

} // namespace vendrel::store
