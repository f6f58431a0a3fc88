/*
 * Builds an Account from a users row, reading rowid, name, password and LastExcute, and leaving
 * the other columns to AccountSettings::fromRow.
 */
#include "Account.h"

#include "Row.h"

namespace vendrel::store {

Account Account::fromRow(const Row& row) {
    Account account;
    account.rowId = row.integer("rowid");
    account.name = row.text("username");
    account.password = row.text("password");
    account.lastRun = row.date("LastExcute");
    account.settings = AccountSettings::fromRow(row);
    return account;
}

} // namespace vendrel::store
