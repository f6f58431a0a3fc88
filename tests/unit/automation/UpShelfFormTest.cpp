#include "automation/UpShelfForm.h"

#include <gtest/gtest.h>

using vendrel::automation::UpShelfForm;
using vendrel::automation::upShelfQuantity;

TEST(UpShelfForm, BodyByteForByte) {
    UpShelfForm form("tok'en", 3, "x_1");
    EXPECT_EQ(form.body(), "_tb_token_=tok'en&banner=3&page=1&orderField=0&orderBy=1&singleId=&singleIdNum="
                           "&singleIdMinNum=&x_id=x_1&isarchive=false&recently=true"
                           "&action=ViewPersonalSaleItemAction&distributionIds=&state=6&outerId=&title="
                           "&event_submit_do_delete=&event_submit_do_up_shelf=1&pageNO=");
    form.addItem("103", "12");
    form.addItem("a&b", "999"); // values go in raw
    EXPECT_EQ(form.itemCount(), 2);
    EXPECT_EQ(form.body(), "_tb_token_=tok'en&banner=3&page=1&orderField=0&orderBy=1&singleId=&singleIdNum="
                           "&singleIdMinNum=&x_id=x_1&isarchive=false&recently=true"
                           "&action=ViewPersonalSaleItemAction&distributionIds=&state=6&outerId=&title="
                           "&selectedIds=103&goods_num%3A103=12&selectedIds=a&b&goods_num%3Aa&b=999"
                           "&event_submit_do_delete=&event_submit_do_up_shelf=1&pageNO=");
}

TEST(UpShelfForm, QuantityRules) {
    struct Case {
        int category;
        bool keep;
        long long setQuantity;
        const char* pageQuantity;
        const char* expected;
        const char* mark; // how the run log and the preview mark the item
    } cases[] = {
        {1, true, 50, "7", "7", ""},                   // own quantity kept
        {1, false, 50, "7", "50", ""},                 // set quantity
        {5, true, 50, "7", "50", ""},                  // sold out: the set quantity even when keeping
        {5, false, 50, "7", "50", ""},                 //
        {5, true, 0, "7", "999", "（原件数 0）"},      // sold out with a set quantity of 0
        {1, true, 50, "0", "999", "（原件数 0）"},     // page quantity 0
        {1, true, 50, "", "999", "（原件数 空）"},     // no quantity on the page
        {1, true, 50, "abc", "999", "（原件数 abc）"}, // not a number
        {1, true, 50, "3.5", "999", "（原件数 3.5）"}, // not whole
        {1, true, 50, " 4", "999", "（原件数  4）"},   // blanks are not part of a number
        {1, true, 50, "007", "007", ""},               // sent as it was read
        {1, false, -2, "7", "-2", ""},                 // a whole number other than 0
        {1, true, 50, "99999999999", "999", "（原件数 99999999999）"}, // beyond 32 bits
        {1, true, 50, "999", "999", ""},                               // its own 999 is no stand-in
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.category) + " " + c.pageQuantity);
        EXPECT_EQ(upShelfQuantity(c.category, c.keep, c.setQuantity, c.pageQuantity), c.expected);
        const auto chosen =
            vendrel::automation::chooseUpShelfQuantity(c.category, c.keep, c.setQuantity, c.pageQuantity);
        EXPECT_EQ(chosen.sent, c.expected);
        EXPECT_EQ(vendrel::automation::replacedQuantityMark(chosen.replaced), c.mark);
    }
}
