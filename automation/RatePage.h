#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// The form token and the trade's hidden input, which prove a page is a rating page.
inline constexpr std::string_view kRateTokenMarker = "name='_tb_token_' type='hidden' value='";
inline constexpr std::string_view kRateTradeMarker = "name=\"tradeId\" value=\"";

// One item of a rating page: its rate id and its hidden inputs, as the page's own bytes.
struct RateItem {
    std::string rateId;
    std::string pictUrl;      // auctionPictUrl<rateId>
    std::string title;        // auctionTitle<rateId>
    std::string auctionId;    // auctionId<rateId>
    std::string skuId;        // auctionSkuId<rateId>
    std::string price;        // auctionPrice<rateId>
    std::string smallEndTime; // smallEndTime<rateId>
};

// What the rating chore takes from the rating page of one trade. A missing input reads as empty.
struct RatePage {
    std::string token; // _tb_token_
    std::string buyerOrSeller;
    std::string sellerId;
    std::string sellerNick;
    std::string tradeId;
    std::string createGoodBad; // event_submit_do_create_good_bad
    std::string action;
    std::string hiddRateIds; // the first hiddRateIds input of the page
    // One per good-rating button (the per-item layout) or per all-good block, in page order.
    std::vector<RateItem> items;
};

// Reads a rating page in either layout: a page with a good-rating radio button is read one item
// per button, any other page one item per all-good block.
RatePage parseRatePage(std::string_view page);

} // namespace vendrel::automation
