#include "automation/OnSalePage.h"

#include "market/Gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;
using automation::OnSaleItem;
using automation::parseOnSaleItems;

namespace {

std::string gbk(const std::string& utf8) {
    return market::utf8ToGbk(utf8);
}

std::string rowStart(const std::string& id, const std::string& title) {
    return "<tr><td><input type=\"checkbox\" class=\"selector\" name=\"selectedIds\" value=\"" + id +
           "\" />\r\n<input type=\"hidden\" name=\"recommend:" + id +
           "\" value=\"0\" /></td>\r\n<td><a href=\"x\" "
           "title=\"" +
           title + "\"><img /></a></td>\r\n";
}

const std::string kEditLink = gbk("<a href=\"edit\" target=\"_blank\" title=\"\">编辑宝贝</a>");

// The time between the two comment markers: date before <br />, time after it.
std::string markedRow(const std::string& id, const std::string& title, const std::string& cell) {
    return rowStart(id, title) + gbk("<!--取消上下架之后修改为发布时间-->") + cell +
           gbk("<!--发布时间end-->\r\n") + "<td class=\"col-op\">" + kEditLink + "</td></tr>\r\n";
}

// The time in the first cell after the right-aligned one.
std::string plainRow(const std::string& id, const std::string& title, const std::string& cell) {
    return rowStart(id, title) + "<td width=\"10%\" align=\"right\">" + cell +
           "</td>\r\n<td class=\"col-right\">" + kEditLink + "</td></tr>\r\n";
}

struct TimeCase {
    const char* label;
    bool marked;
    std::string cell;
    std::string listed;
};

class TimeCell : public testing::TestWithParam<TimeCase> {};

TEST_P(TimeCell, GivesTheListingTimeText) {
    const TimeCase& c = GetParam();
    const std::string page = c.marked ? markedRow("7", "t", c.cell) : plainRow("7", "t", c.cell);
    const auto items = parseOnSaleItems(page);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(items[0].listedText, c.listed);
}

INSTANTIATE_TEST_SUITE_P(
    OnSalePage, TimeCell,
    testing::Values(
        TimeCase{"marked", true, "\r\n<td>2010-11-02<br />09:15</td>\r\n", "2010-11-02 09:15:00"},
        // Nothing is trimmed in the marked layout.
        TimeCase{"marked_padded", true, "<td> 2010-11-02<br />09:15 </td>", " 2010-11-02 09:15 :00"},
        TimeCase{"marked_empty_cell", true, "<td></td>", " :00"},
        TimeCase{"plain", false, "<table><tr><td>\r\n   2010-11-02<br />09:15\r\n </td></tr></table>",
                 "2010-11-02 09:15:00"},
        TimeCase{"plain_no_break", false, "<td>2010-11-02</td>", "2010-11-02:00"},
        TimeCase{"plain_two_breaks", false, "<td>2010-11-02<br />09<br />15</td>", "2010-11-02 09 15:00"},
        TimeCase{"plain_without_cell", false, "25.00", ":00"}),
    [](const testing::TestParamInfo<TimeCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST(OnSalePage, RowsComeLastFirstWithTrimmedIdAndTitle) {
    const std::string chinese = gbk("加厚羽绒服 男款");
    const std::string page = "<html><body>\r\n<input type=\"checkbox\" id=\"J_SelectAll\" />\r\n" +
                             markedRow(" 101 ", " Blue shirt ", "<td>2010-11-02<br />09:15</td>") +
                             plainRow("102", chinese, "<td>2010-11-05<br />21:40</td>") +
                             markedRow("103", "Cap", "<td>2010-11-08<br />14:05</td>") + "</body></html>";
    const std::vector<OnSaleItem> items = parseOnSaleItems(page);
    ASSERT_EQ(items.size(), 3u);
    EXPECT_EQ(items[0].id, "103");
    EXPECT_EQ(items[1].id, "102");
    EXPECT_EQ(items[1].title, chinese);
    EXPECT_EQ(items[1].listedText, "2010-11-05 21:40:00");
    EXPECT_EQ(items[2].id, "101");
    EXPECT_EQ(items[2].title, "Blue shirt");
}

TEST(OnSalePage, ARowEndsAtItsFirstEditLink) {
    // A box without its edit link runs on to the next row's link: one match, the first row's values
    // and the second row's time (the markers are searched from the start of the match).
    const std::string broken = rowStart("201", "first") + "<td>no link</td></tr>\r\n";
    const auto items =
        parseOnSaleItems(broken + markedRow("202", "second", "<td>2010-11-02<br />09:15</td>") +
                         markedRow("203", "third", "<td>2010-11-03<br />10:00</td>"));
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[1].id, "201");
    EXPECT_EQ(items[1].title, "first");
    EXPECT_EQ(items[1].listedText, "2010-11-02 09:15:00");
    EXPECT_EQ(items[0].id, "203");
    // No rows, or a page cut off inside a row: nothing.
    EXPECT_TRUE(parseOnSaleItems("").empty());
    EXPECT_TRUE(parseOnSaleItems(rowStart("301", "cut")).empty());
}

TEST(OnSalePage, TokenAndPageCount) {
    const std::string head = "<script>\r\nvar max_page     = ";
    struct Case {
        std::string page;
        long long count;
    } cases[] = {
        {head + "9;\r\n</script>", 9},
        {head + " 12 ;", 12},
        {head + "0;", 0},
        {head + "x;", 1},
        {head + ";", 1},
        {"var max_page = 9;", 1}, // one blank before "=": not the marker
        {"", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        EXPECT_EQ(automation::onSalePageCount(c.page), c.count);
    }
    EXPECT_EQ(automation::onSaleFormToken("<INPUT name='_tb_token_' type='hidden' value='Tk9'>"), "Tk9");
    EXPECT_EQ(automation::onSaleFormToken("<input name=\"_tb_token_\" value=\"Tk9\">"), "");
}

} // namespace
