#include "Accounts.h"

#include "AccountValidation.h"
#include "base/TextChecks.h"
#include "base/Trim.h"

namespace vendrel::store {

namespace {

// The first row with the name; an account is a single row even if an old file holds duplicates.
const char* const kFirstRowNamed = "(SELECT rowid FROM users WHERE username = ? ORDER BY rowid LIMIT 1)";

// An account is due at the first pass after it is added: one minute more than the default interval.
constexpr std::chrono::minutes kAddedDueAgo{6};

} // namespace

const char* addOutcomeMessage(AddOutcome outcome) {
    switch (outcome) {
    case AddOutcome::EmptyNameOrPassword:
        return "请先输入您的旺旺名和密码";
    case AddOutcome::TooMany:
        return "最多只允许添加6个账号";
    case AddOutcome::Exists:
        return "该用户已经存在!";
    case AddOutcome::NameHasControlCharacter:
        return "旺旺名不能包含换行符等控制字符，请更正后再添加";
    case AddOutcome::NameOutsideGbk:
        return "旺旺名含有GBK编码不能表示的字符，无法用它登录，请更正后再添加";
    case AddOutcome::PasswordOutsideGbk:
        return "密码含有GBK编码不能表示的字符，无法用它登录，请更正后再添加";
    case AddOutcome::Added:
        break;
    }
    return "";
}

std::vector<Row> Accounts::list() const {
    return m_db.query("SELECT rowid AS rowid, * FROM users ORDER BY rowid");
}

std::optional<Row> Accounts::find(const std::string& name) const {
    auto rows =
        m_db.query("SELECT rowid AS rowid, * FROM users WHERE username = ? ORDER BY rowid LIMIT 1", {name});
    if (rows.empty())
        return std::nullopt;
    return std::move(rows.front());
}

long long Accounts::count() const {
    return m_db.query("SELECT count(*) AS n FROM users").front().integer("n");
}

AddOutcome Accounts::add(const std::string& name, const std::string& password, DateTime now) {
    const std::string user(base::trimmed(name));
    const std::string secret(base::trimmed(password));
    if (user.empty() || secret.empty())
        return AddOutcome::EmptyNameOrPassword;
    // Only blanks and line ends are trimmed before the check: another control character at either
    // end (an escape that begins a name) is refused as one inside would be, not dropped.
    std::string_view typed(name);
    while (!typed.empty() && std::string_view(" \t\r\n").find(typed.front()) != std::string_view::npos)
        typed.remove_prefix(1);
    while (!typed.empty() && std::string_view(" \t\r\n").find(typed.back()) != std::string_view::npos)
        typed.remove_suffix(1);
    if (const auto refused = checkAccountName(typed))
        return *refused;
    if (const auto refused = checkAccountPassword(secret))
        return *refused;

    AddOutcome outcome = AddOutcome::Added;
    // Counting, the duplicate test and the insert form one write transaction, so two programs
    // adding at once cannot pass the limit together.
    m_db.transaction([&] {
        if (count() >= MaxAccounts) {
            outcome = AddOutcome::TooMany;
            return;
        }
        if (find(user)) {
            outcome = AddOutcome::Exists;
            return;
        }
        std::string columns, marks;
        std::vector<Value> values;
        for (const auto& column : accountColumns()) {
            const std::string columnName = column.name;
            Value value = column.newAccount;
            if (columnName == "username")
                value = user;
            else if (columnName == "password")
                value = secret;
            else if (columnName == "LastExcute")
                value = toValue(now - kAddedDueAgo);
            else if (std::holds_alternative<std::monostate>(value))
                continue; // left unset
            columns += (columns.empty() ? "" : ", ") + columnName;
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(std::move(value));
        }
        // Only names from the column table reach the SQL text; the values are bound.
        m_db.execute("INSERT INTO users (" + columns + ") VALUES (" + marks + ")", values);
    });
    return outcome;
}

bool Accounts::remove(const std::string& name) {
    return m_db.execute(std::string("DELETE FROM users WHERE rowid = ") + kFirstRowNamed, {name}) > 0;
}

bool Accounts::saveSettings(const std::string& name, const AccountSettings& s) {
    std::string assignments;
    std::vector<Value> values;
    for (const AccountColumn& column : accountColumns()) {
        if (!column.savedByPage())
            continue;
        assignments += (assignments.empty() ? "" : ", ") + std::string(column.name) + " = ?";
        values.push_back(columnValue(s, column));
    }
    values.emplace_back(name);
    // Only names from the column table reach the SQL text; the values are bound.
    return m_db.execute("UPDATE users SET " + assignments + " WHERE rowid = " + kFirstRowNamed, values) > 0;
}

bool Accounts::setColumn(const std::string& name, const std::string& column, const Value& value) {
    return setColumns(name, {{column, value}});
}

bool Accounts::setColumns(const std::string& name, const std::vector<std::pair<std::string, Value>>& values) {
    bool found = true;
    m_db.transaction([&] {
        for (const auto& [column, value] : values) {
            const AccountColumn* col = findAccountColumn(column);
            if (!col)
                throw DbError("no such column: " + column);
            // Only a name from the column table reaches the SQL text; the value is bound.
            const auto changed = m_db.execute(std::string("UPDATE users SET ") + col->name +
                                                  " = ? WHERE rowid = " + kFirstRowNamed,
                                              {value, name});
            if (changed == 0) {
                found = false;
                return;
            }
        }
    });
    return found;
}

PasswordOutcome Accounts::setPassword(const std::string& name, const std::string& password) {
    const std::string secret(base::trimmed(password));
    if (secret.empty())
        return PasswordOutcome::Empty;
    if (!base::encodesInGbk(secret))
        return PasswordOutcome::OutsideGbk;
    const auto changed = m_db.execute(
        std::string("UPDATE users SET password = ? WHERE rowid = ") + kFirstRowNamed, {secret, name});
    return changed > 0 ? PasswordOutcome::Changed : PasswordOutcome::NoSuchAccount;
}

std::optional<Account> Accounts::nextAfter(long long rowId) const {
    const auto rows =
        m_db.query("SELECT rowid AS rowid, * FROM users WHERE rowid > ? ORDER BY rowid LIMIT 1", {rowId});
    if (rows.empty())
        return std::nullopt;
    return Account::fromRow(rows.front());
}

std::optional<Account> Accounts::byRowId(long long rowId) const {
    const auto rows = m_db.query("SELECT rowid AS rowid, * FROM users WHERE rowid = ?", {rowId});
    if (rows.empty())
        return std::nullopt;
    return Account::fromRow(rows.front());
}

void Accounts::deleteByRowId(long long rowid) {
    m_db.execute("DELETE FROM users WHERE rowid = ?", {rowid});
}

void Accounts::stampLastRun(long long rowid, DateTime when) {
    m_db.execute("UPDATE users SET LastExcute = ? WHERE rowid = ?", {toValue(when), rowid});
}

const char* passwordOutcomeMessage(PasswordOutcome outcome) {
    switch (outcome) {
    case PasswordOutcome::Empty:
        return "请先输入新密码";
    case PasswordOutcome::OutsideGbk:
        return "密码含有GBK编码不能表示的字符，无法用它登录，请更正";
    case PasswordOutcome::Changed:
    case PasswordOutcome::NoSuchAccount:
        break;
    }
    return "";
}

} // namespace vendrel::store
