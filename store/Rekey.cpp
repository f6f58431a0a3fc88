#include "Rekey.h"

#include "Database.h"
#include "Settings.h"

namespace vendrel::store {

namespace fs = std::filesystem;

namespace {

fs::path sibling(const fs::path& file, const char* suffix) {
    fs::path path = file;
    path += suffix;
    return path;
}

// The new file must open with the new key and hold a sound database.
void proveOpens(const fs::path& file, const std::string& key) {
    auto db = Database::open(file, key);
    const auto check = db->query("PRAGMA quick_check");
    if (check.size() != 1 || check.front().columns().empty() ||
        check.front().columns().front().second != Value(std::string("ok")))
        throw RekeyError("the re-encrypted file " + file.string() + " failed its check");
}

void renameOrThrow(const fs::path& from, const fs::path& to) {
    std::error_code ec;
    fs::rename(from, to, ec);
    if (ec)
        throw RekeyError("cannot rename " + from.string() + " to " + to.string() + ": " + ec.message());
}

} // namespace

void copyWithKey(const fs::path& from, const std::string& fromKey, const fs::path& to,
                 const std::string& toKey) {
    try {
        // The data file's connection may not create files, so the keyed target is made first.
        Database::create(to, toKey);
        {
            auto db = Database::open(from, fromKey);
            // The path and the key travel as parameters, never inside the SQL text.
            db->execute("ATTACH DATABASE ?1 AS rekeyed KEY ?2", {to.string(), toKey});
            db->query("SELECT sqlcipher_export('rekeyed')");
            db->exec("DETACH DATABASE rekeyed");
        }
        std::error_code ec;
        fs::permissions(to, fs::status(from, ec).permissions(), ec);
        proveOpens(to, toKey);
    } catch (const std::exception&) {
        removeDatabaseFiles(to);
        throw;
    }
}

std::string keyProblem(const std::string& key) {
    if (key.empty())
        return "the new key is empty";
    for (const char ch : key)
        if (static_cast<unsigned char>(ch) < 0x20 || ch == 0x7F)
            return "the new key holds a control character";
    if (key.front() == ' ' || key.back() == ' ')
        return "the new key begins or ends with a blank";
    return {};
}

void rekeyDataFile(const fs::path& file, Settings& settings, const std::string& newKey) {
    if (const std::string problem = keyProblem(newKey); !problem.empty())
        throw RekeyError(problem);
    const std::string oldKey = settings.text(Setting::DatabasePassword);
    const fs::path fresh = sibling(file, ".rekey");
    const fs::path backup = sibling(file, ".bak");
    removeDatabaseFiles(fresh); // left by a run that was cut short

    // Closing the old file's connection in there folds its WAL into it, so the old file alone is
    // the backup.
    copyWithKey(file, oldKey, fresh, newKey);

    removeDatabaseFiles(backup);
    renameOrThrow(file, backup);
    try {
        renameOrThrow(fresh, file);
        proveOpens(file, newKey);
        if (!settings.set(Setting::DatabasePassword, newKey))
            throw RekeyError("cannot write the new key to " + settings.file().string());
        // The file now holds a key of the owner's own: for the owner's eyes only.
        std::error_code ec;
        fs::permissions(settings.file(), fs::perms::owner_read | fs::perms::owner_write, ec);
    } catch (const std::exception&) {
        // Back to the old file and the old key; the re-encrypted copy goes.
        std::error_code ec;
        if (fs::exists(file, ec) && !fs::exists(fresh, ec))
            fs::rename(file, fresh, ec);
        removeDatabaseFiles(fresh);
        removeDatabaseFiles(file);
        fs::rename(backup, file, ec);
        throw;
    }
    removeDatabaseFiles(backup);
}

} // namespace vendrel::store
