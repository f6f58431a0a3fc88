#include "automation/StockPage.h"

#include "market/Gbk.h"
#include "market/ItemLines.h"
#include "market/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;
using automation::parseStockPage;

namespace {

std::string row(const std::string& id, const std::string& title) {
    return "<tr><td><input name=\"selectedIds\" type=\"checkbox\" value=\"" + id +
           "\"></td>\r\n<td><a href=\"http://item/" + id + "\" title=\"" + title + "\">" + title +
           "</a></td>\r\n<td><input type=\"text\" id=\"goods_num:" + id +
           "\" size=\"4\"></td>\r\n<td><input type=\"submit\" name=\"event_submit_do_up_shelf_single\">"
           "</td></tr>\r\n";
}

std::string quantityInput(const std::string& id, const std::string& value, const std::string& blanks = "  ") {
    return "<input onfocus=\"whenChangeGoodsNum('" + id + "')\"" + blanks + "value=\"" + value + "\">\r\n";
}

const std::string kHead = "<html><form><input type=hidden name=\"x_id\" value=\"X42\">\r\n"
                          "<input name='_tb_token_' type='hidden' value='tok3n'>\r\n";

std::vector<std::string> lines(const automation::StockPage& page) {
    return market::splitLines(page.itemLines);
}

} // namespace

TEST(StockPage, ReadsTokenXIdAndRowsWithTheLastRowFirst) {
    const std::string chinese = market::utf8ToGbk("红色 连衣裙");
    const std::string page = kHead + row("101", "Blue shirt") + quantityInput("101", "7") +
                             row("102", chinese) + quantityInput("102", "3") + row("103", "Cap") +
                             quantityInput("103", "12") + "</form></html>";
    const auto result = parseStockPage(page);
    EXPECT_EQ(result.xId, "X42");
    EXPECT_EQ(result.token, "tok3n");
    EXPECT_EQ(result.rows, 3);
    EXPECT_EQ(result.itemLines, market::stockItemLine("103", "Cap", "12") +
                                    market::stockItemLine("102", chinese, "3") +
                                    market::stockItemLine("101", "Blue shirt", "7"));
}

TEST(StockPage, QuantityIsLookedUpInTheWholePage) {
    // Inputs before their row, an input with one blank only (not the marker), a doubled input (the
    // first one counts) and an id whose letters differ in case from its input (markers ignore case).
    const std::string page = kHead + quantityInput("202", "5") + quantityInput("202", "9") +
                             quantityInput("201", "8", " ") + row("201", "a") + row("202", "b") +
                             row("ab3", "c") + quantityInput("AB3", "4") + row("204", "d") +
                             "<input onfocus=\"whenChangeGoodsNum('204')\"  value=\"unterminated";
    const auto got = lines(parseStockPage(page));
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(market::itemTag(got[3], "ItemCount"), "");  // 201: one blank before value
    EXPECT_EQ(market::itemTag(got[2], "ItemCount"), "5"); // 202: first input wins
    EXPECT_EQ(market::itemTag(got[1], "ItemCount"), "4"); // ab3 found as AB3
    EXPECT_EQ(market::itemTag(got[0], "ItemCount"), "");  // 204: no closing quote
}

TEST(StockPage, AgreesWithTheWholePageSearchItReplaces) {
    std::string page = kHead;
    std::vector<std::string> ids;
    for (int i = 0; i < 40; ++i) {
        const std::string id = (i % 3 == 0 ? "x" : "") + std::to_string(1000 + i);
        ids.push_back(id);
        page += row(id, "t" + std::to_string(i));
        if (i % 4 != 0)
            page += quantityInput(i % 2 ? id : "X" + id.substr(id[0] == 'x' ? 1 : 0), std::to_string(i),
                                  i % 5 == 0 ? " " : "  ");
    }
    const auto got = lines(parseStockPage(page));
    ASSERT_EQ(got.size(), ids.size());
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::string& line = got[ids.size() - 1 - i];
        EXPECT_EQ(market::itemTag(line, "ItemID"), ids[i]);
        const std::string expected =
            market::textBetween(page, "onfocus=\"whenChangeGoodsNum('" + ids[i] + "')\"  value=\"", "\"");
        EXPECT_EQ(market::itemTag(line, "ItemCount"), expected) << ids[i];
    }
}

TEST(StockPage, MissingMarkersGiveEmptyValues) {
    struct Case {
        const char* name;
        std::string page;
        int rows;
        std::string firstLine;
    } cases[] = {
        {"empty page", "", 0, ""},
        {"no form values", "<html>" + row("7", "x") + "</html>", 1, market::stockItemLine("7", "x", "")},
        {"row without id or title",
         kHead + "<input name=\"selectedIds\"><b>event_submit_do_up_shelf_single</b>", 1,
         market::stockItemLine("", "", "")},
        {"row never closed", kHead + "<input name=\"selectedIds\" id=\"goods_num:5\">", 0, ""},
        {"markers are case-sensitive for rows",
         kHead + "<INPUT name=\"selectedIds\">event_submit_do_up_shelf_single", 0, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto result = parseStockPage(c.page);
        EXPECT_EQ(result.rows, c.rows);
        const auto got = lines(result);
        EXPECT_EQ(got.empty() ? std::string() : got.front() + "\r\n", c.firstLine);
    }
    const auto noHead = parseStockPage("<html>" + row("7", "x"));
    EXPECT_EQ(noHead.xId, "");
    EXPECT_EQ(noHead.token, "");
}
