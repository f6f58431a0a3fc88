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
    return schema(true);
}

std::vector<std::string> olderSchema() {
    return schema(false);
}

const std::vector<std::string>& upgradeStatements() {
    static const std::vector<std::string> statements = {
        "ALTER TABLE [users] ADD COLUMN RecommendTitle TEXT(50)",
        "ALTER TABLE [users] ADD COLUMN Recommend_CheckPageCount int",
        "ALTER TABLE [users] ADD COLUMN Recommend_Option int",
        "ALTER TABLE [users] ADD COLUMN goods_in_stock_7 bit",
    };
    return statements;
}

} // namespace vendrel::store
