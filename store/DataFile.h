#pragma once

#include "Database.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace vendrel::store {

// The name under which a data file is made and delivered: the first name chooseDataFile tries.
inline constexpr const char* DeliveredFileName = "vdData.mdb";

// The five names chooseDataFile knows: the four it tries, in its order, then the fallback.
std::vector<std::string> dataFileNames();

// Whether home holds a file under any of the five names chooseDataFile knows.
bool hasDataFile(const std::filesystem::path& home);

// The first of vdData.mdb, vdDatae1.mdb, vdDatae2.mdb, vdData_e3.mdb that exists in home,
// otherwise vdDatae4.mdb (not tested for existence).
std::filesystem::path chooseDataFile(const std::filesystem::path& home);

// "找不到数据文件： " + '"' + full path + '"' + " " + the engine's text.
std::string openFailureMessage(const std::filesystem::path& file, const std::string& engineText);

// Why a data file did not open, as far as the user can act on it.
enum class OpenProblem {
    None,
    Missing,      // there is no data file in the home
    KeyOrDamaged, // the file is there but does not read as a data file: a wrong key, or damage
    Other,        // the file could not be opened at all (rights, a full or read-only disk, ...)
};

struct OpenedDataFile {
    std::unique_ptr<Database> db; // null when the open failed
    std::filesystem::path file;   // the file chosen
    std::string error;            // the message to show when db is null, else empty
    OpenProblem failure = OpenProblem::None;
    std::string reason; // the engine's text, when db is null
};

// For a failed open: "找不到数据文件： " and the full path (the words users know), then what it means
// and what to do, in Chinese; keyPlace names where the key lives ("vendrel_Config.ini 的 [Config]
// DatabasePassword", the keyring item). The engine's own reason is not in it: it goes to a details
// part. Empty when the file opened.
std::string openFailureAdvice(const OpenedDataFile& opened, const std::string& keyPlace);

// Chooses the data file in home and opens it with the key. Never throws.
OpenedDataFile openDataFile(const std::filesystem::path& home, const std::string& key);

// The schema version the file records (PRAGMA user_version); 0 for files of releases before it was
// recorded.
int schemaVersion(Database& db);

// Brings a file of an older schema version up to SchemaVersion: runs the steps it lacks, then records
// the version, all in one transaction. A column that is there already is skipped; any other failure
// throws DbError with the engine's text and leaves the file as it was. A file of this version or a
// newer one is left alone. Does nothing for null.
void upgradeSchema(Database* db);

// upgradeSchema on an opened file; when it fails, opened becomes a failed open (no db, the engine's
// text as the reason), as if the file had not opened.
void upgradeDataFile(OpenedDataFile& opened);

// Creates the delivered empty data file (the three tables, no rows, keyed, of SchemaVersion) in home when
// home has no data file. Returns false and leaves everything untouched when one exists; throws DbError when
// the file cannot be created.
bool initDataFile(const std::filesystem::path& home, const std::string& key);

} // namespace vendrel::store
