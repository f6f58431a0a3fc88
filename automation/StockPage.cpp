#include "automation/StockPage.h"

#include "base/AsciiCase.h"
#include "market/Regex.h"
#include "market/Text.h"

#include <algorithm>
#include <string>
#include <unordered_map>
#include <vector>

namespace vendrel::automation {

namespace {

// One item row runs from its selection box to its single-item relisting control.
constexpr std::string_view kRowPattern = "<input name=\"selectedIds\".*?event_submit_do_up_shelf_single";

constexpr std::string_view kXIdStart = kStockFormMarker;
constexpr std::string_view kXIdEnd = "\">";
constexpr std::string_view kTokenStart = "<input name='_tb_token_' type='hidden' value='";
constexpr std::string_view kTokenEnd = "'";
constexpr std::string_view kRowIdStart = "id=\"goods_num:";
constexpr std::string_view kRowIdEnd = "\"";
constexpr std::string_view kTitleStart = "title=\"";
constexpr std::string_view kTitleEnd = "\"";
// The quantity input of item <id> is
//   onfocus="whenChangeGoodsNum('<id>')"  value="<quantity>"
// anywhere in the page, with two blanks before value.
constexpr std::string_view kQuantityStart = "onfocus=\"whenChangeGoodsNum('";
constexpr std::string_view kQuantityMiddle = "')\"  value=\"";
constexpr std::string_view kQuantityEnd = "\"";

// Every quantity input of the page, keyed by the id folded to upper case (the markers are compared
// without regard to ASCII case). The first input of an id wins, as a search of the whole page for
// that id's marker would find it.
std::unordered_map<std::string, std::string> indexQuantities(std::string_view page) {
    std::unordered_map<std::string, std::string> quantities;
    std::size_t pos = 0;
    while ((pos = market::findNoCase(page, kQuantityStart, pos)) != std::string_view::npos) {
        const std::size_t idStart = pos + kQuantityStart.size();
        pos = idStart;
        const std::size_t idEnd = page.find('\'', idStart);
        if (idEnd == std::string_view::npos)
            break;
        if (market::findNoCase(page.substr(idEnd, kQuantityMiddle.size()), kQuantityMiddle) != 0)
            continue;
        const std::size_t valueStart = idEnd + kQuantityMiddle.size();
        const std::size_t valueEnd = page.find(kQuantityEnd, valueStart);
        const std::string_view value = valueEnd == std::string_view::npos
                                           ? std::string_view()
                                           : page.substr(valueStart, valueEnd - valueStart);
        quantities.emplace(base::upperAscii(page.substr(idStart, idEnd - idStart)), std::string(value));
    }
    return quantities;
}

std::string quantityOf(std::string_view page, const std::unordered_map<std::string, std::string>& index,
                       const std::string& id) {
    // An id holding a quote cannot be told apart from the end of the marker by the index.
    if (id.find('\'') != std::string::npos) {
        std::string marker(kQuantityStart);
        marker.append(id).append(kQuantityMiddle);
        return market::textBetween(page, marker, kQuantityEnd);
    }
    auto it = index.find(base::upperAscii(id));
    return it == index.end() ? std::string() : it->second;
}

} // namespace

StockPage parseStockPage(std::string_view page) {
    static const market::RegexPattern rowPattern(kRowPattern, market::RegexOption::DotAll);

    StockPage result;
    result.xId = market::textBetween(page, kXIdStart, kXIdEnd);
    result.token = market::textBetween(page, kTokenStart, kTokenEnd);
    result.hasForm = market::findNoCase(page, kXIdStart) != std::string_view::npos;

    const auto quantities = indexQuantities(page);
    market::RegexWalker rows(rowPattern, page);
    std::string_view row;
    while (rows.next(row)) {
        StockItem item;
        item.id = market::textBetween(row, kRowIdStart, kRowIdEnd);
        item.title = market::textBetween(row, kTitleStart, kTitleEnd);
        item.quantity = quantityOf(page, quantities, item.id);
        result.items.push_back(std::move(item));
    }
    // The chore relists the page's last row first.
    std::reverse(result.items.begin(), result.items.end());
    return result;
}

} // namespace vendrel::automation
