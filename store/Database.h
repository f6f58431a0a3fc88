#pragma once

#include "DbError.h"
#include "Row.h"
#include "Value.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

struct sqlite3;

namespace vendrel::store {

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
