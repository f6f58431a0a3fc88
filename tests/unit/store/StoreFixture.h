#pragma once

#include "TempDir.h"

#include "store/Database.h"

#include <gtest/gtest.h>

#include <memory>

namespace vendrel::test {

// A home folder with a freshly initialised data file, opened.
class StoreFixture : public testing::Test {
protected:
    void SetUp() override;
    // Opens a second connection on the same file, as the worker does.
    std::unique_ptr<store::Database> openAnother() const;

    static const std::string kKey;
    TempDir m_home;
    std::unique_ptr<store::Database> m_db;
};

} // namespace vendrel::test
