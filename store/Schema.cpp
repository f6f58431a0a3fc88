#include "Schema.h"

namespace vendrel::store {

namespace {

// Spin ranges of the settings page where it has one; every other whole number stays in 0..10000.
constexpr long long kMaxWhole = 10000;

std::string usersTable(bool withUpgradeColumns) {
    std::string sql = "CREATE TABLE users (";
    bool first = true;
    for (const auto& c : usersColumns()) {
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

char lowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

} // namespace

const std::vector<ColumnSpec>& usersColumns() {
    using K = ColumnKind;
    static const std::vector<ColumnSpec> columns = {
        {"UserID", K::Text, "TEXT"},
        {"username", K::Text, "TEXT"},
        {"password", K::Text, "TEXT"},
        {"goods_in_stock_0", K::Bit, "bit"},
        {"goods_in_stock_1", K::Bit, "bit"},
        {"goods_in_stock_2", K::Bit, "bit"},
        {"goods_in_stock_3", K::Bit, "bit"},
        {"goods_in_stock_4", K::Bit, "bit"},
        {"goods_in_stock_5", K::Bit, "bit"},
        {"goods_in_stock_6", K::Bit, "bit"},
        {"goods_in_stock_7", K::Bit, "bit", 0, 0, 0, true},
        {"goods_up_count", K::Integer, "INTEGER", 0, kMaxWhole},
        {"goods_up_timeout", K::Integer, "INTEGER", 1, kMaxWhole},
        {"goods_num_existing", K::Bit, "bit"},
        {"goods_num", K::Integer, "INTEGER", 0, kMaxWhole},
        {"starttime1", K::DateTime, "REAL"},
        {"Endtime1", K::DateTime, "REAL"},
        {"starttime2", K::DateTime, "REAL"},
        {"Endtime2", K::DateTime, "REAL"},
        {"starttime3", K::DateTime, "REAL"},
        {"Endtime3", K::DateTime, "REAL"},
        {"ShowInfoTip", K::Bit, "bit"},
        {"Recommend_num_existing", K::Bit, "bit"},
        {"Recommend_num", K::Integer, "INTEGER", 0, 100},
        {"AutoComment", K::Bit, "bit"},
        {"CommentType", K::Integer, "INTEGER", 0, kMaxWhole},
        {"CommentText", K::Text, "TEXT"},
        {"LastExcute", K::DateTime, "REAL"},
        {"EnableAutoRecomment", K::Bit, "bit"},
        {"EnableAutoup", K::Bit, "bit"},
        {"Recommend_CheckPageCount", K::Integer, "int", 0, kMaxWhole, 0, true},
        {"Recommend_Option", K::Integer, "int", 0, kMaxWhole, 0, true},
        {"RecommendTitle", K::Text, "TEXT(50)", 0, 0, 50, true},
    };
    return columns;
}

const ColumnSpec* findUsersColumn(std::string_view name) {
    for (const auto& c : usersColumns())
        if (equalsIgnoreAsciiCase(c.name, name))
            return &c;
    return nullptr;
}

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

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i]))
            return false;
    return true;
}

} // namespace vendrel::store
