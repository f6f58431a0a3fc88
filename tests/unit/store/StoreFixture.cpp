/*
 * Initialises and opens a data file in a temporary home with the fixed key; openAnother opens a
 * further connection on that file.
 */
#include "StoreFixture.h"

#include "store/DataFile.h"

namespace vendrel::test {

const std::string StoreFixture::kKey = "mirrowfenbak";

void StoreFixture::SetUp() {
    ASSERT_TRUE(store::initDataFile(m_home.path(), kKey));
    auto opened = store::openDataFile(m_home.path(), kKey);
    ASSERT_TRUE(opened.db) << opened.error;
    m_db = std::move(opened.db);
}

std::unique_ptr<store::Database> StoreFixture::openAnother() const {
    return store::Database::open(m_db->path(), kKey);
}

} // namespace vendrel::test
