/*
 * Tests finding, opening, creating, encrypting and upgrading the keyed data file. chooseDataFile
 * picks one of several candidate names in a fixed order, and openDataFile opens that file; on
 * failure it reports the path, the engine's text and a problem class, which openFailureAdvice
 * turns into advice. initDataFile creates the delivered file only when no candidate exists.
 * upgradeSchema and upgradeDataFile bring older layouts to the current version, and a failed step
 * leaves the file as it was. Helpers build files from lists of SQL statements, and a raw SQLCipher
 * reader and a forked lock probe check the files from outside the program's Database class.
 */
#include "TempDir.h"

#include "store/AccountSettings.h"
#include "store/Accounts.h"
#include "store/DataFile.h"
#include "store/Schema.h"

#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <vector>

using namespace vendrel::store;
using vendrel::test::readFile;
using vendrel::test::TempDir;
using vendrel::test::writeFile;

namespace {

// Every file in these tests is created and opened with this key unless a case passes another.
const std::string kKey = "mirrowfenbak";

// A keyed file holding the given statements, the way another release or a damaged install left it.
void makeFile(const std::filesystem::path& file, const std::vector<std::string>& statements,
              const std::string& key = kKey) {
    // The connection closes when db leaves scope at the end of the function, so later opens see a
    // finished file.
    auto db = Database::create(file, key);
    for (const auto& s : statements)
        db->exec(s);
}

// front() assumes the users table exists; every caller has just created one.
std::string usersSql(Database& db) {
    return db.query("SELECT sql FROM sqlite_master WHERE name = 'users'").front().text("sql");
}

std::vector<std::string> columnNames(Database& db, const std::string& table) {
    std::vector<std::string> names;
    for (const auto& row : db.query("PRAGMA table_info(" + table + ")"))
        names.push_back(row.text("name"));
    return names;
}

// The delivered schema with one column of users left out.
std::vector<std::string> schemaWithout(const std::string& column) {
    // A separator is added only when the text does not still end in "(", so the first column gets
    // no leading comma.
    std::string users = "CREATE TABLE users (";
    for (const auto& c : accountColumns())
        if (c.name != column)
            users += std::string(users.back() == '(' ? "" : ", ") + c.name + " " + c.sqlType;
    auto schema = deliveredSchema();
    // The first statement of the delivered schema is replaced, on the understanding that it
    // creates users.
    schema[0] = users + ")";
    return schema;
}

} // namespace

struct ChooserCase {
    std::vector<std::string> present;
    std::string chosen;
};

class ChooseDataFile : public testing::TestWithParam<ChooserCase> {};

TEST_P(ChooseDataFile, TakesTheFirstNameThatExists) {
    TempDir home;
    // Only existence matters here: the content "x" is no database, yet the name is still chosen.
    for (const auto& name : GetParam().present)
        writeFile(home.path() / name, "x");
    EXPECT_EQ(chooseDataFile(home.path()), home.path() / GetParam().chosen);
}

// vdData.mdb wins over vdDatae2.mdb, vdDatae1 over the later names, and vdDatae2 over vdData_e3
// and vdDatae4. With no candidate, or only names outside the list, vdDatae4.mdb is returned.
INSTANTIATE_TEST_SUITE_P(
    Order, ChooseDataFile,
    testing::Values(ChooserCase{{"vdData.mdb", "vdDatae2.mdb"}, "vdData.mdb"},
                    ChooserCase{{"vdData_e3.mdb"}, "vdData_e3.mdb"},
                    ChooserCase{{"vdDatae1.mdb", "vdDatae2.mdb", "vdData_e3.mdb"}, "vdDatae1.mdb"},
                    ChooserCase{{"vdDatae2.mdb", "vdData_e3.mdb", "vdDatae4.mdb"}, "vdDatae2.mdb"},
                    ChooserCase{{"vdDatae4.mdb"}, "vdDatae4.mdb"}, ChooserCase{{}, "vdDatae4.mdb"},
                    ChooserCase{{"other.mdb", "vdDatae3.mdb"}, "vdDatae4.mdb"}));

// Both files are valid, and each holds an account named after its own file, so the account found
// shows which file was opened.
TEST(openDataFile, OpensTheChosenFileAmongSeveral) {
    TempDir home;
    for (const char* name : {"vdDatae2.mdb", "vdData.mdb"}) {
        makeFile(home.path() / name, deliveredSchema());
        auto db = Database::open(home.path() / name, kKey);
        ASSERT_EQ(Accounts(*db).add(name, "pw", {}), AddOutcome::Added);
    }
    auto opened = openDataFile(home.path(), kKey);
    ASSERT_TRUE(opened.db) << opened.error;
    EXPECT_EQ(opened.file, home.path() / "vdData.mdb");
    EXPECT_TRUE(Accounts(*opened.db).find("vdData.mdb"));
    EXPECT_FALSE(Accounts(*opened.db).find("vdDatae2.mdb"));
    EXPECT_EQ(opened.error, "");
}

// One way an open can fail, the candidate file it should report and the engine text it should
// carry; the problem class defaults to KeyOrDamaged.
struct OpenFailureCase {
    const char* what;
    // Makes the bad file in home; null: nothing is made.
    void (*prepare)(const std::filesystem::path& home);
    const char* file;
    const char* engineText;
    OpenProblem problem = OpenProblem::KeyOrDamaged;
};

class OpenFailure : public testing::TestWithParam<OpenFailureCase> {};

// A failed open must report the file, must not create a missing file and must not change the bytes
// of an existing one.
TEST_P(OpenFailure, ReportsPathAndEngineTextAndLeavesFileAsItWas) {
    const auto& c = GetParam();
    TempDir home;
    if (c.prepare)
        c.prepare(home.path());
    const auto file = home.path() / c.file;
    const bool existed = std::filesystem::exists(file);
    const std::string before = existed ? readFile(file) : "";

    auto opened = openDataFile(home.path(), kKey);

    EXPECT_FALSE(opened.db);
    EXPECT_EQ(opened.file, file);
    // The error joins the quoted path and the engine's text with a space.
    EXPECT_EQ(opened.error, "找不到数据文件： \"" + file.string() + "\" " + c.engineText);
    EXPECT_EQ(std::filesystem::exists(file), existed) << "a failed open must not create the file";
    if (existed) {
        EXPECT_EQ(readFile(file), before);
    }
    // What it means, in Chinese, with what to do; the engine's text stays out of it (a details part
    // shows it).
    EXPECT_EQ(opened.failure, c.problem);
    // reason keeps the raw engine text apart, so the advice can leave it out while a details view
    // can still show it.
    EXPECT_EQ(opened.reason, c.engineText);
    // The argument names where the key is set. A Missing file is pointed to vendrel-cli init;
    // every other problem is pointed to that setting.
    const std::string advice = openFailureAdvice(opened, "vendrel_Config.ini 的 [Config] DatabasePassword");
    EXPECT_EQ(advice.rfind("找不到数据文件： \"" + file.string() + "\"\n\n", 0), 0u) << advice;
    EXPECT_EQ(advice.find(c.engineText), std::string::npos) << advice;
    EXPECT_NE(advice.find(c.problem == OpenProblem::Missing ? "vendrel-cli init" : "DatabasePassword"),
              std::string::npos)
        << advice;
}

namespace {

void deliveredWithAccount(const std::filesystem::path& file, const std::string& key) {
    makeFile(file, deliveredSchema(), key);
    auto db = Database::open(file, key);
    Accounts accounts(*db);
    for (const char* name : {"a", "b", "c"})
        accounts.add(name, "pw", {});
}

void truncateTo(const std::filesystem::path& file, std::uintmax_t size) {
    std::filesystem::resize_file(file, size);
}

} // namespace

// With no file at all, the reported path is the fallback name vdDatae4.mdb. A wrong key, a text
// file, an empty file and a cut inside the first 500 bytes all read to the engine as "encrypted or
// not a database". Only the file cut to half opens far enough to report a malformed image.
INSTANTIATE_TEST_SUITE_P(
    Causes, OpenFailure,
    testing::Values(OpenFailureCase{"missing", nullptr, "vdDatae4.mdb", "unable to open database file",
                                    OpenProblem::Missing},
                    OpenFailureCase{"wrong key",
                                    [](const std::filesystem::path& home) {
                                        deliveredWithAccount(home / "vdData.mdb", "another password");
                                    },
                                    "vdData.mdb", "file is encrypted or is not a database"},
                    OpenFailureCase{"text file",
                                    [](const std::filesystem::path& home) {
                                        writeFile(home / "vdDatae1.mdb", std::string(4096, 'x'));
                                    },
                                    "vdDatae1.mdb", "file is encrypted or is not a database"},
                    OpenFailureCase{
                        "empty file",
                        [](const std::filesystem::path& home) { writeFile(home / "vdData.mdb", ""); },
                        "vdData.mdb", "file is encrypted or is not a database"},
                    OpenFailureCase{"truncated inside the first page",
                                    [](const std::filesystem::path& home) {
                                        deliveredWithAccount(home / "vdData_e3.mdb", kKey);
                                        truncateTo(home / "vdData_e3.mdb", 500);
                                    },
                                    "vdData_e3.mdb", "file is encrypted or is not a database"},
                    OpenFailureCase{"truncated to half",
                                    [](const std::filesystem::path& home) {
                                        const auto file = home / "vdData.mdb";
                                        deliveredWithAccount(file, kKey);
                                        truncateTo(file, std::filesystem::file_size(file) / 2);
                                    },
                                    "vdData.mdb", "database disk image is malformed"}),
    [](const testing::TestParamInfo<OpenFailureCase>& caseInfo) {
        // Spaces become underscores because gtest parameter names may hold only letters, digits
        // and underscores.
        std::string name = caseInfo.param.what;
        std::replace(name.begin(), name.end(), ' ', '_');
        return name;
    });

// The home's missing parent folders are created too. The new file is at the current schema
// version, with empty tables and the exact column lists checked below.
TEST(InitDataFile, CreatesTheDeliveredFileOnceAndNeverOverwrites) {
    TempDir temp;
    const auto home = temp.path() / "not" / "yet";
    ASSERT_TRUE(initDataFile(home, kKey));
    const auto file = home / "vdData.mdb";
    ASSERT_TRUE(std::filesystem::exists(file));
    {
        auto db = Database::open(file, kKey);
        EXPECT_EQ(Accounts(*db).count(), 0);
        EXPECT_EQ(schemaVersion(*db), SchemaVersion);
        EXPECT_EQ(db->query("SELECT count(*) AS n FROM ExcLog").front().integer("n"), 0);
        EXPECT_EQ(db->query("SELECT count(*) AS n FROM RecommendItems").front().integer("n"), 0);
        std::vector<std::string> expected;
        for (const auto& c : accountColumns())
            expected.emplace_back(c.name);
        EXPECT_EQ(columnNames(*db, "users"), expected);
        EXPECT_EQ(columnNames(*db, "ExcLog"),
                  (std::vector<std::string>{"ID", "ExceuteDateTime", "username", "Remark", "isExec"}));
        EXPECT_EQ(columnNames(*db, "RecommendItems"),
                  (std::vector<std::string>{"UserName", "ItemID", "ItemName", "RemainTimeStr", "RemainTime",
                                            "AddTime"}));
        Accounts(*db).add("kept", "pw", {});
    }
    // The bytes after an account was added; neither of the refused calls below may change them.
    const std::string before = readFile(file);

    // A second call returns false with the right key or another one and leaves the file alone.
    EXPECT_FALSE(initDataFile(home, kKey));
    EXPECT_FALSE(initDataFile(home, "another key"));

    EXPECT_EQ(readFile(file), before);
    auto db = Database::open(file, kKey);
    EXPECT_TRUE(Accounts(*db).find("kept"));
}

// Any candidate name blocks creation, even a file that is no database, and its content stays
// untouched.
TEST(InitDataFile, LeavesAnyCandidateFileAlone) {
    for (const char* name : {"vdDatae1.mdb", "vdData_e3.mdb", "vdDatae4.mdb"}) {
        TempDir home;
        writeFile(home.path() / name, "not even a database");
        EXPECT_FALSE(initDataFile(home.path(), kKey)) << name;
        EXPECT_FALSE(std::filesystem::exists(home.path() / "vdData.mdb")) << name;
        EXPECT_EQ(readFile(home.path() / name), "not even a database");
    }
}

TEST(DataFile, IsEncryptedAtRest) {
    TempDir home;
    ASSERT_TRUE(initDataFile(home.path(), kKey));
    const std::string name = "clear_shop_name_4711";
    const auto file = home.path() / "vdData.mdb";
    // The main file and its -wal and -shm companions must show neither the plain SQLite header nor
    // the plain account name or a column name.
    auto scan = [&](const char* when) {
        for (const char* suffix : {"", "-wal", "-shm"}) {
            const std::string bytes = readFile(file.string() + suffix);
            EXPECT_NE(bytes.rfind("SQLite format 3", 0), 0u) << when << suffix;
            EXPECT_EQ(bytes.find(name), std::string::npos) << when << suffix;
            EXPECT_EQ(bytes.find("goods_in_stock"), std::string::npos) << when << suffix;
        }
    };
    {
        auto db = Database::open(file, kKey);
        ASSERT_EQ(Accounts(*db).add(name, "secret", {}), AddOutcome::Added);
        // Scanned while the connection is open, when unencrypted pages would most likely sit in
        // the write-ahead log.
        scan("while open");
    }
    scan("after close");
    // The file has content after close, so the scan above read real pages.
    EXPECT_GT(std::filesystem::file_size(file), 0u);
}

namespace {

// Reads one value from the file through the engine alone, keyed with the key text the way any other
// SQLCipher 3 program keys it: what the program writes must stay readable there, whatever shortcut
// it takes to its own page key.
std::optional<std::string> readWithKeyText(const std::filesystem::path& file, const std::string& key,
                                           const std::string& sql) {
    // Any failed step gives nullopt. A statement that returns no row gives "", so writes that
    // succeed read as "" and can be told apart from failures.
    sqlite3* db = nullptr;
    std::optional<std::string> value;
    if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) ==
            SQLITE_OK &&
        sqlite3_key(db, key.data(), static_cast<int>(key.size())) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA cipher_compatibility = 3", nullptr, nullptr, nullptr) == SQLITE_OK) {
        sqlite3_stmt* stmt = nullptr;
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_step(stmt);
            if (rc == SQLITE_ROW)
                value = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
            else if (rc == SQLITE_DONE)
                value = "";
        }
        // sqlite3_finalize and sqlite3_close_v2 accept null handles, so the cleanup runs even when
        // an earlier step failed.
        sqlite3_finalize(stmt);
    }
    sqlite3_close_v2(db);
    return value;
}

} // namespace

// The program derives each file's page key once and keeps it; the files stay what SQLCipher 3 writes
// and reads with the key text, in both directions, and a wrong key still opens nothing.
TEST(DataFile, KeyTextAndTheProgramOpenEachOthersFiles) {
    TempDir home;
    const auto ours = home.path() / "ours.mdb";
    const auto theirs = home.path() / "theirs.mdb";
    const auto second = home.path() / "second.mdb";
    makeFile(ours, {"CREATE TABLE t (v TEXT)", "INSERT INTO t VALUES ('written by the program')"});
    makeFile(second, {"CREATE TABLE t (v TEXT)"});
    // The program's file reads with the key text, and a key differing only in the case of one
    // letter reads nothing.
    EXPECT_EQ(readWithKeyText(ours, kKey, "SELECT v FROM t"), "written by the program");
    EXPECT_EQ(readWithKeyText(ours, "mirrowfenbaK", "SELECT v FROM t"), std::nullopt);
    // Every new file has a salt of its own.
    EXPECT_NE(readFile(ours).substr(0, 16), readFile(second).substr(0, 16));

    // The engine alone creates and fills this file; the program must then open it with the same
    // key text.
    ASSERT_EQ(readWithKeyText(theirs, kKey, "CREATE TABLE t (v TEXT)"), "");
    ASSERT_EQ(readWithKeyText(theirs, kKey, "INSERT INTO t VALUES ('written by the engine')"), "");
    // Each round adds a row, and a wrong key or a key with a trailing blank must still fail after
    // the program has kept the right key.
    for (int round = 0; round < 2; ++round) { // the second round opens with the kept key
        auto db = Database::open(theirs, kKey);
        EXPECT_EQ(db->query("SELECT v FROM t").front().text("v"), "written by the engine");
        db->exec("INSERT INTO t VALUES ('round " + std::to_string(round) + "')");
        EXPECT_THROW(Database::open(theirs, "mirrowfenbaK"), DbError);
        EXPECT_THROW(Database::open(theirs, kKey + " "), DbError);
    }
    // One row from the engine plus one from each round gives 3, read back by the engine, so the
    // program's writes stay readable there.
    EXPECT_EQ(readWithKeyText(theirs, kKey, "SELECT count(*) FROM t"), "3");
    EXPECT_EQ(readWithKeyText(ours, kKey, "SELECT count(*) FROM t"), "1");
}

// Whether another process would be kept from taking the file for itself: the engine's connections
// each hold a shared lock on the database file (bytes 0x40000002 to 0x400001FF) while they are open,
// and a process that can lock those bytes for writing takes itself for the file's last user and
// resets the write-ahead log. The child only probes the lock; it never touches the engine.
bool anotherProcessIsKeptOut(const std::filesystem::path& file) {
    // A child process is needed because F_GETLK reports only locks held by other processes; the
    // test's own locks never conflict with itself.
    const pid_t child = ::fork();
    if (child == 0) {
        const int fd = ::open(file.c_str(), O_RDWR);
        struct flock probe {};
        probe.l_type = F_WRLCK;
        probe.l_whence = SEEK_SET;
        probe.l_start = 0x40000002;
        // 510 bytes covers 0x40000002 through 0x400001FF inclusive.
        probe.l_len = 510;
        // Exit status 0 means some other process holds a lock in that range.
        const bool held = fd >= 0 && ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
        ::_exit(held ? 0 : 1);
    }
    int status = 0;
    // True only when the child ran, exited normally and found the lock held.
    return child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) &&
           WEXITSTATUS(status) == 0;
}

// The window keeps a connection open while each pass opens its own: opening the file again must not
// drop the lock of the connection already open, or vendrel-cli reading the same home at that moment
// resets the log under the window's connection and the next pass fails with "disk I/O error".
TEST(DataFile, OpeningItAgainKeepsTheLockOfTheConnectionAlreadyOpen) {
    // POSIX record locks are released when the process closes any descriptor of the file, so
    // closing a second connection could drop the first one's lock.
    TempDir home;
    const auto file = home.path() / "vdData.mdb";
    makeFile(file, {"CREATE TABLE t (v TEXT)"});
    auto first = Database::open(file, kKey);
    first->exec("INSERT INTO t VALUES ('kept')");
    ASSERT_TRUE(anotherProcessIsKeptOut(file));
    for (const std::string& key : {kKey, std::string("a wrong key")}) {
        try {
            // The second connection closes at the end of this block, or never opens when the key
            // is wrong; either way the first one's lock must remain.
            auto second = Database::open(file, key);
        } catch (const DbError&) {
        }
        EXPECT_TRUE(anotherProcessIsKeptOut(file)) << "after an open with " << key;
    }
    // The first connection still reads its own row after the others came and went.
    EXPECT_EQ(first->query("SELECT v FROM t").front().text("v"), "kept");
}

// A row written under the oldest layout reads NULL in the four added columns. AccountSettings
// turns these NULLs into empty text, zero and false, while the older columns keep their values.
TEST(SchemaUpgrade, AddsTheFourColumnsToAnOlderFileAndOldRowsReadThemAsEmpty) {
    TempDir home;
    const auto file = home.path() / "vdData.mdb";
    makeFile(file, olderSchema());
    {
        auto db = Database::open(file, kKey);
        db->execute("INSERT INTO users (username, password, goods_in_stock_1, goods_up_count, CommentText) "
                    "VALUES (?, ?, 1, 4, ?)",
                    {std::string("old"), std::string("pw"), std::string("好")});
        // Confirms the column is absent before the upgrade.
        EXPECT_THROW(db->query("SELECT RecommendTitle FROM users"), DbError);
    }
    auto opened = openDataFile(home.path(), kKey);
    ASSERT_TRUE(opened.db) << opened.error;
    upgradeSchema(opened.db.get());

    auto row = Accounts(*opened.db).find("old");
    ASSERT_TRUE(row);
    for (const char* column :
         {"RecommendTitle", "Recommend_CheckPageCount", "Recommend_Option", "goods_in_stock_7"})
        EXPECT_TRUE(row->isNull(column)) << column;
    const auto s = AccountSettings::fromRow(*row);
    EXPECT_EQ(s.recommendKeyword, "");
    EXPECT_EQ(s.recommendPageBudget, 0);
    EXPECT_EQ(s.recommendCheckMode, 0);
    EXPECT_FALSE(s.relistCategories[7]);
    EXPECT_TRUE(s.relistCategories[1]);
    EXPECT_EQ(s.relistLimit, 4);
    EXPECT_EQ(s.commentText, "好");
    EXPECT_EQ(s.window1Start, DateTime());

    // The columns are usable: a new account can be added and saved with them.
    Accounts accounts(*opened.db);
    // A new account is saved with values in the added columns, which shows the columns accept
    // writes.
    ASSERT_EQ(accounts.add("new", "pw", DateTime::fromDays(100)), AddOutcome::Added);
    auto saved = s;
    saved.recommendKeyword = "关键字";
    saved.relistCategories[7] = true;
    EXPECT_TRUE(accounts.saveSettings("new", saved));
    EXPECT_EQ(AccountSettings::fromRow(*accounts.find("new")).recommendKeyword, "关键字");
}

// Whether the file was just upgraded or was delivered current, a second upgrade leaves the users
// SQL, the column list and the row unchanged.
TEST(SchemaUpgrade, SecondRunAndDeliveredFileChangeNothing) {
    for (bool older : {true, false}) {
        TempDir home;
        const auto file = home.path() / "vdData.mdb";
        makeFile(file, older ? olderSchema() : deliveredSchema());
        auto db = Database::open(file, kKey);
        if (older)
            upgradeSchema(db.get());
        ASSERT_EQ(Accounts(*db).add("shop", "pw", {}), AddOutcome::Added);
        const std::string schema = usersSql(*db);
        const auto columns = columnNames(*db, "users");
        const auto rows = Accounts(*db).list();

        upgradeSchema(db.get());

        EXPECT_EQ(usersSql(*db), schema);
        EXPECT_EQ(columnNames(*db, "users"), columns);
        EXPECT_EQ(columns.size(), accountColumns().size());
        ASSERT_EQ(Accounts(*db).list().size(), 1u);
        EXPECT_EQ(Accounts(*db).list().front().columns(), rows.front().columns());
    }
    // A null database is accepted without effect.
    upgradeSchema(nullptr);
}

namespace {

// The delivered schema with every activity statement removed, as in files made before the record
// existed.
std::vector<std::string> withoutActivity(std::vector<std::string> schema) {
    for (const auto& statement : activitySchema())
        schema.erase(std::remove(schema.begin(), schema.end(), statement), schema.end());
    return schema;
}

std::vector<std::string> plus(std::vector<std::string> schema, const std::vector<std::string>& more) {
    schema.insert(schema.end(), more.begin(), more.end());
    return schema;
}

// Matches tables and indexes alike, since both are listed in sqlite_master.
bool hasTable(Database& db, const std::string& name) {
    return !db.query("SELECT name FROM sqlite_master WHERE name = ?", {name}).empty();
}

// Sorted because columns added by ALTER TABLE come last, so only the set of names can match the
// delivered order.
std::vector<std::string> allAccountColumns() {
    std::vector<std::string> names;
    for (const auto& c : accountColumns())
        names.emplace_back(c.name);
    std::sort(names.begin(), names.end());
    return names;
}

} // namespace

struct OldLayout {
    const char* what;
    std::vector<std::string> schema;
};

// Every layout a file of an earlier release can have: each opens, ends at the current version with
// every column and the activity record, and keeps its rows.
TEST(SchemaUpgrade, EveryEarlierLayoutOpensAtTheCurrentVersion) {
    // Five starting points, from the first release to a file with version 1 recorded; each must
    // end at SchemaVersion with every column and every activity object.
    const std::vector<OldLayout> layouts = {
        {"first release", olderSchema()},
        {"one of the four columns added",
         plus(olderSchema(), {"ALTER TABLE users ADD COLUMN RecommendTitle TEXT(50)"})},
        {"the four columns, no activity record", withoutActivity(deliveredSchema())},
        {"delivered, no version recorded", deliveredSchema()},
        {"version 1 recorded", plus(withoutActivity(deliveredSchema()), {"PRAGMA user_version = 1"})},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.what);
        TempDir home;
        makeFile(home.path() / "vdData.mdb",
                 plus(layout.schema, {"INSERT INTO users (username, password) VALUES ('old', 'pw')",
                                      "INSERT INTO ExcLog (username, Remark) VALUES ('old', 'done')"}));

        auto opened = openDataFile(home.path(), kKey);
        // upgradeDataFile works on the open result and can clear its db, so the check for db comes
        // after the upgrade.
        upgradeDataFile(opened);

        ASSERT_TRUE(opened.db) << opened.error;
        Database& db = *opened.db;
        EXPECT_EQ(schemaVersion(db), SchemaVersion);
        auto columns = columnNames(db, "users");
        std::sort(columns.begin(), columns.end());
        EXPECT_EQ(columns, allAccountColumns());
        for (const char* table : {"Activity", "ActivityByTime", "ActivityByPass", "ActivitySearch"})
            EXPECT_TRUE(hasTable(db, table)) << table;
        ASSERT_TRUE(Accounts(db).find("old"));
        EXPECT_EQ(db.query("SELECT Remark FROM ExcLog").front().text("Remark"), "done");
    }
}

// A file whose version is above SchemaVersion is opened but not changed: no Activity table is
// added, and its bytes match once the connection closes.
TEST(SchemaUpgrade, AFileOfANewerVersionIsLeftAlone) {
    TempDir home;
    const auto file = home.path() / "vdData.mdb";
    makeFile(file, plus(olderSchema(), {"PRAGMA user_version = " + std::to_string(SchemaVersion + 1)}));
    const std::string before = readFile(file);

    auto opened = openDataFile(home.path(), kKey);
    upgradeDataFile(opened);

    ASSERT_TRUE(opened.db) << opened.error;
    EXPECT_EQ(schemaVersion(*opened.db), SchemaVersion + 1);
    EXPECT_FALSE(hasTable(*opened.db, "Activity"));
    // Closing the connection before reading the bytes lets any pending write reach the file.
    opened.db.reset();
    EXPECT_EQ(readFile(file), before);
}

struct UpgradeFailureCase {
    const char* what;
    std::vector<std::string> schema;
    const char* connection; // run on the opened connection before the upgrade; null: nothing
    const char* engineText;
};

// A step that fails for any reason other than a column being there already stops the open with the
// engine's text, and no step before it stays: the file is as it was.
TEST(SchemaUpgrade, AFailingStepStopsTheOpenAndLeavesTheFileAsItWas) {
    // Each case fails at a different point. An Activity table of another shape fails after the
    // columns were added, a read-only connection fails at the first write, and a file with no
    // users table fails at once.
    const std::vector<UpgradeFailureCase> cases = {
        // The columns are added, then the record's index finds a table of another shape under its name.
        {"a foreign Activity table", plus(olderSchema(), {"CREATE TABLE Activity (x)"}), nullptr,
         "no such column: DoneAt"},
        {"a read-only connection", olderSchema(), "PRAGMA query_only = 1",
         "attempt to write a readonly database"},
        {"no users table", {"CREATE TABLE ExcLog (ID INTEGER PRIMARY KEY)"}, nullptr, "no such table: users"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir home;
        const auto file = home.path() / "vdData.mdb";
        makeFile(file, c.schema);
        const std::string before = readFile(file);
        // A temporary connection reads the columns and closes at the end of the statement; with no
        // users table the list is empty.
        const auto columnsBefore = columnNames(*Database::open(file, kKey), "users");

        auto opened = openDataFile(home.path(), kKey);
        ASSERT_TRUE(opened.db) << opened.error;
        // query_only makes the first write of the upgrade fail.
        if (c.connection)
            opened.db->exec(c.connection);
        upgradeDataFile(opened);

        // A failed upgrade clears the db and sets reason, error and the Other class the same way a
        // failed open does.
        EXPECT_FALSE(opened.db);
        EXPECT_EQ(opened.reason, c.engineText);
        EXPECT_EQ(opened.error, openFailureMessage(file, c.engineText));
        EXPECT_EQ(opened.failure, OpenProblem::Other);
        EXPECT_EQ(readFile(file), before);
        auto db = Database::open(file, kKey);
        // The version stays 0 and the columns stay as they were, so no earlier step, not even the
        // added columns of the foreign-table case, was kept.
        EXPECT_EQ(schemaVersion(*db), 0);
        EXPECT_EQ(columnNames(*db, "users"), columnsBefore);
    }
}

// goods_num is not one of the columns the upgrade adds, so it stays missing. Each operation that
// names it fails with the engine's text, and operations that do not name it keep working.
TEST(DataFile, AColumnTheUpgradeDoesNotAddFailsEveryOperationNamingIt) {
    TempDir home;
    makeFile(home.path() / "vdData.mdb", schemaWithout("goods_num"));
    auto opened = openDataFile(home.path(), kKey);
    ASSERT_TRUE(opened.db) << opened.error;
    upgradeSchema(opened.db.get());
    Database& db = *opened.db;
    Accounts accounts(db);

    try {
        accounts.add("shop", "pw", {});
        FAIL() << "add wrote a row without goods_num";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "table users has no column named goods_num");
    }
    // The failed add left no row.
    EXPECT_EQ(accounts.count(), 0);

    // A row written directly, without the missing column, so find has something to return.
    db.execute("INSERT INTO users (username, password, goods_up_count) VALUES ('shop', 'pw', 2)");
    const auto row = accounts.find("shop");
    ASSERT_TRUE(row);
    try {
        AccountSettings::fromRow(*row);
        FAIL() << "the settings were read without goods_num";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "no such column: goods_num");
    }
    AccountSettings s;
    s.relistLimit = 9;
    try {
        accounts.saveSettings("shop", s);
        FAIL() << "saved without goods_num";
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "no such column: goods_num");
    }
    // A refused write in a transaction leaves the earlier columns untouched too.
    EXPECT_THROW(accounts.setColumns("shop", {{"goods_up_count", 7LL}, {"goods_num", 1LL}}), DbError);
    // The failing setColumns also set goods_up_count to 7, yet the value is still 2, so that write
    // was undone as well.
    EXPECT_EQ(accounts.find("shop")->integer("goods_up_count"), 2);
    // Operations that do not name it still work.
    EXPECT_TRUE(accounts.setColumns("shop", {{"goods_up_count", 7LL}}));
    EXPECT_EQ(accounts.find("shop")->integer("goods_up_count"), 7);
}
