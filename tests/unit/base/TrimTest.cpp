/*
 * Checks trimmed, which cuts the chosen bytes from both ends of a text and returns a view into it,
 * never cutting inside it.
 */
#include "base/Trim.h"

#include <gtest/gtest.h>

#include <string>

namespace vendrel::base {
namespace {

TEST(Trimmed, RemovesBlanksAndControlsAtBothEndsOnly) {
    EXPECT_EQ(trimmed(""), "");
    EXPECT_EQ(trimmed(" \t\r\n"), "");
    EXPECT_EQ(trimmed("  a b  "), "a b");
    EXPECT_EQ(trimmed("\x01店铺\x1f"), "店铺");
    EXPECT_EQ(trimmed("\xE3\x80\x80x"), "\xE3\x80\x80x") << "multi-byte characters are never cut";
}

// SpacesAndTabs leaves CR, LF and other control bytes at the ends in place.
TEST(Trimmed, SpacesAndTabsKeepOtherControls) {
    EXPECT_EQ(trimmed(" \tv a l\t ", TrimSet::SpacesAndTabs), "v a l");
    EXPECT_EQ(trimmed("\r\nv\x01", TrimSet::SpacesAndTabs), "\r\nv\x01");
    EXPECT_EQ(trimmed("  ", TrimSet::SpacesAndTabs), "");
}

// The view points into the argument, so the string must outlive the view.
TEST(Trimmed, ViewsTheArgument) {
    const std::string text = "  name ";
    const std::string_view view = trimmed(text);
    EXPECT_EQ(view.data(), text.data() + 2);
    EXPECT_EQ(view.size(), 4u);
}

} // namespace
} // namespace vendrel::base
