/*
 * Tests the parsers that read a showcase page: slot counts from its two sentences, the ids of
 * promoted items, and the number of list pages. The slot-count pages are written in UTF-8 and
 * converted with utf8ToGbk before parsing.
 */
#include "automation/ShowcasePage.h"

#include "market/Gbk.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace vendrel;

namespace {

// total is the allowed number of slots, and free is total minus the number in use, floored at
// zero.
struct CountCase {
    const char* label;
    std::string page; // UTF-8; the test sends it as GBK
    long long total;
    long long free;
};

class ShowcaseCounts : public testing::TestWithParam<CountCase> {};

TEST_P(ShowcaseCounts, ReadsBothSentences) {
    const auto slots = automation::parseShowcaseSlots(market::utf8ToGbk(GetParam().page));
    EXPECT_EQ(slots.total, GetParam().total);
    EXPECT_EQ(slots.free, GetParam().free);
}

// The total must be plain digits inside the em before its sentence's 件. A non-digit or padded
// number gives 0 and 0 even when the in-use count reads, and a missing in-use sentence leaves
// every slot free.
INSTANTIATE_TEST_SUITE_P(
    ShowcasePage, ShowcaseCounts,
    testing::Values(
        CountCase{"both",
                  "<p>目前系统允许您最多拥有 <em>10</em> 件橱窗推荐位。</p><p>您当前已经橱窗推荐了 "
                  "<em>4</em> 件宝贝</p>",
                  10, 6},
        CountCase{"all_in_use", "目前系统允许您最多拥有<em>3</em>件 您当前已经橱窗推荐了<em>3</em>件", 3, 0},
        CountCase{"more_in_use_than_allowed",
                  "目前系统允许您最多拥有<em>3</em>件 您当前已经橱窗推荐了<em>5</em>件", 3, 0},
        // The number is looked for in the sentence up to its 件 only.
        CountCase{"number_after_piece", "目前系统允许您最多拥有 件 <em>10</em>", 0, 0},
        CountCase{"in_use_missing", "目前系统允许您最多拥有 <em>8</em> 件", 8, 8},
        CountCase{"not_a_number", "目前系统允许您最多拥有 <em>八</em> 件 您当前已经橱窗推荐了 <em>2</em> 件",
                  0, 0},
        CountCase{"padded_number", "目前系统允许您最多拥有 <em> 8</em> 件", 0, 0},
        CountCase{"empty_page", "", 0, 0}),
    [](const testing::TestParamInfo<CountCase>& caseInfo) { return std::string(caseInfo.param.label); });

TEST(ShowcasePage, PromotedIdsLastFirstAndOnlyPromoted) {
    // Only boxes with promoted="1" count, and their ids come back in reverse page order: 14, 13,
    // 11.
    const std::string box = "<input type=\"checkbox\" class=\"selector\" name=\"productID\" promoted=\"";
    const std::string page = box + "1\" value=\"11\">\r\n" + box + "0\" value=\"12\">\r\n" + box +
                             "1\" value=\"13\">" + box + "1\" value=\"14\">\r\n" +
                             // Without DotAll a box does not run across a line break.
                             box + "1\" value=\"15\r\n\">";
    EXPECT_EQ(automation::parsePromotedIds(page), (std::vector<std::string>{"14", "13", "11"}));
    EXPECT_TRUE(automation::parsePromotedIds("").empty());
}

// The count is the number after the slash in the page-cur span; it must be a positive integer
// ending right at </span>, and anything else gives 1.
TEST(ShowcasePage, ListPageCount) {
    const struct {
        const char* page;
        long long pages;
    } cases[] = {
        {"<div class=\"pagination\"><span class=\"page-cur\">1/3</span></div>", 3},
        {"<span class=\"page-cur\">2/2</span>", 2},
        {"<span class=\"page-cur\">1/1</span>", 1},
        // Whatever the counter does not say plainly is one page: the one read.
        {"<span class=\"page-cur\">1/0</span>", 1},
        {"<span class=\"page-cur\">1/x</span>", 1},
        {"<span class=\"page-cur\">1/3 </span>", 1},
        {"<span class=\"page-cur\">3</span>", 1},
        {"", 1},
    };
    for (const auto& c : cases)
        EXPECT_EQ(automation::showcaseListPageCount(c.page), c.pages) << c.page;
}

} // namespace
