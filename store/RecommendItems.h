#pragma once

#include "Database.h"

#include <string>
#include <vector>

namespace vendrel::store {

// One showcase candidate: an item on sale found by the latest scan of its account.
struct RecommendItem {
    std::string id;
    std::string title;      // UTF-8
    std::string listedText; // the listing time as the list showed it
    long long ageMs = 0;    // how long ago it was listed; the ranking key
};

// The showcase candidates of each account (table RecommendItems). Every value, the account name
// included, travels as a bound parameter. Only the given account's rows are ever touched.
class RecommendItems {
public:
    explicit RecommendItems(Database& db) : m_db(db) {}

    // Replaces the account's candidates by the items, in their order, stamped with now. An empty
    // list leaves the account's rows as they are: the next choice draws on the earlier scan. All
    // or nothing: a refused write (DbError) leaves the earlier rows.
    void refresh(const std::string& account, const std::vector<RecommendItem>& items, DateTime now);

    // The account's n best candidates, the longest listed first; candidates with an age of 5 ms or
    // less are never chosen, equal ages keep the order of the scan, n = 0 runs no query. Throws
    // DbError.
    std::vector<RecommendItem> best(const std::string& account, long long n) const;

private:
    Database& m_db;
};

} // namespace vendrel::store
