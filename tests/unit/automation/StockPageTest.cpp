/*
 * Checks parseStockPage against warehouse pages built from a fixed head and per-item fragments. A
 * row runs from its selectedIds checkbox to the up-shelf submit button and gives an item's id and
 * title. Its quantity sits in a separate onfocus input that may stand anywhere in the page and is
 * matched to the row by id. Items come back last row first, alongside the page's x_id and
 * _tb_token_ values and whether the page holds the form.
 */
#include "automation/StockPage.h"

#include "market/Gbk.h"
#include "market/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;
using automation::parseStockPage;
using automation::StockItem;

namespace {

// One item's row: the checkbox holding the id, the link whose title carries the title, the
// goods_num input, and the up-shelf button whose name closes the row. A row without that button
// gives no item.
std::string row(const std::string& id, const std::string& title) {
    return "<tr><td><input name=\"selectedIds\" type=\"checkbox\" value=\"" + id +
           "\"></td>\r\n<td><a href=\"http://item/" + id + "\" title=\"" + title + "\">" + title +
           "</a></td>\r\n<td><input type=\"text\" id=\"goods_num:" + id +
           "\" size=\"4\"></td>\r\n<td><input type=\"submit\" name=\"event_submit_do_up_shelf_single\">"
           "</td></tr>\r\n";
}

// The input that carries an item's quantity, apart from its row. Only the default of two blanks
// before value forms the marker the parser looks for; one blank gives an input whose value is
// never read.
std::string quantityInput(const std::string& id, const std::string& value, const std::string& blanks = "  ") {
    return "<input onfocus=\"whenChangeGoodsNum('" + id + "')\"" + blanks + "value=\"" + value + "\">\r\n";
}

// x_id is quoted with double quotes and _tb_token_ with single quotes, so every test reads both
// quote styles.
const std::string kHead = "<html><form><input type=hidden name=\"x_id\" value=\"X42\">\r\n"
                          "<input name='_tb_token_' type='hidden' value='tok3n'>\r\n";

} // namespace

// Rows 101, 102 and 103 come back as 103, 102, 101. The GBK title passes through as its bytes,
// with no decoding.
TEST(StockPage, ReadsTokenXIdAndRowsWithTheLastRowFirst) {
    const std::string chinese = market::utf8ToGbk("红色 连衣裙");
    const std::string page = kHead + row("101", "Blue shirt") + quantityInput("101", "7") +
                             row("102", chinese) + quantityInput("102", "3") + row("103", "Cap") +
                             quantityInput("103", "12") + "</form></html>";
    const auto result = parseStockPage(page);
    EXPECT_EQ(result.xId, "X42");
    EXPECT_EQ(result.token, "tok3n");
    EXPECT_EQ(result.items, (std::vector<StockItem>{
                                {"103", "Cap", "12"}, {"102", chinese, "3"}, {"101", "Blue shirt", "7"}}));
}

TEST(StockPage, QuantityIsLookedUpInTheWholePage) {
    // Inputs before their row, an input with one blank only (not the marker), a doubled input (the
    // first one counts) and an id whose letters differ in case from its input (markers ignore case).
    const std::string page = kHead + quantityInput("202", "5") + quantityInput("202", "9") +
                             quantityInput("201", "8", " ") + row("201", "a") + row("202", "b") +
                             row("ab3", "c") + quantityInput("AB3", "4") + row("204", "d") +
                             "<input onfocus=\"whenChangeGoodsNum('204')\"  value=\"unterminated";
    const auto got = parseStockPage(page).items;
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[3].quantity, "");  // 201: one blank before value
    EXPECT_EQ(got[2].quantity, "5"); // 202: first input wins
    EXPECT_EQ(got[1].quantity, "4"); // ab3 found as AB3
    EXPECT_EQ(got[0].quantity, "");  // 204: no closing quote
}

// Forty rows are checked against what a plain search of the whole page for the full two-blank
// marker, up to the next double quote, finds for each id.
TEST(StockPage, AgreesWithTheWholePageSearchItReplaces) {
    std::string page = kHead;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        const std::string id = (i % 3 == 0 ? "x" : "") + std::to_string(1000 + i);
        ids.push_back(id);
        page += row(id, "t" + std::to_string(i));
        // Every third id starts with a lowercase x (i = 0 gives x1000, i = 1 gives 1001). Rows
        // with i a multiple of 4 get no input, so their quantity stays empty. Even i writes the
        // input with a capital X, so x1006 meets X1006 while 1002 meets X1002, another id. An i
        // that is a multiple of 5 gets one blank only.
        if (i % 4 != 0)
            page += quantityInput(i % 2 ? id : "X" + id.substr(id[0] == 'x' ? 1 : 0), std::to_string(i),
                                  i % 5 == 0 ? " " : "  ");
    }
    const auto got = parseStockPage(page).items;
    ASSERT_EQ(got.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const StockItem& item = got[ids.size() - 1 - i];
        EXPECT_EQ(item.id, ids[i]);
        const std::string expected =
            market::textBetween(page, "onfocus=\"whenChangeGoodsNum('" + ids[i] + "')\"  value=\"", "\"");
        EXPECT_EQ(item.quantity, expected) << ids[i];
    }
}

TEST(StockPage, MissingMarkersGiveEmptyValues) {
    struct Case {
        const char* name;
        std::string page;
        std::vector<StockItem> items;
    } cases[] = {
        {"empty page", "", {}},
        {"no form values", "<html>" + row("7", "x") + "</html>", {{"7", "x", ""}}},
        {"row without id or title",
         kHead + "<input name=\"selectedIds\"><b>event_submit_do_up_shelf_single</b>",
         {{"", "", ""}}},
        // A title is the page's bytes, line breaks included: it stays one item.
        {"title with a line break", kHead + row("8", "a\r\nb"), {{"8", "a\r\nb", ""}}},
        {"row never closed", kHead + "<input name=\"selectedIds\" id=\"goods_num:5\">", {}},
        {"markers are case-sensitive for rows",
         kHead + "<INPUT name=\"selectedIds\">event_submit_do_up_shelf_single",
         {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(parseStockPage(c.page).items, c.items);
    }
    const auto noHead = parseStockPage("<html>" + row("7", "x"));
    EXPECT_EQ(noHead.xId, "");
    EXPECT_EQ(noHead.token, "");
}

// hasForm follows the x_id input: a page with it has the form even when its value is empty, and a
// login page or an empty page does not.
TEST(StockPage, TellsAnEmptyCategoryFromAnotherPage) {
    EXPECT_TRUE(parseStockPage(kHead + "</form></html>").hasForm);
    // x_id given an empty value is still the warehouse form.
    EXPECT_TRUE(parseStockPage("<input type=hidden name=\"x_id\" value=\"\">").hasForm);
    EXPECT_FALSE(parseStockPage("<html>请登录</html>").hasForm);
    EXPECT_FALSE(parseStockPage("").hasForm);
}
