#pragma once

#include "Database.h"

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

enum class ColumnKind { YesNo, Integer, Time, Text };

// One column of `users`: everything the schema, adding an account, `vendrel-cli account set`, its
// help and the settings page need to know about it, kept here once.
struct AccountColumn {
    const char* name; // as stored
    ColumnKind kind;
    const char* sqlType;
    long long min = 0; // Integer only: the range a value must keep
    long long max = 0;
    int maxChars = 0; // Text only: the most characters (not bytes); 0 = no limit
    // What a new account holds. Null for the column that a new account leaves unset, and for the
    // ones that Accounts::add fills from what it is given (name, password, time of adding).
    Value newAccount;
    const char* help;    // one line for vendrel-cli --help
    bool settable;       // false: written only when the account is added (or never)
    bool addedByUpgrade; // older data files lack it until the schema upgrade
};

// The 33 columns of `users`, in the order in which adding an account fills them.
const std::vector<AccountColumn>& accountColumns();
// The column with this name, ASCII letter case ignored; null when there is none.
const AccountColumn* findAccountColumn(std::string_view name);
// The column with this name (letter case ignored); throws std::out_of_range when there is none.
const AccountColumn& accountColumn(std::string_view name);

} // namespace vendrel::store
