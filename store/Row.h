#pragma once

#include "DateTime.h"
#include "Value.h"

#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::store {

// One row of a result, columns addressed by name with ASCII letter case ignored. A null reads as
// 0, false, empty text or day 0; a column the row lacks throws DbError("no such column: X").
class Row {
public:
    void put(std::string column, Value value);
    // Replaces the value of the column (letter case ignored), or adds the column when the row lacks it.
    void set(std::string_view column, Value value);

    bool has(std::string_view column) const;
    bool isNull(std::string_view column) const;
    std::string text(std::string_view column) const;
    long long integer(std::string_view column) const;
    bool yes(std::string_view column) const;
    DateTime date(std::string_view column) const;
    const Value& value(std::string_view column) const;

    const std::vector<std::pair<std::string, Value>>& columns() const { return m_columns; }

private:
    const Value* find(std::string_view column) const;
    std::vector<std::pair<std::string, Value>> m_columns;
};

} // namespace vendrel::store
