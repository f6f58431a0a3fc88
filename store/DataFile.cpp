#include "DataFile.h"

#include "Schema.h"

#include <array>
#include <system_error>

namespace vendrel::store {

namespace {

// Older releases shipped the file under other names; the first one present wins.
const std::array<const char*, 4> kCandidates = {DeliveredFileName, "vdDatae1.mdb", "vdDatae2.mdb",
                                                "vdData_e3.mdb"};
const char* const kFallback = "vdDatae4.mdb";

} // namespace

std::vector<std::string> dataFileNames() {
    std::vector<std::string> names(kCandidates.begin(), kCandidates.end());
    names.emplace_back(kFallback);
    return names;
}

std::filesystem::path chooseDataFile(const std::filesystem::path& home) {
    std::error_code ec;
    for (const char* name : kCandidates) {
        auto path = home / name;
        if (std::filesystem::exists(path, ec))
            return path;
    }
    return home / kFallback;
}

bool hasDataFile(const std::filesystem::path& home) {
    std::error_code ec;
    for (const char* name : kCandidates)
        if (std::filesystem::exists(home / name, ec))
            return true;
    return std::filesystem::exists(home / kFallback, ec);
}

std::string openFailureMessage(const std::filesystem::path& file, const std::string& engineText) {
    std::error_code ec;
    auto full = std::filesystem::absolute(file, ec);
    if (ec)
        full = file;
    return "找不到数据文件： \"" + full.string() + "\" " + engineText;
}

OpenedDataFile openDataFile(const std::filesystem::path& home, const std::string& key) {
    OpenedDataFile result;
    try {
        result.file = chooseDataFile(home);
        result.db = Database::open(result.file, key);
    } catch (const std::exception& e) {
        result.db.reset();
        result.error = openFailureMessage(result.file, e.what());
    }
    return result;
}

void upgradeSchema(Database* db) {
    if (!db)
        return;
    for (const auto& statement : upgradeStatements()) {
        try {
            db->exec(statement);
        } catch (const DbError&) {
            // The column is there already (or the table is missing): either way nothing to add.
        }
    }
}

bool initDataFile(const std::filesystem::path& home, const std::string& key) {
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    if (ec)
        throw DbError("cannot create folder " + home.string() + ": " + ec.message());
    if (std::filesystem::exists(chooseDataFile(home), ec))
        return false;

    const auto file = home / kCandidates.front();
    auto db = Database::create(file, key);
    try {
        db->transaction([&] {
            for (const auto& statement : deliveredSchema())
                db->exec(statement);
        });
    } catch (...) {
        // A half-made file would be taken for the data file by the next start; the failure goes on
        // to the caller unchanged.
        db.reset();
        removeDatabaseFiles(file);
        throw;
    }
    return true;
}

} // namespace vendrel::store
