#include "Schema.h"

#include "AccountSettings.h"

namespace vendrel::store {

namespace {

std::string usersTable(bool withUpgradeColumns) {
    std::string sql = "CREATE TABLE users (";
    bool first = true;
    for (const auto& c : accountColumns()) {
        if (c.addedByUpgrade && !withUpgradeColumns)
            continue;
        if (!first)
            sql += ", ";
        first = false;
        sql += c.name;
        sql += ' ';
        sql += c.sqlType;
    }
    return sql + ")";
}

// The activity record came after the four columns: a file of those releases lacks it too. The
// indexes serve the record's lists, newest first, by account, kind, pass and search.
const std::vector<std::string> kActivityTable = {
    std::string(
        "CREATE TABLE IF NOT EXISTS Activity (ID INTEGER PRIMARY KEY AUTOINCREMENT, ExcLogID INTEGER, "
        "DoneAt REAL, username TEXT, Kind TEXT, Category int, ItemID TEXT, ItemName TEXT, Quantity TEXT, "
        "Is999 bit, TradeID TEXT, Comment TEXT, InCheck bit)"),
    "CREATE INDEX IF NOT EXISTS ActivityByTime ON Activity (DoneAt, ID)",
    "CREATE INDEX IF NOT EXISTS ActivityByAccount ON Activity (username, DoneAt, ID)",
    "CREATE INDEX IF NOT EXISTS ActivityByKind ON Activity (Kind, DoneAt, ID)",
    "CREATE INDEX IF NOT EXISTS ActivityByPass ON Activity (ExcLogID)",
    // The words of each row's title and ids (docid = Activity.ID), so that a search finds a part of a
    // title among a year of rows without reading them all.
    "CREATE VIRTUAL TABLE IF NOT EXISTS ActivitySearch USING fts4(words)",
};

std::vector<std::string> schema(bool withUpgradeColumns) {
    return {
        usersTable(withUpgradeColumns),
        "CREATE TABLE ExcLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, ExceuteDateTime REAL, username TEXT, "
        "Remark TEXT, isExec bit)",
        "CREATE TABLE RecommendItems (UserName TEXT, ItemID TEXT, ItemName TEXT, RemainTimeStr TEXT, "
        "RemainTime int, AddTime REAL)",
    };
}

} // namespace

std::vector<std::string> deliveredSchema() {
    std::vector<std::string> statements = schema(true);
    statements.insert(statements.end(), kActivityTable.begin(), kActivityTable.end());
    return statements;
}

const std::vector<std::string>& activitySchema() {
    return kActivityTable;
}

std::vector<std::string> olderSchema() {
    return schema(false);
}

const std::vector<SchemaStep>& upgradeSteps() {
    static const std::vector<SchemaStep> steps = [] {
        SchemaStep columns{1, {}};
        for (const auto& c : accountColumns())
            if (c.addedByUpgrade)
                columns.statements.push_back(std::string("ALTER TABLE users ADD COLUMN ") + c.name + ' ' +
                                             c.sqlType);
        return std::vector<SchemaStep>{std::move(columns), {2, kActivityTable}};
    }();
    return steps;
}

} // namespace vendrel::store
