#include "Database.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sqlcipher/sqlite3.h>

#include <array>
#include <cstdio>
#include <map>
#include <mutex>
#include <optional>
#include <system_error>
#include <utility>

namespace vendrel::store {

namespace {

// A wait long enough for the other connection's short write transaction (the window's and the
// worker's connections write the same file) and short enough that a stuck lock still surfaces.
constexpr int kBusyTimeoutMs = 5000;

[[noreturn]] void fail(sqlite3* db) {
    throw DbError(sqlite3_errmsg(db));
}

// A prepared statement that is finalised however the caller leaves.
class Statement {
public:
    Statement(sqlite3* db, const std::string& sql) : m_db(db) {
        if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &m_stmt, nullptr) != SQLITE_OK)
            fail(db);
        if (!m_stmt)
            throw DbError("not an SQL statement");
    }
    ~Statement() { sqlite3_finalize(m_stmt); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    void bind(const std::vector<Value>& params) {
        if (static_cast<int>(params.size()) != sqlite3_bind_parameter_count(m_stmt))
            throw DbError("bind or column index out of range");
        for (std::size_t i = 0; i < params.size(); ++i) {
            const int index = static_cast<int>(i) + 1;
            int rc = SQLITE_OK;
            const Value& v = params[i];
            if (std::holds_alternative<long long>(v))
                rc = sqlite3_bind_int64(m_stmt, index, std::get<long long>(v));
            else if (std::holds_alternative<double>(v))
                rc = sqlite3_bind_double(m_stmt, index, std::get<double>(v));
            else if (std::holds_alternative<std::string>(v)) {
                const auto& s = std::get<std::string>(v);
                rc = sqlite3_bind_text(m_stmt, index, s.data(), static_cast<int>(s.size()), SQLITE_TRANSIENT);
            } else
                rc = sqlite3_bind_null(m_stmt, index);
            if (rc != SQLITE_OK)
                fail(m_db);
        }
    }

    // True while a row is available.
    bool step() {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW)
            return true;
        if (rc == SQLITE_DONE)
            return false;
        fail(m_db);
    }

    Row row() const {
        Row row;
        const int n = sqlite3_column_count(m_stmt);
        for (int i = 0; i < n; ++i) {
            Value v;
            switch (sqlite3_column_type(m_stmt, i)) {
            case SQLITE_INTEGER:
                v = static_cast<long long>(sqlite3_column_int64(m_stmt, i));
                break;
            case SQLITE_FLOAT:
                v = sqlite3_column_double(m_stmt, i);
                break;
            case SQLITE_TEXT:
            case SQLITE_BLOB: {
                const auto* p = static_cast<const char*>(sqlite3_column_blob(m_stmt, i));
                v = std::string(p ? p : "", static_cast<std::size_t>(sqlite3_column_bytes(m_stmt, i)));
                break;
            }
            default:
                break;
            }
            row.put(sqlite3_column_name(m_stmt, i), std::move(v));
        }
        return row;
    }

private:
    sqlite3* m_db;
    sqlite3_stmt* m_stmt = nullptr;
};

// The data file's page key is derived from its key text and the salt in the file's first 16 bytes
// by 64,000 rounds of PBKDF2-HMAC-SHA1 (the cipher settings of SQLCipher 3): tens of milliseconds,
// paid by every open although the window, the pass and the commands open the same file again and
// again. The key derived for a (key text, salt) pair is kept for the life of the process and handed
// to the engine in its raw form, which reads and writes the very same file.
constexpr int kKdfRounds = 64000;
constexpr std::size_t kSaltBytes = 16;
constexpr std::size_t kPageKeyBytes = 32;
constexpr std::size_t kKeptKeys = 8;

using Salt = std::array<unsigned char, kSaltBytes>;

// The salt of an existing file; none for a file that is new, empty or too short to hold one (the
// engine then derives the key itself, from a salt it chooses).
// The salt at the head of the file, read through the engine's own handle on it. Opening the file
// anew and closing it would drop every lock this process holds on it (record locks belong to the
// process, and any close of the file releases them all): another process would then take the
// file for unused while this one has connections open, and reset the write-ahead log under them.
std::optional<Salt> readSalt(sqlite3* db) {
    sqlite3_file* handle = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &handle) != SQLITE_OK || !handle ||
        !handle->pMethods)
        return std::nullopt;
    Salt salt{};
    // A file shorter than the salt reads short: a new file, or none of ours.
    if (handle->pMethods->xRead(handle, salt.data(), static_cast<int>(salt.size()), 0) != SQLITE_OK)
        return std::nullopt;
    return salt;
}

bool isNewFile(const std::filesystem::path& file) {
    std::error_code ec;
    const auto size = std::filesystem::file_size(file, ec);
    return ec ? !std::filesystem::exists(file, ec) : size == 0;
}

std::optional<Salt> randomSalt() {
    Salt salt{};
    if (RAND_bytes(salt.data(), static_cast<int>(salt.size())) != 1)
        return std::nullopt;
    return salt;
}

class PageKeys {
public:
    PageKeys() = default;
    PageKeys(const PageKeys&) = delete;
    PageKeys& operator=(const PageKeys&) = delete;
    ~PageKeys() {
        for (auto& [id, raw] : m_keys)
            OPENSSL_cleanse(raw.data(), raw.size());
    }

    // The engine's raw key text ("x'<key><salt>'" in hex) for the key text and salt; empty when
    // the derivation failed, and the caller gives the engine the key text instead.
    std::string rawKey(const std::string& key, const Salt& salt) {
        std::lock_guard lock(m_mutex);
        const auto id = std::make_pair(key, salt);
        if (const auto kept = m_keys.find(id); kept != m_keys.end())
            return kept->second;
        std::array<unsigned char, kPageKeyBytes> derived{};
        if (PKCS5_PBKDF2_HMAC_SHA1(key.data(), static_cast<int>(key.size()), salt.data(),
                                   static_cast<int>(salt.size()), kKdfRounds,
                                   static_cast<int>(derived.size()), derived.data()) != 1)
            return {};
        std::string raw = "x'";
        appendHex(raw, derived.data(), derived.size());
        appendHex(raw, salt.data(), salt.size());
        raw += '\'';
        OPENSSL_cleanse(derived.data(), derived.size());
        if (m_keys.size() >= kKeptKeys) {
            OPENSSL_cleanse(m_keys.begin()->second.data(), m_keys.begin()->second.size());
            m_keys.erase(m_keys.begin());
        }
        m_keys.emplace(id, raw);
        return raw;
    }

private:
    static void appendHex(std::string& out, const unsigned char* bytes, std::size_t size) {
        static constexpr char kDigits[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < size; ++i) {
            out += kDigits[bytes[i] >> 4U];
            out += kDigits[bytes[i] & 0x0FU];
        }
    }

    std::mutex m_mutex;
    std::map<std::pair<std::string, Salt>, std::string> m_keys;
};

PageKeys& pageKeys() {
    static PageKeys keys;
    return keys;
}

// A key text the engine already reads as raw key data (x'…') is passed as it is.
bool isRawKeyText(const std::string& key) {
    return key.size() >= 3 && (key[0] == 'x' || key[0] == 'X') && key[1] == '\'' && key.back() == '\'';
}

// Opens the handle, applies the key and proves it by reading the schema: a wrong key or a file
// that is not an encrypted database fails here rather than at the first real statement.
sqlite3* openKeyed(const std::filesystem::path& file, const std::string& key, int flags,
                   bool mustHaveTables) {
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &db, flags | SQLITE_OPEN_FULLMUTEX, nullptr);
    try {
        if (rc != SQLITE_OK)
            fail(db);
        std::string raw;
        if (!key.empty() && !isRawKeyText(key)) {
            auto salt = readSalt(db);
            // A new file gets its salt here rather than from the engine, so that its key is derived
            // once: the engine writes the salt it is given.
            if (!salt && (flags & SQLITE_OPEN_CREATE) != 0 && isNewFile(file))
                salt = randomSalt();
            if (salt)
                raw = pageKeys().rawKey(key, *salt);
        }
        const std::string& given = raw.empty() ? key : raw;
        const int keyed = sqlite3_key(db, given.data(), static_cast<int>(given.size()));
        if (!raw.empty())
            OPENSSL_cleanse(raw.data(), raw.size());
        if (keyed != SQLITE_OK)
            fail(db);
        // Pins the cipher settings of SQLCipher 3 (what Debian 12 ships), so that the file still opens
        // once the library moves to 4.x, whose defaults differ. SQLCipher 3 ignores the pragma.
        sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr);
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        long long tables = 0;
        {
            Statement probe(db, "SELECT count(*) FROM sqlite_master");
            probe.step();
            tables = probe.row().integer("count(*)");
        }
        // An empty file reads as a database without tables; it cannot be a data file.
        if (mustHaveTables && tables == 0)
            throw DbError(sqlite3_errstr(SQLITE_NOTADB));
        // The window and the pass each hold a connection on this file. WAL lets one read while the
        // other writes, and the busy time-out makes a second writer wait instead of failing.
        Statement wal(db, "PRAGMA journal_mode=WAL");
        wal.step();
    } catch (...) {
        // Whatever ended the open (the engine, memory), the handle is closed and the failure goes on
        // to the caller unchanged.
        sqlite3_close_v2(db);
        throw;
    }
    return db;
}

} // namespace

void removeDatabaseFiles(const std::filesystem::path& file) {
    std::error_code ec;
    for (const char* suffix : {"", "-wal", "-shm"})
        std::filesystem::remove(file.string() + suffix, ec);
}

Database::Database(sqlite3* handle, std::filesystem::path path) : m_db(handle), m_path(std::move(path)) {}

Database::~Database() {
    sqlite3_close_v2(m_db);
}

std::unique_ptr<Database> Database::open(const std::filesystem::path& file, const std::string& key) {
    sqlite3* db = openKeyed(file, key, SQLITE_OPEN_READWRITE, true);
    return std::unique_ptr<Database>(new Database(db, file));
}

std::unique_ptr<Database> Database::create(const std::filesystem::path& file, const std::string& key) {
    std::error_code ec;
    if (std::filesystem::exists(file, ec))
        throw DbError("file exists: " + file.string());
    sqlite3* db = nullptr;
    try {
        db = openKeyed(file, key, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, false);
    } catch (...) {
        // A file that could not be keyed is no data file; the caller hears why it failed.
        removeDatabaseFiles(file);
        throw;
    }
    return std::unique_ptr<Database>(new Database(db, file));
}

void Database::exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        std::string text = error ? error : sqlite3_errmsg(m_db);
        sqlite3_free(error);
        throw DbError(text);
    }
}

std::vector<Row> Database::query(const std::string& sql, const std::vector<Value>& params) {
    Statement stmt(m_db, sql);
    stmt.bind(params);
    std::vector<Row> rows;
    while (stmt.step())
        rows.push_back(stmt.row());
    return rows;
}

long long Database::execute(const std::string& sql, const std::vector<Value>& params) {
    Statement stmt(m_db, sql);
    stmt.bind(params);
    while (stmt.step()) {
    }
    return sqlite3_changes(m_db);
}

long long Database::lastInsertRowId() const {
    return sqlite3_last_insert_rowid(m_db);
}

void Database::transaction(const std::function<void()>& body) {
    exec("BEGIN IMMEDIATE");
    try {
        body();
        exec("COMMIT");
    } catch (...) {
        // Whatever the body threw, nothing of it stays written; the body's failure is what the
        // caller needs to hear, not the rollback's.
        sqlite3_exec(m_db, "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
}

} // namespace vendrel::store
