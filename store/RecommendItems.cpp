/*
 * Keeps each account's showcase candidates in table RecommendItems and reads back the best of
 * them. refresh swaps an account's whole set inside one transaction. best ranks that account's
 * rows by RemainTime and rebuilds each RecommendItem through Row's converting getters.
 */
#include "RecommendItems.h"

namespace vendrel::store {

void RecommendItems::refresh(const std::string& account, const std::vector<RecommendItem>& items,
                             DateTime now) {
    if (items.empty())
        return;
    m_db.transaction([&] {
        // The delete and the inserts share one transaction, so an insert that fails also brings
        // back the deleted rows.
        m_db.execute("DELETE FROM RecommendItems WHERE UserName = ?", {account});
        for (const RecommendItem& item : items)
            m_db.execute("INSERT INTO RecommendItems (UserName, ItemID, ItemName, RemainTimeStr, RemainTime, "
                         "AddTime) VALUES (?, ?, ?, ?, ?, ?)",
                         {account, item.id, item.title, item.listedText, item.ageMs, toValue(now)});
    });
}

std::vector<RecommendItem> RecommendItems::best(const std::string& account, long long n) const {
    if (n <= 0)
        return {};
    // rowid keeps ties in the order the scan wrote them.
    const auto rows =
        m_db.query("SELECT ItemID, ItemName, RemainTimeStr, RemainTime FROM RecommendItems "
                   "WHERE RemainTime > 5 AND UserName = ? ORDER BY RemainTime DESC, rowid LIMIT ?",
                   {account, n});
    std::vector<RecommendItem> items;
    // LIMIT caps the rows at n, so this reserve stays small even for a large n.
    items.reserve(rows.size());
    for (const Row& row : rows)
        items.push_back(
            {row.text("ItemID"), row.text("ItemName"), row.text("RemainTimeStr"), row.integer("RemainTime")});
    return items;
}

} // namespace vendrel::store
