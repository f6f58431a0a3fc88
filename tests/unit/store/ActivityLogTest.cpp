/*
 * Tests the activity record: the schema upgrade that adds its table, appending rows inside the
 * transaction of a pass, filtering, searching and paging the list, trimming by days, the in-memory
 * buffer a pass fills, statistics that combine the record with remarks, and CSV export. The helper
 * writePass writes one execution-log row and its activity rows in a single transaction, and the
 * ActivityLists fixture uses it to build three days of data. List results come back newest first,
 * and the parameterised filter cases compare titles in that order.
 */
#include "StoreFixture.h"

#include "TempDir.h"

#include "store/ActivityCsv.h"
#include "store/ActivityLog.h"
#include "store/ActivitySink.h"
#include "store/ActivityStats.h"
#include "store/Csv.h"
#include "store/DataFile.h"
#include "store/ExecLog.h"
#include "store/Schema.h"
#include "store/Settings.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

using namespace vendrel::store;
using testing::ElementsAre;
using vendrel::test::StoreFixture;
using vendrel::test::TempDir;

namespace vendrel::store {
// Declared in this namespace so that gtest finds it by argument-dependent lookup and prints
// ChoreCounts values readably when an EXPECT_EQ on them fails.
void PrintTo(const ChoreCounts& c, std::ostream* out); // ExecStatsTest.cpp
} // namespace vendrel::store

namespace {

// A Clock whose now() returns a field the test can assign, so time moves only when the test moves
// it.
class SetClock : public Clock {
public:
    DateTime now() const override { return at; }
    // The buffer test adds 15 minutes to this start and checks both stamps against it.
    DateTime at = makeDateTime(2024, 6, 1, 9, 0);
};

// One "name: sql" string per schema object, sorted by name, so two snapshots compare as plain
// vectors and any changed CREATE text shows up as a difference.
std::vector<std::string> schemaOf(Database& db) {
    std::vector<std::string> sql;
    for (const Row& row : db.query("SELECT name, sql FROM sqlite_master ORDER BY name"))
        sql.push_back(row.text("name") + ": " + row.text("sql"));
    return sql;
}

// Reduces entries to their titles in the same order, which is how the list tests compare results.
std::vector<std::string> titles(const std::vector<ActivityEntry>& entries) {
    std::vector<std::string> result;
    result.reserve(entries.size());
    for (const auto& e : entries)
        result.push_back(e.title);
    return result;
}

// One pass of an account: its execution-log row and its rows of the record, written together as
// the pass writes them.
long long writePass(Database& db, const std::string& account, DateTime at, std::vector<ActivityEntry> done,
                    const std::string& remark = "") {
    // Assigned inside the transaction and returned after it commits.
    long long id = 0;
    // The log row and its activity rows commit together, the same way a real pass writes them.
    db.transaction([&] {
        // The new log row's id is what append stores as each activity row's execLogId.
        id = ExecLog(db).writeExecLog(account, remark, true, at).id;
        // Account and time come from the pass, overriding whatever the factory functions left in
        // the entries.
        for (auto& e : done) {
            e.account = account;
            e.doneAt = at;
        }
        ActivityLog(db).append(id, done);
    });
    // Returned so a test can later delete this log row while its activity rows stay.
    return id;
}

} // namespace

// A file of the release before the record (the four columns there, no Activity table) gets the
// table and its indexes, and nothing else of it changes; a second upgrade changes nothing.
TEST(ActivitySchema, UpgradeAddsTheRecordToAnOlderFileInPlace) {
    // Runs once on a file of the delivered layout with the record removed and once on the oldest
    // layout, which also lacks the four users columns.
    for (const bool oldest : {false, true}) {
        TempDir home;
        const auto file = home.path() / DeliveredFileName;
        // Every statement of activitySchema is removed so the starting file has no trace of the
        // record.
        std::vector<std::string> previous = oldest ? olderSchema() : deliveredSchema();
        for (const auto& statement : activitySchema())
            previous.erase(std::remove(previous.begin(), previous.end(), statement), previous.end());
        {
            // Scoped so this connection closes before the file is opened again.
            auto db = Database::create(file, "k");
            for (const auto& s : previous)
                db->exec(s);
            // A log row written before the upgrade, so the test can check that the upgrade keeps
            // it and its remark.
            ExecLog(*db).writeExecLog("shop", "上架 1 件,推荐 0 件,评价 0 件", true,
                                      DateTime::fromDays(45000.5));
        }
        auto db = Database::open(file, "k");
        // Proves the table is really absent before the upgrade runs.
        EXPECT_THROW(db->query("SELECT * FROM Activity"), DbError);
        const auto before = schemaOf(*db);
        upgradeSchema(db.get());
        const auto after = schemaOf(*db);
        // Each object from before must reappear with identical SQL; only the users table of the
        // oldest file changes, because it gains its columns.
        for (const auto& table : before) {
            if (table.rfind("users: ", 0) == 0 && oldest)
                continue; // the oldest file also gets its four columns
            EXPECT_NE(std::find(after.begin(), after.end(), table), after.end()) << table;
        }
        // Each of the three added objects must appear exactly once, so a second CREATE under the
        // same name would fail here.
        for (const char* added : {"Activity: ", "ActivityByAccount: ", "ActivitySearch: "})
            EXPECT_EQ(std::count_if(after.begin(), after.end(),
                                    [added](const std::string& t) { return t.rfind(added, 0) == 0; }),
                      1)
                << added;
        ASSERT_EQ(ExecLog(*db).allView().size(), 1u);
        EXPECT_EQ(ExecLog(*db).allView().front().remark, "上架 1 件,推荐 0 件,评价 0 件");

        // A row written after the upgrade shows that the new table accepts data; the second
        // upgrade below must then keep both the schema and this row.
        std::vector<ActivityEntry> done = {ActivityEntry::relisted(1, "11", "大衣", "3", false)};
        done[0].account = "shop";
        ActivityLog(*db).append(1, done);
        upgradeSchema(db.get());
        EXPECT_EQ(schemaOf(*db), after);
        EXPECT_EQ(ActivityLog(*db).list({}).size(), 1u);
    }
    // The delivered file has the record already: the upgrade leaves it as it is.
    TempDir home;
    // initDataFile makes the delivered file, which already has the record, and chooseDataFile
    // finds it by name.
    ASSERT_TRUE(initDataFile(home.path(), "k"));
    auto db = Database::open(chooseDataFile(home.path()), "k");
    const auto delivered = schemaOf(*db);
    upgradeSchema(db.get());
    EXPECT_EQ(schemaOf(*db), delivered);
}

TEST_F(StoreFixture, ActivityRowsKeepEveryFieldAndTheirPass) {
    // Empty title, so only nameWithdrawn can fill it in.
    ActivityEntry withdrawn = ActivityEntry::withdrawn("31", "");
    // The row nameWithdrawn reads for account shop and item 31; its name becomes the withdrawn
    // entry's title.
    m_db->execute(
        "INSERT INTO RecommendItems (UserName, ItemID, ItemName) VALUES ('shop', '31', '橱窗里的')");
    std::vector<ActivityEntry> done = {
        ActivityEntry::relisted(5, "11", "羊毛 大衣", "999", true),
        ActivityEntry::recommended("21", "茶具", true),
        withdrawn,
        ActivityEntry::rated("T9", "茶具、杯子", "谢谢惠顾,欢迎\"再来\""),
    };
    for (auto& e : done)
        e.account = "shop";
    ActivityLog activity(*m_db);
    // Called before append so that the stored row carries the filled-in name.
    activity.nameWithdrawn(done);
    EXPECT_EQ(done[2].title, "橱窗里的");
    // append writes the ids back into the vector it is given, which the loop below checks.
    activity.append(7, done);
    for (const auto& e : done) {
        EXPECT_GT(e.id, 0);
        EXPECT_EQ(e.execLogId, 7);
    }

    ActivityFilter pass;
    pass.execLogId = 7;
    auto rows = activity.list(pass);
    ASSERT_EQ(rows.size(), 4u);
    std::reverse(rows.begin(), rows.end()); // same moment: newest by ID first
    EXPECT_EQ(rows[0].kind, ActivityKind::Relist);
    EXPECT_EQ(rows[0].category, 5);
    EXPECT_EQ(rows[0].itemId, "11");
    EXPECT_EQ(rows[0].title, "羊毛 大衣");
    EXPECT_EQ(rows[0].quantity, "999");
    EXPECT_TRUE(rows[0].fallback);
    EXPECT_TRUE(rows[1].inCheck);
    // recommended takes no category, and its row reads back as -1.
    EXPECT_EQ(rows[1].category, -1);
    EXPECT_EQ(rows[2].kind, ActivityKind::Withdraw);
    EXPECT_EQ(rows[2].title, "橱窗里的");
    EXPECT_EQ(rows[3].tradeId, "T9");
    EXPECT_EQ(rows[3].comment, "谢谢惠顾,欢迎\"再来\"");
    // A pass id with no rows yields an empty list rather than an error.
    pass.execLogId = 8;
    EXPECT_TRUE(activity.list(pass).empty());
}

// The record's rows go with the execution-log row or not at all; a record that cannot be written
// costs the record, never the row of the pass.
TEST_F(StoreFixture, ActivityAppendIsAllOrNothingInsideThePassesTransaction) {
    ActivityLog activity(*m_db);
    std::vector<ActivityEntry> done = {ActivityEntry::relisted(1, "11", "一", "1", false),
                                       ActivityEntry::relisted(1, "12", "二", "1", false)};
    // The second row breaks a rule the table is given here, after the first went in.
    m_db->exec("CREATE TRIGGER refuse BEFORE INSERT ON Activity WHEN NEW.ItemID = '12' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    std::string failure;
    // The DbError is caught inside the lambda, so the outer transaction still commits the log row
    // even though append failed.
    m_db->transaction([&] {
        const auto row = ExecLog(*m_db).writeExecLog("shop", "上架 2 件,推荐 0 件,评价 0 件", true,
                                                     DateTime::fromDays(45000));
        try {
            activity.append(row.id, done);
        } catch (const DbError& e) {
            failure = e.what();
        }
    });
    // The message given to RAISE reaches the caller as the DbError text.
    EXPECT_EQ(failure, "refused");
    EXPECT_EQ(ExecLog(*m_db).allView().size(), 1u);
    // Item 11, inserted before the refusal, does not survive, so append undoes its own partial
    // work.
    EXPECT_TRUE(activity.list({}).empty());
    // No id is written back to the entries when the append fails.
    EXPECT_EQ(done[0].id, 0);

    // Without a transaction around it, the same.
    EXPECT_THROW(activity.append(1, done), DbError);
    EXPECT_TRUE(activity.list({}).empty());
}

// Two accounts that differ only in letter case, titles holding % and _, and a last pass at
// 23:59:59 give the filters, the search and the day bounds their edge cases.
class ActivityLists : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // Three days of two shops; the third day's two rows share one moment.
        writePass(*m_db, "shop", makeDateTime(2024, 5, 1, 10),
                  {ActivityEntry::relisted(1, "1001", "羊毛大衣", "3", false),
                   ActivityEntry::relisted(2, "1002", "100%纯棉_衬衫", "999", true)});
        writePass(
            *m_db, "Shop", makeDateTime(2024, 5, 2, 10),
            {ActivityEntry::recommended("2001", "保温杯", false), ActivityEntry::withdrawn("2002", "茶壶")});
        writePass(*m_db, "shop", makeDateTime(2024, 5, 3, 23, 59, 59),
                  {ActivityEntry::rated("T77", "Wool Coat", "好评"),
                   ActivityEntry::relisted(6, "1003", "围巾", "2", false)});
    }
};

// One named filter with the titles it must return, newest first.
struct FilterCase {
    const char* name;
    ActivityFilter filter;
    std::vector<std::string> titles; // newest first
};

class ActivityFilters : public ActivityLists, public testing::WithParamInterface<FilterCase> {};

// list and count must agree for every filter; count is compared with the number of expected
// titles.
TEST_P(ActivityFilters, KeepTheMatchingRowsNewestFirst) {
    const FilterCase& c = GetParam();
    ActivityLog activity(*m_db);
    EXPECT_EQ(titles(activity.list(c.filter)), c.titles);
    EXPECT_EQ(activity.count(c.filter), static_cast<long long>(c.titles.size()));
}

// Each helper sets one field of the filter and leaves the rest at their defaults, so each case
// tests one condition.
ActivityFilter withAccount(std::string name) {
    ActivityFilter f;
    f.account = std::move(name);
    return f;
}
ActivityFilter withKind(ActivityKind kind) {
    ActivityFilter f;
    f.kind = kind;
    return f;
}
ActivityFilter withSearch(std::string text) {
    ActivityFilter f;
    f.search = std::move(text);
    return f;
}
// The 05-03 23:59:59 rows fall inside [05-03, 05-04) but outside [04-01, 05-03), which pins both
// ends of the range.
ActivityFilter between(DateTime from, DateTime before) {
    ActivityFilter f;
    f.from = from;
    f.before = before;
    return f;
}

// Account matches are exact and case-sensitive ("sho" and "Shop" find nothing of shop). Search
// ignores Latin letter case, takes % and _ literally and treats quote text as plain text. It keeps
// word order and does not match text that runs across two fields.
INSTANTIATE_TEST_SUITE_P(
    Cases, ActivityFilters,
    testing::Values(
        FilterCase{"Everything", {}, {"围巾", "Wool Coat", "茶壶", "保温杯", "100%纯棉_衬衫", "羊毛大衣"}},
        FilterCase{"AccountWholeWithItsCase",
                   withAccount("shop"),
                   {"围巾", "Wool Coat", "100%纯棉_衬衫", "羊毛大衣"}},
        FilterCase{"OtherAccount", withAccount("Shop"), {"茶壶", "保温杯"}},
        FilterCase{"AccountNobodyHas", withAccount("sho"), {}},
        FilterCase{"Kind", withKind(ActivityKind::Relist), {"围巾", "100%纯棉_衬衫", "羊毛大衣"}},
        FilterCase{"Withdrawals", withKind(ActivityKind::Withdraw), {"茶壶"}},
        FilterCase{
            "OneDay", between(makeDateTime(2024, 5, 3), makeDateTime(2024, 5, 4)), {"围巾", "Wool Coat"}},
        FilterCase{"DaysBefore",
                   between(makeDateTime(2024, 4, 1), makeDateTime(2024, 5, 3)),
                   {"茶壶", "保温杯", "100%纯棉_衬衫", "羊毛大衣"}},
        FilterCase{"TitlePart", withSearch("纯棉"), {"100%纯棉_衬衫"}},
        FilterCase{"TitleLetterCase", withSearch("wool"), {"Wool Coat"}},
        FilterCase{"ItemId", withSearch("1003"), {"围巾"}},
        FilterCase{"TradeId", withSearch("t77"), {"Wool Coat"}},
        FilterCase{"PercentIsItself", withSearch("0%"), {"100%纯棉_衬衫"}},
        FilterCase{"UnderscoreIsItself", withSearch("_"), {"100%纯棉_衬衫"}},
        FilterCase{"QuoteIsText", withSearch("' OR 1=1 --"), {}},
        FilterCase{"OneCharacterEndingATitle", withSearch("巾"), {"围巾"}},
        FilterCase{"OneCharacter", withSearch("毛"), {"羊毛大衣"}},
        FilterCase{"WordsWithABlank", withSearch("wool coat"), {"Wool Coat"}},
        FilterCase{"WordsInTheWrongOrder", withSearch("coat wool"), {}},
        FilterCase{"AcrossTwoFields", withSearch("衬衫1002"), {}},
        FilterCase{"NowhereAtAll", withSearch("大衣羊毛"), {}}),
    [](const testing::TestParamInfo<FilterCase>& param_info) { return std::string(param_info.param.name); });

// Pages that follow one another give every row once, in the order of the whole list, also across
// rows of the same moment.
// The search index and the text agree on what a row holds: the index only narrows the rows down.
TEST(ActivitySearch, WordsArePairsOfNeighboursAndQueriesPhrasesOfThem) {
    // The trade id is cleared so that only the title and item id give words.
    ActivityEntry e = ActivityEntry::relisted(1, "12", "Ab 茶", "1", false);
    e.tradeId = "";
    // The query for "aB" matches the first word made from "Ab", so case is folded the same way on
    // both sides. A lone character becomes a prefix term with a star, longer text becomes a quoted
    // phrase, and text that is only blanks gives an empty query.
    EXPECT_EQ(ActivityLog::searchWords(e), "6162 62z e88cb6z 3132 32z");
    EXPECT_EQ(ActivityLog::searchQuery("aB"), "\"6162\"");
    EXPECT_EQ(ActivityLog::searchQuery(" 茶  x1 "), "e88cb6* \"7831\"");
    EXPECT_EQ(ActivityLog::searchQuery("   "), "");
}

// Page sizes 1, 2 and 4 over six rows, so pages split the two rows of the third day's single
// moment and the last page is short (4 then 2).
TEST_F(ActivityLists, PagesGoOnWhereThePreviousEnded) {
    ActivityLog activity(*m_db);
    const auto whole = activity.list({});
    for (const long long size : {1, 2, 4}) {
        std::vector<ActivityEntry> walked;
        auto page = activity.list({}, nullptr, size);
        while (!page.empty()) {
            walked.insert(walked.end(), page.begin(), page.end());
            const ActivityEntry last = page.back();
            // The cursor is the last row of the previous page; the next page starts strictly after
            // it in list order.
            page = activity.list({}, &last, size);
        }
        EXPECT_EQ(titles(walked), titles(whole)) << size;
    }
}

// With now at 05-04 08:00, keeping 3 days keeps 05-02 through 05-04 and removes the two 05-01
// rows; keeping 1 day then removes the remaining four from 05-02 and 05-03.
TEST_F(ActivityLists, KeepDaysRemovesWholeDaysBeforeTheRange) {
    ActivityLog activity(*m_db);
    const DateTime now = makeDateTime(2024, 5, 4, 8, 0);
    EXPECT_EQ(activity.keepDays(0, now), 0); // 0 keeps everything
    EXPECT_EQ(activity.keepDays(3, now), 2); // 05-02 .. 05-04 stay
    EXPECT_EQ(titles(activity.list({})), (std::vector<std::string>{"围巾", "Wool Coat", "茶壶", "保温杯"}));
    // The execution log is not the record's to trim.
    EXPECT_EQ(ExecLog(*m_db).allView().size(), 3u);
    EXPECT_EQ(activity.keepDays(1, now), 4);
    EXPECT_TRUE(activity.list({}).empty());
}

// The default of 365 days reaches back past every fixture row, so nothing is removed. A setting of
// 2 keeps 05-03 and 05-04 and removes the four rows of 05-01 and 05-02.
TEST_F(ActivityLists, KeepDaysComesFromTheSettingsFile) {
    const DateTime now = makeDateTime(2024, 5, 4, 8, 0);
    const auto ini = m_home.path() / Settings::FileName;
    {
        const Settings defaults(ini);
        EXPECT_EQ(defaults.integer(Setting::ActivityKeepDays), 365);
        EXPECT_EQ(applyActivityKeepDays(m_db.get(), defaults, now).removed, 0);
    }
    vendrel::test::writeFile(ini, "[Config]\r\nActivityKeepDays=2\r\n");
    const KeptActivity kept = applyActivityKeepDays(m_db.get(), Settings(ini), now);
    EXPECT_EQ(kept.removed, 4);
    EXPECT_EQ(kept.text(), "操作明细只保留 2 天：已删除 4 条更早的记录。");
    vendrel::test::writeFile(ini, "[Config]\r\nActivityKeepDays=-1\r\n");
    const Settings negative(ini);
    // A negative value is refused: the default of 365 applies and a warning is kept.
    EXPECT_EQ(negative.integer(Setting::ActivityKeepDays), 365);
    EXPECT_FALSE(negative.warnings().empty());
    // Without a database nothing is removed and nothing throws.
    EXPECT_EQ(applyActivityKeepDays(nullptr, negative, now).removed, 0);
}

// The counts include relisted, recommended and rated entries: the check's refill and the
// withdrawal are recorded but not counted, giving {1, 1, 1} from five entries.
TEST(ActivityBuffer, StampsAccountAndTimeAndCountsWhatTheSummaryCounts) {
    SetClock clock;
    ActivityBuffer buffer(clock);
    buffer.start("earlier");
    buffer.record(ActivityEntry::relisted(1, "9", "left over", "1", false));
    // Starting a new account drops the entry left over from "earlier", so take returns five
    // entries, not six.
    buffer.start("shop"); // a new account drops what the last one left
    buffer.record(ActivityEntry::relisted(1, "1", "a", "1", false));
    clock.at = clock.at + std::chrono::minutes(15);
    buffer.record(ActivityEntry::recommended("2", "b", false));
    buffer.record(ActivityEntry::recommended("3", "c", true)); // the check's refill
    buffer.record(ActivityEntry::withdrawn("4", ""));
    buffer.record(ActivityEntry::rated("T", "d", "好"));
    EXPECT_EQ(buffer.counts(), (ChoreCounts{1, 1, 1}));
    // take hands over every entry, including the uncounted ones, and leaves the buffer empty.
    const auto taken = buffer.take();
    ASSERT_EQ(taken.size(), 5u);
    EXPECT_EQ(taken[0].account, "shop");
    EXPECT_EQ(taken[0].doneAt, makeDateTime(2024, 6, 1, 9, 0));
    EXPECT_EQ(taken[1].doneAt, makeDateTime(2024, 6, 1, 9, 0) + std::chrono::minutes(15));
    EXPECT_TRUE(buffer.entries().empty());
}

// The statistics count a pass from the record when the record holds it, from its remark when not
// (before the record existed), never from both; the record outlives deleted execution-log rows.
TEST_F(StoreFixture, ActivityStatsTakeTheRecordFirstAndTheRemarksForTheRest) {
    // The window is the thirty days ending on 03-31, so days[0] is 03-02, days[8] is 03-10 and
    // days[28] is 03-30. The shop total is 5+2 relisted, 1+1 recommended (the refill is not
    // counted) and 0+1 rated, giving {7, 2, 1}.
    const DateTime today = makeDateTime(2024, 3, 31, 15, 0);
    ExecLog log(*m_db);
    // Before the record: remarks only.
    log.writeExecLog("shop", "上架 5 件,推荐 1 件,评价 0 件", true, makeDateTime(2024, 3, 10, 9));
    log.writeExecLog("shop", "登录失败！请检查您的用户名、密码或网络: x", true,
                     makeDateTime(2024, 3, 10, 10));
    // With the record: its rows count; the remark of the same pass does not count again.
    writePass(*m_db, "shop", makeDateTime(2024, 3, 30, 9),
              {ActivityEntry::relisted(1, "1", "a", "1", false),
               ActivityEntry::relisted(1, "2", "b", "1", false), ActivityEntry::recommended("3", "c", false),
               ActivityEntry::recommended("4", "d", true), ActivityEntry::withdrawn("5", "e"),
               ActivityEntry::rated("T", "f", "好")},
              "上架 2 件,推荐 1 件,评价 1 件");
    const long long deleted =
        writePass(*m_db, "mall", makeDateTime(2024, 3, 31, 9), {ActivityEntry::rated("T2", "g", "好")},
                  "上架 0 件,推荐 0 件,评价 1 件");
    // The log row is gone, but its rated row still counts for mall, giving {0, 0, 1}.
    log.deleteRow(deleted);
    // Past today and before the thirty days: outside.
    writePass(*m_db, "shop", makeDateTime(2024, 4, 1, 9), {ActivityEntry::rated("T3", "h", "好")});
    log.writeExecLog("shop", "上架 7 件,推荐 0 件,评价 0 件", true, makeDateTime(2024, 2, 1, 9));

    const ExecStats stats = readActivityStats(log, ActivityLog(*m_db), today);
    EXPECT_EQ(stats.total("shop"), (ChoreCounts{7, 2, 1}));
    EXPECT_EQ(stats.total("mall"), (ChoreCounts{0, 0, 1}));
    EXPECT_EQ(stats.total(), (ChoreCounts{7, 2, 2}));
    EXPECT_THAT(stats.accounts(), ElementsAre("mall", "shop"));
    const auto days = stats.perDay("shop");
    ASSERT_EQ(days.size(), 30u);
    EXPECT_EQ(days[8].counts, (ChoreCounts{5, 1, 0}));  // 03-10
    EXPECT_EQ(days[28].counts, (ChoreCounts{2, 1, 1})); // 03-30
}

// Input fields and the exact CSV line they must produce, CRLF included.
struct CsvCase {
    std::vector<std::string> fields;
    std::string line;
};

class CsvLines : public testing::TestWithParam<CsvCase> {};

// Fields holding a comma, a quote or a line break are quoted, with inner quotes doubled. Fields
// starting with =, +, -, @ or a tab get a leading apostrophe, and that prefix sits inside the
// quotes when the field also needs quoting. An empty field list gives a bare CRLF.
TEST_P(CsvLines, QuoteWhatNeedsItAndDisarmFormulas) {
    EXPECT_EQ(csvLine(GetParam().fields), GetParam().line);
}

INSTANTIATE_TEST_SUITE_P(Cases, CsvLines,
                         testing::Values(CsvCase{{"1", "羊毛大衣", ""}, "1,羊毛大衣,\r\n"},
                                         CsvCase{{"a,b", "say \"hi\"", "two\r\nlines"},
                                                 "\"a,b\",\"say \"\"hi\"\"\",\"two\r\nlines\"\r\n"},
                                         CsvCase{{"=HYPERLINK(\"x\")", "+1", "-2", "@SUM(A1)", "\tx"},
                                                 "\"'=HYPERLINK(\"\"x\"\")\",'+1,'-2,'@SUM(A1),'\tx\r\n"},
                                         CsvCase{{"=a,b"}, "\"'=a,b\"\r\n"}, CsvCase{{}, "\r\n"}));

// 4500 rows, more than one page, so the writer must call the sink several times; only row 0 is
// marked as a fallback.
TEST_F(StoreFixture, ActivityCsvHasTheMarkTheHeaderAndEveryRowOfTheFilter) {
    std::vector<ActivityEntry> many;
    many.reserve(4500);
    for (int i = 0; i < 4500; ++i)
        many.push_back(
            ActivityEntry::relisted(1, std::to_string(i), "宝贝" + std::to_string(i), "1", i == 0));
    writePass(*m_db, "shop", makeDateTime(2024, 5, 1, 10), many);
    writePass(*m_db, "mall", makeDateTime(2024, 5, 2, 10), {ActivityEntry::rated("T1", "杯子", "好,很好")});

    std::string csv;
    ActivityFilter filter;
    filter.account = "shop";
    int writes = 0;
    writeActivityCsv(ActivityLog(*m_db), filter, [&](std::string_view text) {
        csv += text;
        ++writes;
    });
    EXPECT_GT(writes, 3); // a page at a time
    ASSERT_EQ(csv.rfind(kCsvByteOrderMark, 0), 0u);
    const std::string header =
        "编号,执行记录编号,时间,用户名,操作,仓库,宝贝编号,宝贝标题,件数,件数为999,交易编号,评语\r\n";
    EXPECT_EQ(csv.substr(kCsvByteOrderMark.size(), header.size()), header);
    std::vector<std::string> lines;
    // The file is split on CRLF; no field of these rows holds a line break, so the split gives
    // exactly one piece per row.
    for (std::size_t pos = kCsvByteOrderMark.size() + header.size(); pos < csv.size();) {
        const std::size_t end = csv.find("\r\n", pos);
        lines.push_back(csv.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 4500u);
    // Newest first: ID 4500 carries item 4499. The columns follow the header, and the fallback
    // column shows 否 here and 是 on the last line, for row 0.
    EXPECT_EQ(lines.front(), "4500,1,2024-05-01 10:00:00,shop,上架,1,4499,宝贝4499,1,否,,");
    EXPECT_EQ(lines.back(), "1,1,2024-05-01 10:00:00,shop,上架,1,0,宝贝0,1,是,,");

    filter = {};
    filter.kind = ActivityKind::Rate;
    csv.clear();
    writeActivityCsv(ActivityLog(*m_db), filter, [&](std::string_view text) { csv += text; });
    // The leading CRLF makes the search find a whole line; the comment holding a comma is quoted.
    EXPECT_NE(csv.find("\r\n4501,2,2024-05-02 10:00:00,mall,评价,,,杯子,,,T1,\"好,很好\"\r\n"),
              std::string::npos)
        << csv;
}

// Rows are written in the order given, times as yyyy-mm-dd hh:mm:ss, and an account starting with
// = gets the apostrophe prefix.
TEST(ExecLogCsv, ListsTheRowsGivenWithTheMarkAndHeader) {
    const std::string csv =
        execLogCsv({{3, makeDateTime(2024, 5, 1, 9, 5, 7), "shop", "上架 1 件,推荐 0 件,评价 0 件", true},
                    {1, makeDateTime(2024, 4, 30), "=cmd", "登录失败", true}});
    EXPECT_EQ(csv, std::string(kCsvByteOrderMark) +
                       "编号,时间,用户名,事件\r\n"
                       "3,2024-05-01 09:05:07,shop,\"上架 1 件,推荐 0 件,评价 0 件\"\r\n"
                       "1,2024-04-30 00:00:00,'=cmd,登录失败\r\n");
}
