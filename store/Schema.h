#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

enum class ColumnKind { Text, Integer, Bit, DateTime };

// One column of `users`: its stored name, how values are typed, and the range a value must keep.
struct ColumnSpec {
    const char* name;
    ColumnKind kind;
    const char* sqlType;
    long long min = 0; // Integer only
    long long max = 0; // Integer only
    int maxChars = 0;  // Text only; 0 = no limit
    bool addedByUpgrade = false;
};

// The 33 columns of `users`, in the order in which adding an account fills them.
const std::vector<ColumnSpec>& usersColumns();
// The column of `users` with this name, letter case ignored; null when there is none.
const ColumnSpec* findUsersColumn(std::string_view name);

// CREATE TABLE statements of the delivered empty data file. It already has the columns the
// upgrade adds, so the upgrade is a no-op on it.
std::vector<std::string> deliveredSchema();
// The same without the upgrade's four columns: the shape of files written by older releases.
std::vector<std::string> olderSchema();

// The statements that bring older files up to date, each run by itself.
const std::vector<std::string>& upgradeStatements();

bool equalsIgnoreAsciiCase(std::string_view a, std::string_view b);

} // namespace vendrel::store
