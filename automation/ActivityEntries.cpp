/*
 * Turns what a chore read from marketplace pages (GBK bytes) into UTF-8 activity-record rows for a
 * relisting or a rating.
 */
#include "automation/ActivityEntries.h"

#include "automation/UpShelfForm.h"
#include "market/Gbk.h"
#include "market/HtmlText.h"

namespace vendrel::automation {

// Whether the sent quantity was a fallback is decided by upShelfQuantityIsFallback from the
// category, the account's keepQuantity and relistQuantity, and the item's own quantity.
store::ActivityEntry relistedEntry(int category, const StockItem& item, const std::string& quantity,
                                   const store::AccountSettings& settings) {
    return store::ActivityEntry::relisted(
        category, market::gbkToUtf8(item.id), market::pageText(item.title), market::gbkToUtf8(quantity),
        upShelfQuantityIsFallback(category, settings.keepQuantity, settings.relistQuantity, item.quantity));
}

store::ActivityEntry ratedEntry(const RatePage& page, const std::string& comment) {
    std::string titles;
    // Titles are joined with "、"; a page with no items gives an empty title text.
    for (const RateItem& item : page.items)
        titles += (titles.empty() ? "" : "、") + market::pageText(item.title);
    return store::ActivityEntry::rated(market::gbkToUtf8(page.tradeId), titles, market::gbkToUtf8(comment));
}

} // namespace vendrel::automation
