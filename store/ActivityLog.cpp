#include "ActivityLog.h"

#include "Settings.h"
#include "base/Utf8.h"

namespace vendrel::store {

namespace {

constexpr const char* kColumns =
    "ID, ExcLogID, DoneAt, username, Kind, Category, ItemID, ItemName, Quantity, Is999, TradeID, Comment, "
    "InCheck";

ActivityEntry entryOf(const Row& row) {
    ActivityEntry e;
    e.id = row.integer("ID");
    e.execLogId = row.integer("ExcLogID");
    e.doneAt = row.date("DoneAt");
    e.account = row.text("username");
    // A kind this release does not know reads as a relisting rather than failing the whole list.
    e.kind = activityKindFromName(row.text("Kind")).value_or(ActivityKind::Relist);
    e.category = row.isNull("Category") ? -1 : static_cast<int>(row.integer("Category"));
    e.itemId = row.text("ItemID");
    e.title = row.text("ItemName");
    e.quantity = row.text("Quantity");
    e.fallback = row.yes("Is999");
    e.tradeId = row.text("TradeID");
    e.comment = row.text("Comment");
    e.inCheck = row.yes("InCheck");
    return e;
}

// "%" and "_" of the user's text match themselves.
std::string likePattern(const std::string& text) {
    std::string pattern = "%";
    for (const char c : text) {
        if (c == '%' || c == '_' || c == '\\')
            pattern += '\\';
        pattern += c;
    }
    return pattern + "%";
}

// The characters of a text, one UTF-8 sequence each; ASCII letters in lower case.
std::vector<std::string> characters(std::string_view text) {
    std::vector<std::string> chars;
    for (std::size_t i = 0; i < text.size();) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = base::utf8SequenceLength(lead);
        std::string c(text.substr(i, length));
        if (c.size() == 1 && c[0] >= 'A' && c[0] <= 'Z')
            c[0] = static_cast<char>(c[0] - 'A' + 'a');
        chars.push_back(std::move(c));
        i += length;
    }
    return chars;
}

std::string hex(std::string_view bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string out;
    for (const char b : bytes) {
        out += digits[(static_cast<unsigned char>(b) >> 4) & 0xF];
        out += digits[static_cast<unsigned char>(b) & 0xF];
    }
    return out;
}

bool isSpace(const std::string& c) {
    return c == " " || c == "\t" || c == "\r" || c == "\n";
}

// The runs of characters between blanks.
std::vector<std::vector<std::string>> runs(std::string_view text) {
    std::vector<std::vector<std::string>> result(1);
    for (std::string& c : characters(text)) {
        if (isSpace(c)) {
            if (!result.back().empty())
                result.emplace_back();
        } else {
            result.back().push_back(std::move(c));
        }
    }
    if (result.back().empty())
        result.pop_back();
    return result;
}

// The mark that ends each word's last pair: "z" is no hex digit, so no pair of text ends in it.
constexpr const char* kWordEnd = "z";

// The WHERE clause of the filter (empty when it keeps everything), its parameters appended.
// How the search index takes part in a list.
enum class SearchBy {
    Text,      // no index: every row's text is read
    IndexRows, // the rows the index names are read and sorted: few of them
    IndexTest, // the rows are read in order and each is looked up in what the index names: many
};

std::string whereOf(const ActivityFilter& filter, const ActivityEntry* after, std::vector<Value>& params,
                    SearchBy search) {
    std::vector<std::string> terms;
    if (filter.account) {
        terms.emplace_back("username = ?");
        params.emplace_back(*filter.account);
    }
    if (filter.kind) {
        terms.emplace_back("Kind = ?");
        params.emplace_back(std::string(activityKindName(*filter.kind)));
    }
    if (filter.from) {
        terms.emplace_back("DoneAt >= ?");
        params.push_back(toValue(*filter.from));
    }
    if (filter.before) {
        terms.emplace_back("DoneAt < ?");
        params.push_back(toValue(*filter.before));
    }
    if (filter.execLogId) {
        terms.emplace_back("ExcLogID = ?");
        params.emplace_back(*filter.execLogId);
    }
    if (!filter.search.empty()) {
        if (const std::string query = ActivityLog::searchQuery(filter.search);
            search != SearchBy::Text && !query.empty()) {
            // "+ID" keeps the engine from reading the rows by the index's list: it walks the rows
            // newest first instead, which finds a page of a common word at once.
            terms.push_back(std::string(search == SearchBy::IndexTest ? "+" : "") +
                            "ID IN (SELECT docid FROM ActivitySearch WHERE words MATCH ?)");
            params.emplace_back(query);
        }
        // The index narrows the rows down; the text itself decides.
        terms.emplace_back(
            "(ItemName LIKE ?1s ESCAPE '\\' OR ItemID LIKE ?1s ESCAPE '\\' OR TradeID LIKE ?1s "
            "ESCAPE '\\')");
        const std::string pattern = likePattern(filter.search);
        // One parameter per use: the statement numbers them in order.
        auto& term = terms.back();
        for (std::size_t pos; (pos = term.find("?1s")) != std::string::npos;) {
            term.replace(pos, 3, "?");
            params.emplace_back(pattern);
        }
    }
    if (after) {
        terms.emplace_back("(DoneAt, ID) < (?, ?)");
        params.push_back(toValue(after->doneAt));
        params.emplace_back(after->id);
    }
    std::string where;
    for (const std::string& term : terms)
        where += (where.empty() ? " WHERE " : " AND ") + term;
    return where;
}

} // namespace

void ActivityLog::append(long long execLogId, std::vector<ActivityEntry>& entries) {
    if (entries.empty())
        return;
    m_db.exec("SAVEPOINT activity");
    try {
        for (ActivityEntry& e : entries) {
            m_db.execute(
                "INSERT INTO Activity (ExcLogID, DoneAt, username, Kind, Category, ItemID, ItemName, "
                "Quantity, Is999, TradeID, Comment, InCheck) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?)",
                {execLogId, toValue(e.doneAt), e.account, std::string(activityKindName(e.kind)),
                 e.category < 0 ? Value() : Value(static_cast<long long>(e.category)), e.itemId, e.title,
                 e.quantity, static_cast<long long>(e.fallback ? 1 : 0), e.tradeId, e.comment,
                 static_cast<long long>(e.inCheck ? 1 : 0)});
            e.id = m_db.lastInsertRowId();
            e.execLogId = execLogId;
            if (hasSearchIndex())
                m_db.execute("INSERT INTO ActivitySearch (docid, words) VALUES (?, ?)",
                             {e.id, searchWords(e)});
        }
        m_db.exec("RELEASE activity");
    } catch (...) {
        // None of the rows stays; the failure goes on to the caller, who still keeps its own row.
        try {
            m_db.exec("ROLLBACK TO activity; RELEASE activity");
        } catch (const DbError&) {
            // The savepoint went with a failed transaction; nothing of it is left to undo.
        }
        for (ActivityEntry& e : entries)
            e.id = e.execLogId = 0;
        throw;
    }
}

void ActivityLog::nameWithdrawn(std::vector<ActivityEntry>& entries) const {
    for (ActivityEntry& e : entries) {
        if (e.kind != ActivityKind::Withdraw || !e.title.empty())
            continue;
        const auto rows =
            m_db.query("SELECT ItemName FROM RecommendItems WHERE UserName = ? AND ItemID = ? LIMIT 1",
                       {e.account, e.itemId});
        if (!rows.empty())
            e.title = rows.front().text("ItemName");
    }
}

std::vector<ActivityEntry> ActivityLog::list(const ActivityFilter& filter, const ActivityEntry* after,
                                             long long limit) const {
    SearchBy search = hasSearchIndex() ? SearchBy::IndexRows : SearchBy::Text;
    if (search == SearchBy::IndexRows && !filter.search.empty()) {
        // Reading the rows the index names costs about what walking four times as many rows in order
        // costs; past a few thousand, a page of them lies near the newest rows anyway.
        constexpr long long kFewMatches = 4000;
        const std::string query = searchQuery(filter.search);
        if (!query.empty() &&
            m_db.query("SELECT count(*) AS n FROM ActivitySearch WHERE words MATCH ?", {query})
                    .front()
                    .integer("n") > kFewMatches)
            search = SearchBy::IndexTest;
    }
    std::vector<Value> params;
    std::string sql = std::string("SELECT ") + kColumns + " FROM Activity" +
                      whereOf(filter, after, params, search) + " ORDER BY DoneAt DESC, ID DESC";
    if (limit > 0) {
        sql += " LIMIT ?";
        params.emplace_back(limit);
    }
    std::vector<ActivityEntry> entries;
    const std::vector<Row> rows = m_db.query(sql, params);
    entries.reserve(rows.size());
    for (const Row& row : rows)
        entries.push_back(entryOf(row));
    return entries;
}

long long ActivityLog::count(const ActivityFilter& filter) const {
    std::vector<Value> params;
    const std::string sql =
        "SELECT count(*) AS n FROM Activity" +
        whereOf(filter, nullptr, params, hasSearchIndex() ? SearchBy::IndexRows : SearchBy::Text);
    return m_db.query(sql, params).front().integer("n");
}

std::vector<ActivityDay> ActivityLog::countsPerDay(DateTime from) const {
    const auto rows = m_db.query("SELECT CAST(DoneAt AS INTEGER) AS day, username, "
                                 "sum(Kind = 'relist') AS relisted, sum(Kind = 'recommend' AND "
                                 "coalesce(InCheck, 0) = 0) AS recommended, "
                                 "sum(Kind = 'rate') AS rated FROM Activity WHERE DoneAt >= ? GROUP BY day, "
                                 "username ORDER BY day, username",
                                 {toValue(from)});
    std::vector<ActivityDay> days;
    days.reserve(rows.size());
    for (const Row& row : rows)
        days.push_back({row.integer("day"),
                        row.text("username"),
                        {row.integer("relisted"), row.integer("recommended"), row.integer("rated")}});
    return days;
}

std::set<long long> ActivityLog::passesSince(DateTime from) const {
    std::set<long long> passes;
    for (const Row& row :
         m_db.query("SELECT DISTINCT ExcLogID FROM Activity WHERE DoneAt >= ?", {toValue(from)}))
        passes.insert(row.integer("ExcLogID"));
    return passes;
}

std::vector<std::string> ActivityLog::accounts() const {
    std::vector<std::string> names;
    // From name to next name through the account index: a handful of seeks, not a walk over a year of
    // rows.
    for (const Row& row :
         m_db.query("WITH RECURSIVE names(name) AS (SELECT min(username) FROM Activity "
                    "UNION ALL SELECT (SELECT min(username) FROM Activity WHERE username > name) "
                    "FROM names WHERE name IS NOT NULL) "
                    "SELECT name FROM names WHERE name IS NOT NULL"))
        names.push_back(row.text("name"));
    return names;
}

long long ActivityLog::removeBefore(DateTime moment) {
    long long removed = 0;
    m_db.transaction([&] {
        if (hasSearchIndex())
            m_db.execute(
                "DELETE FROM ActivitySearch WHERE docid IN (SELECT ID FROM Activity WHERE DoneAt < ?)",
                {toValue(moment)});
        removed = m_db.execute("DELETE FROM Activity WHERE DoneAt < ?", {toValue(moment)});
    });
    return removed;
}

bool ActivityLog::hasSearchIndex() const {
    if (m_searchIndex < 0)
        m_searchIndex =
            m_db.query("SELECT name FROM sqlite_master WHERE name = 'ActivitySearch'").empty() ? 0 : 1;
    return m_searchIndex == 1;
}

std::string ActivityLog::searchWords(const ActivityEntry& entry) {
    std::string words;
    for (const std::string* field : {&entry.title, &entry.itemId, &entry.tradeId}) {
        for (const std::vector<std::string>& run : runs(*field)) {
            for (std::size_t i = 0; i < run.size(); ++i) {
                words += words.empty() ? "" : " ";
                words += hex(run[i]) + (i + 1 < run.size() ? hex(run[i + 1]) : kWordEnd);
            }
        }
    }
    return words;
}

std::string ActivityLog::searchQuery(const std::string& text) {
    std::string query;
    for (const std::vector<std::string>& run : runs(text)) {
        query += query.empty() ? "" : " ";
        if (run.size() == 1) {
            query += hex(run[0]) + "*";
            continue;
        }
        query += '"';
        for (std::size_t i = 0; i + 1 < run.size(); ++i)
            query += (i > 0 ? " " : "") + hex(run[i]) + hex(run[i + 1]);
        query += '"';
    }
    return query;
}

long long ActivityLog::keepDays(long long days, DateTime now) {
    if (days <= 0)
        return 0;
    return removeBefore(DateTime::fromDayNumber(now.dayNumber() - (days - 1)));
}

std::string KeptActivity::text() const {
    if (!error.empty())
        return "操作明细的旧记录未能删除：" + error;
    if (removed > 0)
        return "操作明细只保留 " + std::to_string(days) + " 天：已删除 " + std::to_string(removed) +
               " 条更早的记录。";
    return {};
}

KeptActivity applyActivityKeepDays(Database* db, const Settings& settings, DateTime now) {
    KeptActivity kept;
    kept.days = settings.integer(Setting::ActivityKeepDays);
    if (!db)
        return kept;
    try {
        kept.removed = ActivityLog(*db).keepDays(kept.days, now);
    } catch (const DbError& e) {
        kept.error = e.what();
    }
    return kept;
}

} // namespace vendrel::store
