#pragma once

#include "Activity.h"
#include "ChoreCounts.h"
#include "Database.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

namespace vendrel::store {

// Which rows of the activity record a list shows.
struct ActivityFilter {
    std::optional<std::string> account; // the name whole, letter case respected
    std::optional<DateTime> from;       // done at or after
    std::optional<DateTime> before;     // done before
    std::optional<ActivityKind> kind;
    // A part of the title, the item id or the trade id (ASCII letter case ignored); empty: any.
    std::string search;
    std::optional<long long> execLogId; // the rows of one pass
};

// The counted rows of one account on one day.
struct ActivityDay {
    long long day = 0; // the date part of a DateTime
    std::string account;
    ChoreCounts counts;
};

// The activity record (table Activity): one row per thing the marketplace took from a pass.
class ActivityLog {
public:
    explicit ActivityLog(Database& db) : m_db(db) {}

    // The words the search index keeps of a row: every pair of neighbouring characters of its
    // title, item id and trade id (ASCII letters in lower case), each word ended by a pair with a
    // mark, so that any part of two characters or more is a phrase of pairs and one character the
    // start of a pair. Hex-coded, as the index's tokenizer reads only ASCII letters and digits.
    static std::string searchWords(const ActivityEntry& entry);
    // The index query that finds the rows holding the text, or empty when it has no characters.
    static std::string searchQuery(const std::string& text);

    // Writes the rows of one execution with its execution-log id, all of them or none (a savepoint,
    // so it joins a transaction the caller holds). Fills in each row's id and execLogId. Throws
    // DbError with the engine's text.
    void append(long long execLogId, std::vector<ActivityEntry>& entries);
    // Gives withdrawals without a title the title of the item that the account's latest showcase
    // scan found (the withdraw form names ids only).
    void nameWithdrawn(std::vector<ActivityEntry>& entries) const;

    // The rows the filter keeps, newest first (by time, then by ID), starting after the row given
    // (the last one of the previous page), at most limit of them (0: all).
    std::vector<ActivityEntry> list(const ActivityFilter& filter, const ActivityEntry* after = nullptr,
                                    long long limit = 0) const;
    long long count(const ActivityFilter& filter) const;

    // The rows that count in the execution log's summaries, summed per day and account, from the
    // moment on, oldest day first.
    std::vector<ActivityDay> countsPerDay(DateTime from) const;
    // The execution-log ids of the passes with rows done at or after the moment.
    std::set<long long> passesSince(DateTime from) const;
    // The account names of the record, in byte order.
    std::vector<std::string> accounts() const;

    // Removes the rows done before the moment; returns how many.
    long long removeBefore(DateTime moment);
    // Keeps the rows of the last keepDays days that end on today's date (0 keeps everything);
    // returns how many rows went.
    long long keepDays(long long keepDays, DateTime now);

private:
    // Whether the file has the search index (a file whose engine lacks full-text search does not).
    bool hasSearchIndex() const;

    Database& m_db;
    mutable int m_searchIndex = -1; // unknown until asked
};

class Settings;

// What keeping the record to its days did at a program's start.
struct KeptActivity {
    long long days = 0;    // the setting
    long long removed = 0; // rows removed
    std::string error;     // the engine's text when they could not be removed
    // The run-log text: what was removed or why not; empty when there is nothing to say.
    std::string text() const;
};

// At a program's start: keeps the record to the days [Config] ActivityKeepDays names. Nothing for a
// null db.
KeptActivity applyActivityKeepDays(Database* db, const Settings& settings, DateTime now);

} // namespace vendrel::store
