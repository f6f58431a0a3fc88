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
        TimeCase{"plain_without_cell", false, "25.00", ":00"},
        // The cell's markers are each the first of their kind, whatever stands before them: the
        // time runs from the first "/>" and the date from the first "<td>".
        TimeCase{"marked_slash_before_cell", true, "<img /><td>2010-11-02<br />09:15</td>",
                 "2010-11-02 <td>2010-11-02<br />09:15:00"},
        TimeCase{"marked_break_before_cell", true, "<br>x<td>D<br />T</td>", "D T:00"},
        TimeCase{"marked_upper_case", true, "<TD>2010-11-02<BR />09:15</TD>", "2010-11-02 09:15:00"},
        TimeCase{"marked_time_not_closed", true, "<td>2010-11-02<br />09:15", "2010-11-02 :00"},
        // A byte that begins the closing comment marker, in text that is not that marker.
        TimeCase{"marked_closing_byte_in_text", true, gbk("<td>发货<br />09:15</td>"),
                 gbk("发货") + " 09:15:00"},
        TimeCase{"plain_close_before_cell", false, "</td><td>2010-11-02<br />09:15</td>",
                 "2010-11-02 09:15:00"}),
    [](const testing::TestParamInfo<TimeCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST(OnSalePage, RowsComeLastFirstWithTrimmedIdAndTitle) {
    const std::string chinese = gbk("加厚羽绒服 男款");
    const std::string page = "<html><body>\r\n<input type=\"checkbox\" id=\"J_SelectAll\" />\r\n" +
                             markedRow(" 101 ", " Blue shirt ", "<td>2010-11-02<br />09:15</td>") +
                             plainRow("102", chinese, "<td>2010-11-05<br />21:40</td>") +
                             markedRow("103", "Cap", "<td>2010-11-08<br />14:05</td>") + "</body></html>";
    const auto items = parseOnSaleItems(page);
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

// Pages whose markers sit where a walk that looks for them all at once could go wrong: at the
// page's end, at a vector's edge, past the row's end, in either case, or not at all.
struct SplitCase {
    const char* label;
    std::string page;
    std::vector<OnSaleItem> items; // last row first; views of literals
};

class RowSplit : public testing::TestWithParam<SplitCase> {};

TEST_P(RowSplit, GivesTheRowsValues) {
    const SplitCase& c = GetParam();
    const auto items = parseOnSaleItems(c.page);
    ASSERT_EQ(items.size(), c.items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(items[i].id, c.items[i].id);
        EXPECT_EQ(items[i].title, c.items[i].title);
        EXPECT_EQ(items[i].listedText, c.items[i].listedText);
    }
}

const std::string kMarkedCell = "<td>2010-11-02<br />09:15</td>";

// A row whose edit link closes the page, with nothing after it.
std::string rowAtPageEnd() {
    const std::string row = markedRow("401", "last", kMarkedCell);
    return row.substr(0, row.find(kEditLink) + kEditLink.size());
}

// Both time layouts' start markers inside the row, their end markers only in the next row.
std::string endsInNextRow() {
    return rowStart("501", "open") + gbk("<!--取消上下架之后修改为发布时间-->") +
           "<td width=\"10%\" align=\"right\"><td>2010-11-03<br />10:00</td>" + kEditLink + "\r\n" +
           markedRow("502", "next", kMarkedCell) + "<td class=\"col-right\">";
}

INSTANTIATE_TEST_SUITE_P(
    OnSalePage, RowSplit,
    testing::Values(
        SplitCase{"row_end_at_page_end", rowAtPageEnd(), {{"401", "last", "2010-11-02 09:15:00"}}},
        SplitCase{"row_end_cut_short", rowAtPageEnd().substr(0, rowAtPageEnd().size() - 1), {}},
        SplitCase{"time_ends_in_next_row",
                  endsInNextRow(),
                  {{"502", "next", "2010-11-02 09:15:00"}, {"501", "open", ":00"}}},
        // The marked layout's start without its end: the time is the plain layout's, found after it.
        SplitCase{"marked_unclosed_plain_after",
                  rowStart("601", "both") + gbk("<!--取消上下架之后修改为发布时间-->") +
                      "<td width=\"10%\" align=\"right\"><td> 2010-11-04<br />11:30 </td>\r\n"
                      "<td class=\"col-right\">" +
                      kEditLink + "</td></tr>\r\n" + std::string(100, ' '),
                  {{"601", "both", "2010-11-04 11:30:00"}}},
        // Markers right after the edit link belong to no row, on a page long enough to be read a
        // vector at a time.
        SplitCase{"values_after_row_end",
                  "class=\"selector\" name=\"selectedIds\" value=\"\">" + kEditLink +
                      "<input type=\"hidden\" name=\"recommend:9\" title=\"after\"" +
                      gbk("<!--取消上下架之后修改为发布时间-->") + kMarkedCell + gbk("<!--发布时间end-->") +
                      std::string(200, ' '),
                  {{"", "", ":00"}}},
        // The edit link ends a row only as written: one in capitals is row text, read a vector at
        // a time.
        SplitCase{"edit_link_in_capitals",
                  "class=\"selector\" name=\"selectedIds\" value=\"\">" + gbk("<a TITLE=\"\">编辑宝贝</a>") +
                      "<input type=\"hidden\" name=\"recommend:9\">" + kEditLink + std::string(200, ' '),
                  {{"9", "", ":00"}}},
        SplitCase{"no_time_no_id",
                  "class=\"selector\" name=\"selectedIds\" value=\"x\" title=\" t \" " + kEditLink,
                  {{"", "t", ":00"}}},
        // Values are found whatever the case of their markers' letters; the row pattern is not, nor
        // the "<br />" read as a blank.
        SplitCase{"upper_case_markers",
                  "class=\"selector\" name=\"selectedIds\" value=\"\"><INPUT TYPE=\"HIDDEN\" "
                  "NAME=\"RECOMMEND:77\"><a TITLE=\"Up\"><TD WIDTH=\"10%\" ALIGN=\"RIGHT\"><TD>1<BR />2</TD>"
                  "<TD CLASS=\"COL-RIGHT\">" +
                      kEditLink + "CLASS=\"SELECTOR\" NAME=\"SELECTEDIDS\" VALUE=\"" + kEditLink,
                  {{"77", "Up", "1<BR />2:00"}}}),
    [](const testing::TestParamInfo<SplitCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST(OnSalePage, AHugePageGivesEveryRow) {
    // Rows of both layouts with fillers of every length from 0 to 130 bytes between and inside
    // them, so the markers fall at every offset of the walk's vectors.
    std::string page = "<html>";
    const int rows = 3000;
    for (int i = 0; i < rows; ++i) {
        const std::string id = std::to_string(100000 + i);
        const std::string filler(static_cast<std::size_t>(i % 131), i % 2 == 0 ? ' ' : '\x80');
        const std::string cell = "<td>2010-11-" + std::to_string(10 + i % 20) + "<br />09:15</td>";
        page += filler + (i % 3 == 0 ? plainRow(id, filler + "t" + id, cell) : markedRow(id, "t" + id, cell));
    }
    const auto items = parseOnSaleItems(page + "</html>");
    ASSERT_EQ(items.size(), static_cast<std::size_t>(rows));
    for (int i = 0; i < rows; ++i) {
        const OnSaleItem item = items[static_cast<std::size_t>(rows - 1 - i)];
        ASSERT_EQ(item.id, std::to_string(100000 + i));
        ASSERT_EQ(item.listedText, "2010-11-" + std::to_string(10 + i % 20) + " 09:15:00");
    }
    EXPECT_EQ(items[items.size() - 1].title, "t100000");
}

TEST(OnSalePage, PagesReadIntoOneListKeepTheirRowsAfterThePagesAreGone) {
    automation::OnSaleItems items;
    {
        std::string first = markedRow("11", "one", kMarkedCell) + plainRow("12", "two", kMarkedCell);
        items.readPage(first);
        first.assign(first.size(), 'x');
    }
    // A second page with far more text than the first, so the list's text is moved.
    std::string second;
    for (int i = 0; i < 200; ++i)
        second += markedRow(std::to_string(1000 + i), std::string(100, 'a'), kMarkedCell);
    items.readPage(second);
    second.clear();
    second.shrink_to_fit();

    ASSERT_EQ(items.size(), 202u);
    std::vector<std::string> ids;
    for (const OnSaleItem item : items)
        ids.emplace_back(item.id);
    EXPECT_EQ(ids[0], "12");
    EXPECT_EQ(ids[1], "11");
    EXPECT_EQ(ids[2], "1199");
    EXPECT_EQ(ids[201], "1000");
    EXPECT_EQ(items[0].title, "two");
    EXPECT_EQ(items[1].listedText, "2010-11-02 09:15:00");
    EXPECT_EQ(items[2].title, std::string(100, 'a'));
    EXPECT_EQ(items[201].listedText, "2010-11-02 09:15:00");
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
