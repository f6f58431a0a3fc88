#pragma once

#include "Account.h"
#include "AccountSettings.h"
#include "Database.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::store {

enum class AddOutcome {
    Added,
    EmptyNameOrPassword,
    TooMany,
    Exists,
    NameHasControlCharacter,
    NameOutsideGbk,
    PasswordOutsideGbk
};

// The user-visible text of an outcome that refuses the add ("" for Added).
const char* addOutcomeMessage(AddOutcome outcome);

// What a password change came to.
enum class PasswordOutcome { Changed, Empty, OutsideGbk, NoSuchAccount };

// The user-visible text of an outcome that refuses the change ("" for Changed; NoSuchAccount has
// no text here: the caller names the account).
const char* passwordOutcomeMessage(PasswordOutcome outcome);

// The accounts table. Rows come in insertion order (rowid), which the account list, the save target,
// the account shown after a reload and the pass all follow. Names are matched whole and with letter
// case respected: "shop" never finds "shop2" nor "Shop".
class Accounts {
public:
    static constexpr int MaxAccounts = 6;

    explicit Accounts(Database& db) : m_db(db) {}

    // Every row with all its columns plus "rowid".
    std::vector<Row> list() const;
    std::optional<Row> find(const std::string& name) const;
    long long count() const;

    // Trims name and password, checks emptiness, the name's characters (checkAccountName), the
    // limit and duplicates, then inserts the row with the defaults of a new account
    // (LastExcute = now - 6 minutes, RecommendTitle null).
    AddOutcome add(const std::string& name, const std::string& password, DateTime now);
    // Deletes the row with exactly this name; false when there is none. ExcLog and
    // RecommendItems rows stay.
    bool remove(const std::string& name);
    // Writes the saveable columns into the row with exactly this name; false when there is none.
    // Never writes UserID, username, password, LastExcute, EnableAutoup, EnableAutoRecomment.
    bool saveSettings(const std::string& name, const AccountSettings& settings);
    // Writes one column of one row (the caller has checked the column and the value).
    bool setColumn(const std::string& name, const std::string& column, const Value& value);
    // Writes several columns of one row in one transaction: all of them or, when any write is
    // refused (DbError), none. Columns are names of `users` (letter case ignored).
    bool setColumns(const std::string& name, const std::vector<std::pair<std::string, Value>>& values);
    // Gives the row with exactly this name a new password, trimmed and checked as add checks it
    // (not empty, every character in GBK, which the login sends). Writes the password column only:
    // the settings, LastExcute and the account's execution-log rows stay as they are.
    PasswordOutcome setPassword(const std::string& name, const std::string& password);

    // Used by the pass on its own connection.
    // The first account after the row rowId in insertion order (0: the first of all).
    std::optional<Account> nextAfter(long long rowId) const;
    std::optional<Account> byRowId(long long rowId) const;
    void deleteByRowId(long long rowid);
    void stampLastRun(long long rowid, DateTime when);

private:
    Database& m_db;
};

} // namespace vendrel::store
