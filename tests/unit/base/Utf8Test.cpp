/*
 * Checks that utf8Length counts UTF-8 characters, not bytes, so a multi-byte character counts
 * once.
 */
#include "base/Utf8.h"

#include <gtest/gtest.h>

namespace vendrel::base {
namespace {

TEST(Utf8Length, CountsCharactersNotBytes) {
    EXPECT_EQ(utf8Length(""), 0u);
    EXPECT_EQ(utf8Length("abc"), 3u);
    EXPECT_EQ(utf8Length("包邮"), 2u);
    EXPECT_EQ(utf8Length("a\xF0\x9F\x98\x80z"), 3u) << "a four-byte character counts once";
}

} // namespace
} // namespace vendrel::base
