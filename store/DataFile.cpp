/*
 * Finds, opens, creates and upgrades a home's encrypted data file. openDataFile picks the file by
 * chooseDataFile's fixed name list and never throws; a failure becomes an OpenedDataFile whose
 * kind drives openFailureAdvice. upgradeDataFile then brings the schema up to SchemaVersion.
 * initDataFile makes a file under the delivered name only when none is found.
 */
#include "DataFile.h"

#include "Schema.h"

#include <array>
#include <string_view>
#include <system_error>

namespace vendrel::store {

namespace {

// Older releases shipped the file under other names; the first one present wins.
const std::array<const char*, 4> kCandidates = {DeliveredFileName, "vdDatae1.mdb", "vdDatae2.mdb",
                                                "vdData_e3.mdb"};
const char* const kFallback = "vdDatae4.mdb";

// Turns opened into a failed open for the engine's reason, sorted by what the user can do about it.
void failOpen(OpenedDataFile& opened, const std::string& reason) {
    opened.db.reset();
    opened.error = openFailureMessage(opened.file, reason);
    opened.reason = reason;
    std::error_code ec;
    // Existence is checked first, so a missing file counts as Missing whatever the engine said.
    // The other two kinds rest on words in the engine's text.
    if (!std::filesystem::exists(opened.file, ec))
        opened.failure = OpenProblem::Missing;
    else if (reason.find("not a database") != std::string::npos ||
             reason.find("malformed") != std::string::npos)
        opened.failure = OpenProblem::KeyOrDamaged;
    else
        opened.failure = OpenProblem::Other;
}

void recordSchemaVersion(Database& db) {
    db.exec("PRAGMA user_version = " + std::to_string(SchemaVersion));
}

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
        // An error while testing a name counts as absence, and the search moves on.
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
    // Unlike chooseDataFile, the fallback name is tested here too.
    return std::filesystem::exists(home / kFallback, ec);
}

std::string openFailureMessage(const std::filesystem::path& file, const std::string& engineText) {
    std::error_code ec;
    auto full = std::filesystem::absolute(file, ec);
    if (ec)
        full = file;
    return "找不到数据文件： \"" + full.string() + "\" " + engineText;
}

std::string openFailureAdvice(const OpenedDataFile& opened, const std::string& keyPlace) {
    std::error_code ec;
    auto full = std::filesystem::absolute(opened.file, ec);
    if (ec)
        full = opened.file;
    const std::string head = "找不到数据文件： \"" + full.string() + "\"\n\n";
    switch (opened.failure) {
    case OpenProblem::None:
        return {};
    case OpenProblem::Missing:
        return head + "数据文件夹中没有数据文件。请确认启动的是正确的数据文件夹（见“关于作者”页），"
                      "或用 vendrel-cli init 创建空的数据文件，或把备份的数据文件放回该文件夹。";
    case OpenProblem::KeyOrDamaged:
        return head + "数据文件在，但读不出来：密钥不对，或文件已损坏。请检查" + keyPlace +
               "中的密钥是否就是这个数据文件的密钥；密钥无误时，请用备份的数据文件替换它。";
    case OpenProblem::Other:
        break;
    }
    // Other, and any value outside the enumerators, reaches this advice.
    return head + "数据文件无法打开。请检查这个文件及其文件夹是否可读写、磁盘是否已满或只读。";
}

OpenedDataFile openDataFile(const std::filesystem::path& home, const std::string& key) {
    OpenedDataFile result;
    try {
        result.file = chooseDataFile(home);
        result.db = Database::open(result.file, key);
    } catch (const std::exception& e) {
        // One catch covers both choosing the file and opening it.
        failOpen(result, e.what());
    }
    return result;
}

int schemaVersion(Database& db) {
    return static_cast<int>(db.query("PRAGMA user_version").front().integer("user_version"));
}

void upgradeSchema(Database* db) {
    if (!db)
        return;
    const int from = schemaVersion(*db);
    if (from >= SchemaVersion)
        return;
    // Example: a file at version 2 runs every step above 2 in list order, then records
    // SchemaVersion. A throw from any statement rolls back the whole transaction, including the
    // recorded version.
    db->transaction([&] {
        for (const auto& step : upgradeSteps()) {
            if (step.version <= from)
                continue;
            for (const auto& statement : step.statements) {
                try {
                    db->exec(statement);
                } catch (const DbError& e) {
                    // Releases before the version was recorded added the same columns one by one: a
                    // file of theirs may have some of them already.
                    if (std::string_view(e.what()).rfind("duplicate column name", 0) != 0)
                        throw;
                }
            }
        }
        recordSchemaVersion(*db);
    });
}

void upgradeDataFile(OpenedDataFile& opened) {
    if (!opened.db)
        return;
    try {
        upgradeSchema(opened.db.get());
    } catch (const DbError& e) {
        // Only DbError turns into a failed open; other exceptions leave this call.
        failOpen(opened, e.what());
    }
}

bool initDataFile(const std::filesystem::path& home, const std::string& key) {
    std::error_code ec;
    std::filesystem::create_directories(home, ec);
    if (ec)
        throw DbError("cannot create folder " + home.string() + ": " + ec.message());
    // chooseDataFile returns the fallback name when no candidate exists, so this test covers all
    // five names.
    if (std::filesystem::exists(chooseDataFile(home), ec))
        return false;

    // A new file takes the first candidate, the name chooseDataFile tries first.
    const auto file = home / kCandidates.front();
    auto db = Database::create(file, key);
    try {
        db->transaction([&] {
            for (const auto& statement : deliveredSchema())
                db->exec(statement);
            recordSchemaVersion(*db);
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
