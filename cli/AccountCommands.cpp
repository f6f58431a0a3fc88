/*
 * Runs the account subcommands of the command line. runAccountCommand picks add, list, delete or
 * set from the first argument. Each handler checks its argument count, takes the home lock if it
 * writes, and does its work inside context.withDataFile through store::Accounts; list reads
 * without the lock. set checks every COLUMN=VALUE against the column table before locking. It
 * converts each text by the column's kind, applies the values to a copy of the stored row and
 * validates the settings as a whole, then writes all of them in one setColumns call.
 * accountSummary builds the help from the same column table, so the ranges it prints are the ones
 * parseValue enforces.
 */
#include "AccountCommands.h"

#include "CliContext.h"
#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "base/Utf8.h"
#include "store/AccountSettings.h"
#include "store/AccountValidation.h"
#include "store/Accounts.h"

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>

namespace vendrel::cli {

namespace {

using store::AccountColumn;
using store::ColumnKind;
using store::Value;

std::string noSuchAccount(const std::string& name) {
    return "no such account: \"" + name + "\"";
}

// Whole-string base-10 parse. stoll throws when there are no digits or the number overflows, and
// `used` refuses trailing text: "12x" stops after 2 of its 3 characters and fails.
bool parseWhole(const std::string& text, long long& out) {
    if (text.empty())
        return false;
    std::size_t used = 0;
    try {
        out = std::stoll(text, &used, 10);
    } catch (const std::exception&) {
        return false;
    }
    return used == text.size();
}

// Reads one value of `users` as typed text, already trimmed. A time of day alone keeps the stored
// date, the way the time pickers of the settings page change only the time.
std::optional<Value> parseValue(const AccountColumn& col, const std::string& text, const store::Row& current,
                                std::string& why) {
    const std::string name = col.name;
    switch (col.kind) {
    // lowerAscii lets "TRUE" and "True" match too; the flag is stored as the integer 1 or 0.
    case ColumnKind::YesNo: {
        const std::string t = base::lowerAscii(text);
        if (t == "1" || t == "true")
            return Value(1LL);
        if (t == "0" || t == "false")
            return Value(0LL);
        why = name + " takes 0, 1, true or false";
        return std::nullopt;
    }
    case ColumnKind::Integer: {
        long long v = 0;
        // Both ends of the column's range are allowed. With min 0 and max 100, "100" passes, while
        // "101", "-1" and "5.0" fail.
        if (!parseWhole(text, v) || v < col.min || v > col.max) {
            why = name + " takes a whole number from " + std::to_string(col.min) + " to " +
                  std::to_string(col.max);
            return std::nullopt;
        }
        return Value(v);
    }
    case ColumnKind::Time: {
        std::optional<store::DateTime> v = store::parseDateTime(text);
        if (!v) {
            why = name + " takes \"yyyy-mm-dd hh:mm:ss\" or \"hh:mm:ss\"";
            return std::nullopt;
        }
        // A text with no '-' was a bare hh:mm:ss. It takes the date of the current stored value
        // and replaces only the time of day.
        if (text.find('-') == std::string::npos)
            v = current.date(name).date() + v->timeOfDay();
        return store::toValue(*v);
    }
    case ColumnKind::Text:
        // Length is taken with utf8Length rather than the byte count. A maxChars of 0 or less
        // means no limit.
        if (col.maxChars > 0 && base::utf8Length(text) > static_cast<std::size_t>(col.maxChars)) {
            why = name + " takes at most " + std::to_string(col.maxChars) + " characters";
            return std::nullopt;
        }
        return Value(text);
    }
    return std::nullopt;
}

// args[0] is "add" and args[1] the name; the password never appears on the command line.
int addAccount(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return context.usageError("usage: account add NAME (the password is read from standard input)");
    // Before the password is asked for: a refusal after it would waste the typing.
    if (!context.lockHome())
        return ExitRefused;
    // No password (readSecret gives nothing) refuses the command before the data file is opened.
    const std::optional<std::string> typed = context.readSecret("password of " + args[1]);
    if (!typed)
        return ExitRefused;
    const std::string& password = *typed;

    return context.withDataFile([&](store::Database& db) -> int {
        // Any outcome other than Added, such as a duplicate or invalid name, is shown with the
        // message store::addOutcomeMessage gives for it, and nothing is reported as added.
        const auto outcome = store::Accounts(db).add(args[1], password, context.clock().now());
        if (outcome != store::AddOutcome::Added)
            return context.refuse(store::addOutcomeMessage(outcome));
        context.out() << "added account \"" << base::trimmed(args[1]) << "\"\n";
        return ExitOk;
    });
}

// formatDateTime yields "yyyy-mm-dd hh:mm:ss", so substr(11) keeps "hh:mm:ss", giving for example
// "08:00:00-12:00:00".
std::string windowText(store::DateTime start, store::DateTime end) {
    // The pass compares times of day only, so the stored date is left out.
    return store::formatDateTime(start).substr(11) + "-" + store::formatDateTime(end).substr(11);
}

// What the showcase chore will do, read as the chore reads the five columns.
std::string showcaseText(const store::AccountSettings& s) {
    // Without fill-all and with no positive count, the chore has nothing to do, so only "off" is
    // shown. Example: fill-all off, count 5, page budget 3, fill mode and no keyword print "up to
    // 5; last 3 pages; fill mode".
    if (!s.recommendFillAll && s.recommendCount <= 0)
        return "off (up to 0)";
    std::string text =
        s.recommendFillAll ? std::string("every free slot") : "up to " + std::to_string(s.recommendCount);
    text += s.recommendPageBudget == store::EveryOnSalePage
                ? "; all pages"
                : "; last " + std::to_string(s.recommendPageBudget) + " pages";
    text += s.showcaseMode() == store::ShowcaseMode::Check ? "; check mode" : "; fill mode";
    if (!s.recommendKeyword.empty())
        text += "; keyword \"" + s.recommendKeyword + "\"";
    return text;
}

// An empty list prints "no accounts" and the loop then prints nothing. Categories are the indexes
// whose flag is set, so flags at 1 and 2 print "1 2".
void printAccounts(std::ostream& out, const std::vector<store::Row>& rows) {
    if (rows.empty())
        out << "no accounts\n";
    for (const auto& row : rows) {
        const store::Account account = store::Account::fromRow(row);
        const store::AccountSettings& s = account.settings;
        std::string categories;
        for (std::size_t i = 0; i < s.relistCategories.size(); ++i)
            if (s.relistCategories[i])
                categories += (categories.empty() ? "" : " ") + std::to_string(i);
        out << account.name << '\n'
            << "  categories:     " << (categories.empty() ? "none" : categories) << '\n'
            << "  limit:          " << s.relistLimit << " items per execution, quantity "
            << (s.keepQuantity ? std::string("kept") : "set to " + std::to_string(s.relistQuantity)) << '\n'
            << "  interval:       " << s.intervalMinutes << " min\n"
            << "  windows:        " << windowText(s.window1Start, s.window1End) << "  "
            << windowText(s.window2Start, s.window2End) << "  " << windowText(s.window3Start, s.window3End)
            << '\n'
            << "  showcase:       " << showcaseText(s) << '\n'
            << "  rating:         " << (s.autoRate ? "on" : "off") << '\n'
            << "  last execution: " << store::formatDateTime(account.lastRun) << '\n';
    }
}

// Listing only reads, so it runs without taking the home lock.
int listAccounts(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() != 1)
        return context.usageError("account list takes no arguments");
    return context.withDataFile([&](store::Database& db) -> int {
        printAccounts(context.out(), store::Accounts(db).list());
        return ExitOk;
    });
}

// The name is trimmed before the removal, so " shop1 " deletes "shop1"; a false from remove means
// no row had that name.
int deleteAccount(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return context.usageError("usage: account delete NAME");
    if (!context.lockHome())
        return ExitRefused;
    return context.withDataFile([&](store::Database& db) -> int {
        const std::string name(base::trimmed(args[1]));
        if (!store::Accounts(db).remove(name))
            return context.refuse(noSuchAccount(name));
        context.out() << "deleted account \"" << name << "\"\n";
        return ExitOk;
    });
}

// Checks every value before anything is written; the settings as they would be stored then pass
// the check of the settings page.
int setValues(CliContext& context, store::Accounts& accounts, const std::string& typedName,
              const std::vector<std::pair<const AccountColumn*, std::string>>& pairs) {
    // The typed name is trimmed before the look-up, the same way add echoes it.
    const std::string name(base::trimmed(typedName));
    auto row = accounts.find(name);
    if (!row)
        return context.refuse(noSuchAccount(name));

    std::vector<std::pair<std::string, Value>> values;
    // `after` is a copy of the stored row with the new values laid over it, so validate sees the
    // combination. A value that is fine alone can still clash with a stored one.
    store::Row after = *row;
    std::string errors;
    // A bad value does not stop the loop: every parse error is gathered and printed together
    // before refusing.
    for (const auto& [col, text] : pairs) {
        std::string why;
        auto value = parseValue(*col, text, *row, why);
        if (!value) {
            errors += why + '\n';
            continue;
        }
        values.emplace_back(col->name, *value);
        after.set(col->name, *value);
    }
    if (!errors.empty()) {
        context.err() << errors << "nothing was changed\n";
        return ExitRefused;
    }
    if (const auto problem = store::validate(store::AccountSettings::fromRow(after)))
        return context.refuse(*problem + "\nnothing was changed");

    // The write goes only after parsing and validation succeed, so either all columns are saved or
    // none. A false return is reported as a missing account.
    if (!accounts.setColumns(name, values))
        return context.refuse(noSuchAccount(name));
    context.out() << "saved " << values.size() << (values.size() == 1 ? " setting" : " settings") << " of \""
                  << name << "\"\n";
    return ExitOk;
}

// args are "set", NAME, then at least one COLUMN=VALUE.
int setColumns(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() < 3)
        return context.usageError("usage: account set NAME COLUMN=VALUE ...");
    std::vector<std::pair<const AccountColumn*, std::string>> pairs;
    for (std::size_t i = 2; i < args.size(); ++i) {
        // The split is at the first '=', so the value may itself hold '=': "keyword=a=b" sets
        // keyword to "a=b".
        const auto eq = args[i].find('=');
        if (eq == std::string::npos)
            return context.usageError("expected COLUMN=VALUE, got \"" + args[i] + "\"");
        const std::string column = args[i].substr(0, eq);
        const AccountColumn* col = store::findAccountColumn(column);
        if (!col)
            return context.refuse("unknown column \"" + column + "\"; vendrel-cli --help lists the columns");
        // Messages use the table's own spelling of the column, not the typed one.
        const std::string fixed = col->name;
        if (fixed == "username" || fixed == "password")
            return context.refuse(fixed +
                                  " is set only when the account is added; delete it and add it again");
        if (!col->settable())
            return context.refuse(fixed + " is reserved and cannot be set");
        // Duplicates are found by comparing table entries, so two spellings that find the same
        // column are refused too.
        for (const auto& earlier : pairs)
            if (earlier.first == col)
                return context.refuse(fixed + " is given twice");
        // Every value is trimmed the same way, whatever its kind, as the settings page trims texts.
        pairs.emplace_back(col, std::string(base::trimmed(std::string_view(args[i]).substr(eq + 1))));
    }

    // The lock is taken only after every argument parsed, so usage errors and refusals above never
    // wait for or hold the lock.
    if (!context.lockHome())
        return ExitRefused;
    return context.withDataFile([&](store::Database& db) {
        store::Accounts accounts(db);
        return setValues(context, accounts, args[1], pairs);
    });
}

} // namespace

// Built once on first call and kept for the program's life; it lists the words runAccountCommand
// matches below.
const std::vector<std::string>& accountSubcommands() {
    static const std::vector<std::string> names = {"add", "list", "delete", "set"};
    return names;
}

// Expects args to hold at least the subcommand word; front() on an empty vector would be
// undefined.
int runAccountCommand(CliContext& context, const std::vector<std::string>& args) {
    const std::string& sub = args.front();
    if (sub == "add")
        return addAccount(context, args);
    if (sub == "list")
        return listAccounts(context, args);
    if (sub == "delete")
        return deleteAccount(context, args);
    if (sub == "set")
        return setColumns(context, args);
    return context.usageError("unknown account command \"" + sub + "\"");
}

// Help text for account commands; its column lines are generated from store::accountColumns.
std::string accountSummary() {
    std::string help =
        "  account add NAME         add an account; its password is the first line of standard input\n"
        "  account list             the accounts and their main settings (never the passwords)\n"
        "  account delete NAME      delete the account (its execution-log rows stay)\n"
        "  account set NAME COLUMN=VALUE ...\n"
        "                           change settings of the account: every value is checked first and\n"
        "                           one bad value changes nothing. Columns (letter case ignored):\n";
    for (const auto& col : store::accountColumns()) {
        // Columns that setColumns would refuse as reserved are left out of the help.
        if (!col.settable())
            continue;
        std::string kind;
        switch (col.kind) {
        case ColumnKind::YesNo:
            kind = "yes/no";
            break;
        case ColumnKind::Integer:
            kind = std::to_string(col.min) + ".." + std::to_string(col.max);
            break;
        case ColumnKind::Time:
            kind = "time";
            break;
        case ColumnKind::Text:
            kind = col.maxChars > 0 ? "text, " + std::to_string(col.maxChars) + " chars" : "text";
            break;
        }
        // The name is padded to column 32 and the kind to column 48, each with at least one space.
        // A name line already 32 or more characters long just gets one space before the kind.
        std::string line = "      " + std::string(col.name);
        line.resize(std::max<std::size_t>(line.size() + 1, 32), ' ');
        line += kind;
        line.resize(std::max<std::size_t>(line.size() + 1, 48), ' ');
        help += line + col.help + '\n';
    }
    help += "                           yes/no: 0 1 true false; times: \"yyyy-mm-dd hh:mm:ss\" or\n"
            "                           \"hh:mm:ss\" (keeps the stored date)\n";
    return help;
}

} // namespace vendrel::cli
