// The warehouse page reader against the plain reading of the page: every item row the row pattern
// finds, with its quantity searched in the whole page by textBetween. The reader indexes the
// quantities once instead, and must not read a different one.
#include "automation/StockPage.h"
#include "market/Regex.h"
#include "market/Text.h"

#include <algorithm>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

namespace {

using namespace vendrel::market;
using vendrel::automation::StockItem;

std::vector<StockItem> byTheRule(std::string_view page) {
    static const RegexPattern rowPattern("<input name=\"selectedIds\".*?event_submit_do_up_shelf_single",
                                         RegexOption::DotAll);
    std::vector<StockItem> items;
    RegexWalker walker(rowPattern, page);
    std::string_view row;
    while (walker.next(row)) {
        StockItem item;
        item.id = textBetween(row, "id=\"goods_num:", "\"");
        item.title = textBetween(row, "title=\"", "\"");
        item.quantity =
            textBetween(page, "onfocus=\"whenChangeGoodsNum('" + item.id + "')\"  value=\"", "\"");
        items.push_back(item);
    }
    std::reverse(items.begin(), items.end()); // the last row first, as the chore relists them
    return items;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view page(reinterpret_cast<const char*>(data), size);
    const vendrel::automation::StockPage read = vendrel::automation::parseStockPage(page);
    if (read.items != byTheRule(page))
        std::abort();
    if (read.token != textBetween(page, "<input name='_tb_token_' type='hidden' value='", "'"))
        std::abort();
    return 0;
}
