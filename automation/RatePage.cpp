#include "automation/RatePage.h"

#include "base/Trim.h"
#include "market/Regex.h"
#include "market/Text.h"

namespace vendrel::automation {

namespace {

// The good-rating radio button of an item; its id is "ok_rates" + the rate id.
constexpr std::string_view kRadioMarker = "<input rate:type=\"rate-ok\" type=\"radio\" id=\"";
// Per-item layout: from an item's good-rating button to its comment cell.
constexpr std::string_view kRadioPattern =
    "<input rate:type=\"rate-ok\" type=\"radio\" id=\".*?<td class=\"comment\">";
// All-good layout: from the all-good check box to the list of rates.
constexpr std::string_view kAllGoodPattern =
    "<input id\\=\"rate-good-all\" name\\=\"good-all\" type\\=\"checkbox\"\\/>.*?<ul class\\=\"rate-list\">";
constexpr std::string_view kRadioIdStart = "<input rate:type=\"rate-ok\" type=\"radio\" id=\"ok_rates";
constexpr std::string_view kBlockRateIdStart = "<input type=\"hidden\" name=\"hiddRateIds\" value=\"";

// The value of the hidden input named name: name="<name>" value="...".
std::string inputValue(std::string_view page, std::string_view name) {
    std::string start = "name=\"";
    start.append(name).append("\" value=\"");
    return market::textBetween(page, start, "\"");
}

} // namespace

RatePage parseRatePage(std::string_view page) {
    static const market::RegexPattern radioPattern(kRadioPattern, market::RegexOption::MultiLine |
                                                                      market::RegexOption::DotAll);
    static const market::RegexPattern allGoodPattern(kAllGoodPattern, market::RegexOption::MultiLine |
                                                                          market::RegexOption::DotAll);
    RatePage result;
    result.token = market::textBetween(page, kRateTokenMarker, "'");
    result.buyerOrSeller = inputValue(page, "buyer_or_seller");
    result.sellerId = inputValue(page, "sellerId");
    result.sellerNick = inputValue(page, "sellerNick");
    result.tradeId = inputValue(page, "tradeId");
    result.createGoodBad = inputValue(page, "event_submit_do_create_good_bad");
    result.action = inputValue(page, "action");
    result.hiddRateIds = inputValue(page, "hiddRateIds");

    // The layout is told by the radio button, letter case included.
    const bool perItem = page.find(kRadioMarker) != std::string_view::npos;
    market::RegexWalker blocks(perItem ? radioPattern : allGoodPattern, page);
    std::string_view block;
    while (blocks.next(block)) {
        RateItem item;
        item.rateId = market::textBetween(block, kRadioIdStart, "\"");
        // An id found is used as it is, blanks included; only a blank one gives way to the block's
        // hidden rate ids.
        if (base::trimmed(item.rateId).empty())
            item.rateId = market::textBetween(block, kBlockRateIdStart, "\"");
        item.pictUrl = inputValue(page, "auctionPictUrl" + item.rateId);
        item.title = inputValue(page, "auctionTitle" + item.rateId);
        item.auctionId = inputValue(page, "auctionId" + item.rateId);
        item.skuId = inputValue(page, "auctionSkuId" + item.rateId);
        item.price = inputValue(page, "auctionPrice" + item.rateId);
        item.smallEndTime = inputValue(page, "smallEndTime" + item.rateId);
        result.items.push_back(std::move(item));
    }
    return result;
}

} // namespace vendrel::automation
