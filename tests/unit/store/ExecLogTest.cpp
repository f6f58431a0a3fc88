/*
 * Exercises ExecLog against the fixture's database. It writes rows with writeExecLog, then reads
 * them back through executedView, allView, unorderedView and newestPerAccount, and removes them
 * with deleteRow and deleteAll. Most tests share 170 rows whose IDs rise with their times, so ID
 * order is also time order. Other tests drop or reshape the ExcLog table to see how write and read
 * failures surface, and one writes through a second connection.
 */
#include "StoreFixture.h"

#include "store/ExecLog.h"

using namespace vendrel::store;
using vendrel::test::StoreFixture;

namespace {

std::vector<long long> ids(const std::vector<ExecLogEntry>& rows) {
    std::vector<long long> result;
    result.reserve(rows.size());
    for (const auto& r : rows)
        result.push_back(r.id);
    return result;
}

} // namespace

// 170 rows: every eighth of the first 160 did nothing (20 rows), the other 150 did something.
class ExecLogViews : public StoreFixture {
protected:
    // Row i is written at i minutes after day 45000 for account "shop" + i % 3, so IDs 1..170 rise
    // with time. Inserting each flagged ID at the front reverses the write order.
    void SetUp() override {
        StoreFixture::SetUp();
        ExecLog log(*m_db);
        for (int i = 0; i < 170; ++i) {
            const bool executed = !(i % 8 == 0 && i < 160);
            const auto row =
                log.writeExecLog("shop" + std::to_string(i % 3), "上架 " + std::to_string(i) + " 件",
                                 executed, DateTime::fromDays(45000) + std::chrono::minutes(i));
            if (executed)
                m_flagged.insert(m_flagged.begin(), row.id);
        }
    }
    std::vector<long long> m_flagged; // newest first
};

TEST_F(ExecLogViews, ExecutedViewListsTheNewestHundredFlaggedRows) {
    ASSERT_EQ(m_flagged.size(), 150u);
    const auto rows = ExecLog(*m_db).executedView();
    // Only 100 of the 150 flagged rows come back.
    EXPECT_EQ(ids(rows), std::vector<long long>(m_flagged.begin(), m_flagged.begin() + 100));
    for (const auto& r : rows)
        EXPECT_TRUE(r.executed);
}

TEST_F(ExecLogViews, AllViewListsEveryRowNewestFirst) {
    const auto rows = ExecLog(*m_db).allView();
    ASSERT_EQ(rows.size(), 170u);
    for (std::size_t i = 0; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].id, 170 - static_cast<long long>(i));
    const auto& oldest = rows.back();
    EXPECT_EQ(oldest.username, "shop0");
    EXPECT_EQ(oldest.remark, "上架 0 件");
    EXPECT_FALSE(oldest.executed);
    EXPECT_EQ(oldest.executedAt, DateTime::fromDays(45000));
}

// Rows 168, 169 and 170 are the newest of shop0, shop1 and shop2 (IDs start at 1 for i = 0).
TEST_F(ExecLogViews, NewestPerAccountGivesEachAccountsLastRow) {
    ExecLog log(*m_db);
    const auto newest = log.newestPerAccount();
    ASSERT_EQ(newest.size(), 3u);
    // The last rows are i = 167, 168 and 169, which belong to shop2, shop0 and shop1 and have IDs
    // 168, 169 and 170.
    EXPECT_EQ(newest.at("shop0").id, 169);
    EXPECT_EQ(newest.at("shop1").id, 170);
    EXPECT_EQ(newest.at("shop2").id, 168);
    EXPECT_EQ(newest.at("shop1").executedAt, DateTime::fromDays(45000) + std::chrono::minutes(169));
    log.deleteRow(170);
    // Once ID 170 is gone, shop1's newest is i = 166, whose ID is 167.
    EXPECT_EQ(log.newestPerAccount().at("shop1").id, 167);
    log.deleteAll();
    EXPECT_TRUE(log.newestPerAccount().empty());
}

TEST_F(ExecLogViews, DeleteOneAndDeleteAll) {
    ExecLog log(*m_db);
    log.deleteRow(m_flagged.front());
    auto all = ids(log.allView());
    EXPECT_EQ(all.size(), 169u);
    EXPECT_EQ(std::count(all.begin(), all.end(), m_flagged.front()), 0);
    // The second-newest flagged row moves to the front.
    EXPECT_EQ(log.executedView().front().id, m_flagged[1]);

    log.deleteAll();
    EXPECT_TRUE(log.allView().empty());
    EXPECT_TRUE(log.unorderedView().empty());

    // The engine keeps counting: a row written after deleting all is not numbered 1 again.
    const auto next = log.writeExecLog("shop", "推荐 1 件", false, DateTime::fromDays(46000));
    EXPECT_EQ(next.id, 171);
    EXPECT_EQ(ids(log.unorderedView()), std::vector<long long>{171});
    // The new row was written with the flag false.
    EXPECT_TRUE(log.executedView().empty());
}

TEST_F(ExecLogViews, UnorderedViewHasNoFilter) {
    EXPECT_EQ(ExecLog(*m_db).unorderedView().size(), 170u);
}

using ExecLogWriter = StoreFixture;

TEST_F(ExecLogWriter, ReturnsTheRowItWrote) {
    ExecLog log(*m_db);
    // The milliseconds must survive storage, since executedAt is compared exactly.
    const DateTime now = makeDateTime(2024, 6, 1, 23, 59, 59, 999);
    const auto row = log.writeExecLog("店铺", "登录失败！请检查您的用户名、密码或网络: timeout", true, now);
    const auto stored = log.allView().at(0);
    EXPECT_EQ(stored.id, row.id);
    EXPECT_EQ(stored.executedAt, now);
    EXPECT_EQ(stored.username, "店铺");
    EXPECT_EQ(stored.remark, row.remark);
    EXPECT_TRUE(stored.executed);
    EXPECT_TRUE(row.executed);
}

TEST_F(ExecLogWriter, ARowThatCannotBeWrittenThrowsWithTheEnginesReason) {
    // With the table gone, a write throws DbError whose message names the table, and reads throw
    // as well.
    m_db->exec("DROP TABLE ExcLog");
    ExecLog log(*m_db);
    try {
        log.writeExecLog("shop", "上架 1 件", true, DateTime::fromDays(45000));
        ADD_FAILURE() << "the write did not fail";
    } catch (const DbError& e) {
        EXPECT_NE(std::string(e.what()).find("ExcLog"), std::string::npos) << e.what();
    }
    EXPECT_THROW(log.allView(), DbError);
}

TEST_F(ExecLogWriter, KeepsTheRowWhenOnlyTheFlagCannotBeWritten) {
    m_db->exec("DROP TABLE ExcLog");
    // The recreated table has no isExec column. The row is still inserted, but the returned row
    // reports not executed and the reason goes to flagFailure.
    m_db->exec(
        "CREATE TABLE ExcLog (ID INTEGER PRIMARY KEY AUTOINCREMENT, ExceuteDateTime REAL, username TEXT, "
        "Remark TEXT)");
    std::string flagFailure;
    const auto row =
        ExecLog(*m_db).writeExecLog("shop", "上架 1 件", true, DateTime::fromDays(45000), &flagFailure);
    EXPECT_FALSE(row.executed);
    EXPECT_NE(flagFailure.find("isExec"), std::string::npos) << flagFailure;
    const auto stored = m_db->query("SELECT * FROM ExcLog");
    ASSERT_EQ(stored.size(), 1u);
    EXPECT_EQ(stored[0].text("remark"), "上架 1 件");
}

TEST_F(ExecLogWriter, WritesFromAnotherConnectionShowOnTheFirst) {
    // A second connection to the same database; its committed write must be visible to m_db.
    auto worker = openAnother();
    ExecLog(*worker).writeExecLog("shop", "上架 2 件", true, DateTime::fromDays(45000));
    EXPECT_EQ(ExecLog(*m_db).executedView().size(), 1u);
}
