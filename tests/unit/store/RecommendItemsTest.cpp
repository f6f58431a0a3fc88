/*
 * Tests the RecommendItems table: refresh replaces one account's rows with a scanned list stamped
 * with a time, and best returns up to n of that account's items, largest ageMs first. The fixture
 * seeds three accounts whose names hold a quote and a percent sign, so the tests also show that
 * names are bound as plain values.
 */
#include "StoreFixture.h"

#include "store/RecommendItems.h"

#include <string>
#include <vector>

using namespace vendrel::store;
using vendrel::test::StoreFixture;

namespace {

// Builds an item whose title comes from its id; every item has the same listed text.
RecommendItem item(const std::string& id, long long ageMs) {
    return {id, "宝贝 " + id, "2010-11-02 09:15:00", ageMs};
}

std::vector<std::string> ids(const std::vector<RecommendItem>& items) {
    std::vector<std::string> out;
    out.reserve(items.size());
    for (const auto& i : items)
        out.push_back(i.id);
    return out;
}

// Counts an account's rows with direct SQL, independently of RecommendItems' own queries.
long long rowsOf(Database& db, const std::string& account) {
    return db.query("SELECT count(*) AS n FROM RecommendItems WHERE UserName = ?", {account})
        .at(0)
        .integer("n");
}

class RecommendItemsTable : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        // "o'shop" would break a statement that spliced the name between quotes; "shop%" would
        // widen a LIKE; both are names like any other here.
        table().refresh("o'shop", {item("a1", 9000), item("a2", 5), item("a3", 6), item("a4", 9000)},
                        DateTime::fromDays(45000.5));
        table().refresh("shop%", {item("b1", 7000)}, DateTime::fromDays(45000.5));
        table().refresh("shop", {item("c1", 100), item("c2", 3000000000LL), item("c3", 2000)},
                        DateTime::fromDays(45000.5));
    }
    RecommendItems table() { return RecommendItems(*m_db); }
};

// With n=10, "o'shop" returns three of its four items: the age-5 item a2 is left out, while the
// age-6 item a3 is kept. a1 and a4 tie at 9000, so n=1 keeps only a1. In "shop", 3000000000
// exceeds the 32-bit signed range, yet it still ranks first.
TEST_F(RecommendItemsTable, BestByAgeWithinOneAccount) {
    struct Case {
        const char* account;
        long long n;
        std::vector<std::string> ids;
    } cases[] = {
        {"o'shop", 10, {"a1", "a4", "a3"}}, // age 5 is never chosen, 6 is
        {"o'shop", 1, {"a1"}},              // ties with the n-th are cut: the scan's order wins
        {"o'shop", 2, {"a1", "a4"}},
        {"o'shop", 0, {}},
        {"shop", 2, {"c2", "c3"}}, // 3e9 ms (~35 days) outranks 2 s: 64-bit ages
        {"shop%", 5, {"b1"}},
        {"nobody", 5, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.account) + " n=" + std::to_string(c.n));
        EXPECT_EQ(ids(table().best(c.account, c.n)), c.ids);
    }
    const auto best = table().best("shop", 1);
    ASSERT_EQ(best.size(), 1u);
    EXPECT_EQ(best[0].title, "宝贝 c2");
    EXPECT_EQ(best[0].listedText, "2010-11-02 09:15:00");
    EXPECT_EQ(best[0].ageMs, 3000000000LL);
}

// Refreshing "shop" leaves the other two accounts' row counts as they were. The remaining row's
// AddTime is the new refresh time.
TEST_F(RecommendItemsTable, RefreshReplacesOnlyThatAccountsRows) {
    table().refresh("shop", {item("c9", 42)}, DateTime::fromDays(45001.25));
    EXPECT_EQ(ids(table().best("shop", 10)), std::vector<std::string>{"c9"});
    EXPECT_EQ(rowsOf(*m_db, "o'shop"), 4);
    EXPECT_EQ(rowsOf(*m_db, "shop%"), 1);
    const auto rows = m_db->query("SELECT AddTime FROM RecommendItems WHERE UserName = 'shop'");
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_DOUBLE_EQ(rows[0].date("AddTime").days(), 45001.25);

    // An empty scan leaves the rows of the last one.
    table().refresh("shop", {}, DateTime::fromDays(45002));
    EXPECT_EQ(ids(table().best("shop", 10)), std::vector<std::string>{"c9"});
}

// The trigger aborts the insert of "bad" after "c7". Because the earlier rows c2, c3 and c1
// survive and c7 does not, a refresh is all or nothing.
TEST_F(RecommendItemsTable, RefusedWriteKeepsTheEarlierRows) {
    m_db->exec("CREATE TRIGGER refuse BEFORE INSERT ON RecommendItems WHEN NEW.ItemID = 'bad' "
               "BEGIN SELECT RAISE(ABORT, 'refused'); END");
    EXPECT_THROW(table().refresh("shop", {item("c7", 1), item("bad", 1)}, DateTime::fromDays(45003)),
                 DbError);
    EXPECT_EQ(ids(table().best("shop", 10)), (std::vector<std::string>{"c2", "c3", "c1"}));
}

} // namespace
