#pragma once

#include "AccountSettings.h"
#include "DateTime.h"

#include <string>

namespace vendrel::store {

class Row;

// One row of `users` as the pass works it.
struct Account {
    long long rowId = 0;
    std::string name;     // username
    std::string password; // password, as typed when the account was added
    DateTime lastRun;     // LastExcute
    AccountSettings settings;

    // A row read with its rowid (as Accounts::list gives them).
    static Account fromRow(const Row& row);
};

} // namespace vendrel::store
