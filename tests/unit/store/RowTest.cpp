/*
 * Checks how a Row reads its columns: names match whatever their letter case, a null reads as
 * zero, false, empty text or day zero, values convert between integer, double and text, and an
 * unknown column throws a DbError that names it.
 */
#include "store/Database.h"

#include <gtest/gtest.h>

using namespace vendrel::store;

TEST(Row, ColumnsAreFoundWhateverTheLetterCase) {
    Row row;
    row.put("Endtime1", 39751.5);
    row.put("username", std::string("shop"));
    row.put("Remark", std::string("上架 1 件"));
    EXPECT_EQ(row.date("endtime1").days(), 39751.5);
    EXPECT_EQ(row.date("ENDTIME1").days(), 39751.5);
    EXPECT_EQ(row.text("UserName"), "shop");
    EXPECT_EQ(row.text("remark"), "上架 1 件");
    EXPECT_TRUE(row.has("REMARK"));
    EXPECT_FALSE(row.has("Remark2"));
}

TEST(Row, NullsReadAsZeroFalseEmptyAndDayZero) {
    Row row;
    row.put("x", Value{});
    EXPECT_TRUE(row.isNull("x"));
    EXPECT_EQ(row.integer("x"), 0);
    EXPECT_FALSE(row.yes("x"));
    EXPECT_EQ(row.text("x"), "");
    EXPECT_EQ(row.date("x").days(), 0.0);
}

TEST(Row, ValuesReadAcrossTypes) {
    Row row;
    row.put("i", 5LL);
    row.put("d", 2.75);
    row.put("s", std::string("12"));
    row.put("half", 0.5);
    EXPECT_EQ(row.text("i"), "5");
    EXPECT_EQ(row.date("i").days(), 5.0);
    // 2.75 reads as integer 2, not 3, so the conversion drops the fraction instead of rounding to
    // the nearest.
    EXPECT_EQ(row.integer("d"), 2);
    EXPECT_EQ(row.text("d"), "2.75");
    EXPECT_EQ(row.integer("s"), 12);
    // 0.5 still counts as yes, so yes() does not cut the value to an integer first.
    EXPECT_TRUE(row.yes("half"));
    EXPECT_TRUE(row.yes("i"));
}

TEST(Row, AMissingColumnFailsWithItsName) {
    Row row;
    row.put("a", 1LL);
    try {
        row.integer("goods_num");
        FAIL();
    } catch (const DbError& e) {
        EXPECT_STREQ(e.what(), "no such column: goods_num");
    }
    EXPECT_THROW(row.isNull("b"), DbError);
}
