/*
 * Builds the form-encoded rating post for one trade from a parsed RatePage. addField joins
 * name=value pairs with '&', encoding each value but never the name, so the fields keep the order
 * in which they are added.
 */
#include "automation/RateForm.h"

#include "market/Text.h"

namespace vendrel::automation {

namespace {

// The first field goes in without a leading '&', because body starts empty.
void addField(std::string& body, std::string_view name, std::string_view value) {
    if (!body.empty())
        body += '&';
    body.append(name).append("=").append(market::formEncode(value));
}

} // namespace

std::string rateFormBody(const RatePage& page, std::string_view comment) {
    std::string body;
    addField(body, "_tb_token_", page.token);
    addField(body, "buyer_or_seller", page.buyerOrSeller);
    addField(body, "sellerId", page.sellerId);
    addField(body, "sellerNick", page.sellerNick);
    addField(body, "tradeId", page.tradeId);
    addField(body, "event_submit_do_create_good_bad", page.createGoodBad);
    addField(body, "action", page.action);
    for (const RateItem& item : page.items) {
        const std::string& r = item.rateId;
        addField(body, "rates" + r, "1");
        // The page-wide hiddRateIds is sent again with every item, so a page of two items carries
        // it twice; with no items, only the seven fixed fields are posted.
        addField(body, "hiddRateIds", page.hiddRateIds);
        addField(body, "auctionPictUrl" + r, item.pictUrl);
        addField(body, "auctionTitle" + r, item.title);
        addField(body, "auctionId" + r, item.auctionId);
        addField(body, "auctionSkuId" + r, item.skuId);
        addField(body, "auctionPrice" + r, item.price);
        addField(body, "smallEndTime" + r, item.smallEndTime);
        addField(body, "rateContents" + r, comment);
    }
    return body;
}

} // namespace vendrel::automation
