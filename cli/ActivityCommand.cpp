/*
 * Runs the activity and stats commands. Both take their arguments through readOptions, which
 * accepts only the listed options and flags, each at most once, and then open the data file with
 * context.withDataFile. activity turns its options into an ActivityFilter and writes the matching
 * entries as an xlsx workbook, as CSV, or as tab-separated lines followed by a count line. stats
 * reads per-day counts for the last N days from the execution log and the activity log. It prints
 * one line per day and name with work, then a sum per name, then the overall sum.
 */
#include "ActivityCommand.h"

#include "CliContext.h"
#include "base/CivilDays.h"
#include "store/ActivityCsv.h"
#include "store/ActivityLog.h"
#include "store/ActivityStats.h"
#include "store/ActivityXlsx.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <iostream>
#include <optional>

namespace vendrel::cli {

const char* const kActivitySummary =
    "  activity [--account NAME] [--since YYYY-MM-DD] [--until YYYY-MM-DD]\n"
    "           [--kind relist|recommend|withdraw|rate] [--csv | --xlsx FILE]\n"
    "                           what the passes did to the shops, one thing a line, newest first:\n"
    "                           ID, pass (execution-log ID), time, name, what, warehouse category,\n"
    "                           item ID, title, quantity, whether it is the 999 sent for no usable\n"
    "                           quantity, trade ID, comment (by tabs); --csv: the same as CSV with\n"
    "                           a header line; --xlsx: the same as an Excel workbook written to\n"
    "                           FILE, for a spreadsheet (ids as text, times as date-times)\n";

const char* const kStatsSummary =
    "  stats [--days N] [--account NAME]\n"
    "                           items relisted, recommended and rated per day and name over the last\n"
    "                           N days (30), with the sums (from the activity record; passes it does\n"
    "                           not hold count by their execution-log remark)\n";

namespace {

// "YYYY-MM-DD" of a day of the calendar.
std::optional<store::DateTime> parseDay(const std::string& text) {
    // The length check and %n together refuse short fields and trailing characters: a one-digit
    // month leaves %n below 10. isCivilDate refuses days that do not exist, such as month 13.
    int year = 0, month = 0, day = 0;
    int consumed = 0;
    if (text.size() != 10 ||
        std::sscanf(text.c_str(), "%4d-%2d-%2d%n", &year, &month, &day, &consumed) != 3 || consumed != 10 ||
        !base::isCivilDate(year, month, day))
        return std::nullopt;
    return store::makeDateTime(year, month, day);
}

// A field of a tab-separated line: its own tabs and line breaks would break the line.
std::string oneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\t' || c == '\r' || c == '\n'; }, ' ');
    return text;
}

// The first 10 characters of the formatted time are the yyyy-mm-dd part.
std::string dayText(long long day) {
    return store::formatDateTime(store::DateTime::fromDayNumber(day)).substr(0, 10);
}

// Walks "--name value" options; false with a usage message for anything else.
struct Options {
    // Valued options in the order given, as (name, value) pairs.
    std::vector<std::pair<std::string, std::string>> values;
    // Flags seen, such as "--csv".
    std::vector<std::string> flags;
};

// A valued option always takes the next word as its value, even one starting with "--": "--account
// --csv" makes "--csv" the account name. The usage message is printed here and the caller returns
// ExitUsage.
std::optional<Options> readOptions(CliContext& context, const std::string& command,
                                   const std::vector<std::string>& args,
                                   const std::vector<std::string>& valued,
                                   const std::vector<std::string>& flags) {
    Options options;
    for (std::size_t i = 0; i < args.size(); ++i) {
        const std::string& word = args[i];
        const auto known = [&](const std::vector<std::string>& names) {
            return std::find(names.begin(), names.end(), word) != names.end();
        };
        const auto given = [&](const std::string& name) {
            for (const auto& [n, v] : options.values)
                if (n == name)
                    return true;
            return std::find(options.flags.begin(), options.flags.end(), name) != options.flags.end();
        };
        // The repeat check runs before the word is classified, so a second "--csv" or "--days" is
        // refused as given twice.
        if (given(word)) {
            context.usageError(command + ": " + word + " given twice");
            return std::nullopt;
        }
        if (known(flags)) {
            options.flags.push_back(word);
        } else if (known(valued)) {
            if (i + 1 >= args.size()) {
                context.usageError(command + ": " + word + " needs a value");
                return std::nullopt;
            }
            options.values.emplace_back(word, args[++i]);
        } else {
            context.usageError(command + ": unknown argument \"" + word + "\"");
            return std::nullopt;
        }
    }
    return options;
}

// The pointer aims into options.values and is valid only while that Options lives; null when the
// option was not given.
const std::string* valueOf(const Options& options, const std::string& name) {
    for (const auto& [n, v] : options.values)
        if (n == name)
            return &v;
    return nullptr;
}

bool hasFlag(const Options& options, const std::string& name) {
    return std::find(options.flags.begin(), options.flags.end(), name) != options.flags.end();
}

} // namespace

int runActivityCommand(CliContext& context, const std::vector<std::string>& args) {
    const auto options = readOptions(context, "activity", args,
                                     {"--account", "--since", "--until", "--kind", "--xlsx"}, {"--csv"});
    if (!options)
        return ExitUsage;
    store::ActivityFilter filter;
    // The account name is used as typed, with no trimming.
    if (const std::string* account = valueOf(*options, "--account"))
        filter.account = *account;
    if (const std::string* since = valueOf(*options, "--since")) {
        filter.from = parseDay(*since);
        if (!filter.from)
            return context.usageError("activity: --since takes a date YYYY-MM-DD, not \"" + *since + "\"");
    }
    if (const std::string* until = valueOf(*options, "--until")) {
        const auto day = parseDay(*until);
        if (!day)
            return context.usageError("activity: --until takes a date YYYY-MM-DD, not \"" + *until + "\"");
        // `before` is an exclusive bound at the start of the next day, so entries at any time on
        // the --until day itself are included.
        filter.before = store::DateTime::fromDayNumber(day->dayNumber() + 1); // the whole day
    }
    if (const std::string* kind = valueOf(*options, "--kind")) {
        filter.kind = store::activityKindFromName(*kind);
        if (!filter.kind)
            return context.usageError("activity: --kind is relist, recommend, withdraw or rate, not \"" +
                                      *kind + "\"");
    }
    const bool csv = hasFlag(*options, "--csv");
    const std::string* xlsx = valueOf(*options, "--xlsx");
    // --csv and --xlsx pick different outputs, so giving both is a usage error before the data
    // file is opened.
    if (csv && xlsx)
        return context.usageError("activity: --csv and --xlsx are one or the other");
    return context.withDataFile([&](store::Database& db) -> int {
        const store::ActivityLog activity(db);
        if (xlsx)
            return context.writeSpreadsheet(
                *xlsx, [&](const auto& path) { store::writeActivityXlsx(activity, filter, path); });
        if (csv) {
            store::writeActivityCsv(activity, filter, [&](std::string_view text) {
                context.out().write(text.data(), static_cast<std::streamsize>(text.size()));
            });
            // The stream's state after writing decides the exit code, so a failed write to
            // standard output gives ExitRefused.
            return context.out() ? ExitOk : ExitRefused;
        }
        long long listed = 0;
        for (const store::ActivityEntry& e : activity.list(filter)) {
            const std::vector<std::string> fields = store::activityFields(e);
            for (std::size_t i = 0; i < fields.size(); ++i)
                context.out() << (i > 0 ? "\t" : "") << oneLine(fields[i]);
            context.out() << '\n';
            ++listed;
        }
        // The count line is printed even when nothing matched, as 0.
        context.out() << "当前共列出 " << listed << " 条记录\n";
        return ExitOk;
    });
}

int runStatsCommand(CliContext& context, const std::vector<std::string>& args) {
    const auto options = readOptions(context, "stats", args, {"--days", "--account"}, {});
    if (!options)
        return ExitUsage;
    int days = store::ExecStats::kDays;
    if (const std::string* text = valueOf(*options, "--days")) {
        constexpr int kMostDays = 36500;
        // from_chars takes a sign but not surrounding text. The end-pointer check refuses "30d",
        // and the bounds refuse 0, negatives and anything above 36500.
        const auto [ptr, ec] = std::from_chars(text->data(), text->data() + text->size(), days);
        if (ec != std::errc() || ptr != text->data() + text->size() || days < 1 || days > kMostDays)
            return context.usageError("stats: --days takes a whole number from 1 to " +
                                      std::to_string(kMostDays) + ", not \"" + *text + "\"");
    }
    std::optional<std::string> only;
    if (const std::string* account = valueOf(*options, "--account"))
        only = *account;
    return context.withDataFile([&](store::Database& db) -> int {
        const store::ExecStats stats =
            store::readActivityStats(store::ExecLog(db), store::ActivityLog(db), context.clock().now(), days);
        // One name asked for is shown even when it did nothing in the range.
        const std::vector<std::string> accounts = only ? std::vector<std::string>{*only} : stats.accounts();
        std::ostream& out = context.out();
        out << "日期\t用户名\t上架\t推荐\t评价\n";
        const auto line = [&](const std::string& first, const std::string& name,
                              const store::ChoreCounts& c) {
            out << first << '\t' << name << '\t' << c.relisted << '\t' << c.recommended << '\t' << c.rated
                << '\n';
        };
        // Days first, oldest first; within a day the names in byte order. Days without work stay out.
        std::vector<std::vector<store::DayCounts>> perAccount;
        perAccount.reserve(accounts.size());
        for (const std::string& name : accounts)
            perAccount.push_back(stats.perDay(name));
        // One slot per day of the inclusive range: firstDay 100 and lastDay 129 give 30. Each
        // perDay list is indexed by this offset, so it must hold one entry per day of the range.
        const auto dayCount = static_cast<std::size_t>(stats.lastDay() - stats.firstDay() + 1);
        for (std::size_t d = 0; d < dayCount; ++d)
            for (std::size_t a = 0; a < accounts.size(); ++a)
                if (perAccount[a][d].counts.total() > 0)
                    line(dayText(perAccount[a][d].day), accounts[a], perAccount[a][d].counts);
        // `all` sums every shown name's total for the overall line.
        store::ChoreCounts all;
        for (const std::string& name : accounts) {
            const store::ChoreCounts sum = stats.total(name);
            line("合计", name, sum);
            all += sum;
        }
        // With one name asked for, an overall line would only repeat that name's sum, so it is
        // left out.
        if (!only)
            line("合计", "全部", all);
        // The range line states the first and last day covered, even when no day had work.
        out << "(" << dayText(stats.firstDay()) << " 至 " << dayText(stats.lastDay()) << ")\n";
        return ExitOk;
    });
}

} // namespace vendrel::cli
