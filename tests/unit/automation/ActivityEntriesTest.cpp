/*
 * Checks that relistedEntry and ratedEntry build activity entries from automation results: a
 * relisting entry records the quantity actually sent and the title decoded from GBK, and a rating
 * entry names the trade, joins its item titles and keeps the comment as sent.
 */
#include "automation/ActivityEntries.h"
#include "automation/UpShelfForm.h"
#include "market/Gbk.h"

#include <gtest/gtest.h>

using namespace vendrel;
using automation::relistedEntry;

// A relisting row tells a "999" sent for want of a usable quantity from a quantity of 999 chosen.
TEST(ActivityEntries, RelistingMarksTheFallbackQuantity) {
    struct Case {
        int category;
        bool keep;
        long long setQuantity;
        const char* pageQuantity;
        bool fallback;
    };
    // For category 1 with keep set, a page quantity of "0", empty or "abc" is a fallback, while
    // "999" or "7" is not; for category 5, "7" is a fallback but a set 999 is not; without keep,
    // category 2 flags a set 0 and not a set 12.
    const Case cases[] = {
        {1, true, 0, "0", true},    {1, true, 0, "", true},   {1, true, 0, "abc", true},
        {1, true, 0, "999", false}, {1, true, 0, "7", false}, {5, true, 0, "7", true},
        {5, true, 999, "0", false}, {2, false, 0, "7", true}, {2, false, 12, "0", false},
    };
    for (const Case& c : cases) {
        store::AccountSettings settings;
        settings.keepQuantity = c.keep;
        settings.relistQuantity = c.setQuantity;
        const automation::StockItem item{"1001", market::utf8ToGbk("羊毛大衣"), c.pageQuantity};
        const std::string sent =
            automation::upShelfQuantity(c.category, c.keep, c.setQuantity, c.pageQuantity);
        const store::ActivityEntry e = relistedEntry(c.category, item, sent, settings);
        EXPECT_EQ(e.fallback, c.fallback)
            << c.category << " " << c.keep << " " << c.setQuantity << " " << c.pageQuantity;
        EXPECT_EQ(e.quantity, sent);
        EXPECT_EQ(e.title, "羊毛大衣");
        EXPECT_EQ(e.category, c.category);
    }
}

TEST(ActivityEntries, RatingNamesTheTradeItsItemsAndTheCommentAsSent) {
    automation::RatePage page;
    page.tradeId = "80010002";
    page.items.push_back({"1", "", market::utf8ToGbk("丝绸抱枕套"), "", "", "", ""});
    page.items.push_back({"2", "", market::utf8ToGbk("不粘锅"), "", "", "", ""});
    // The comment is what went out in GBK: a character GBK lacks went as "?".
    const store::ActivityEntry e = automation::ratedEntry(page, market::utf8ToGbk("好评😀"));
    EXPECT_EQ(e.kind, store::ActivityKind::Rate);
    EXPECT_EQ(e.tradeId, "80010002");
    // Item titles are decoded from GBK and joined with "、" in page order.
    EXPECT_EQ(e.title, "丝绸抱枕套、不粘锅");
    EXPECT_EQ(e.comment, "好评?");
}
