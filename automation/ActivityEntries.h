#pragma once

#include "automation/RatePage.h"
#include "automation/StockItem.h"
#include "store/AccountSettings.h"
#include "store/Activity.h"

#include <string>

namespace vendrel::automation {

// The activity record's rows of what the chores read from the marketplace's pages (GBK bytes),
// as UTF-8.

// An item of the warehouse list relisted with the quantity sent, in the category with the settings.
store::ActivityEntry relistedEntry(int category, const StockItem& item, const std::string& quantity,
                                   const store::AccountSettings& settings);
// The trade of a rating page, rated with the comment sent.
store::ActivityEntry ratedEntry(const RatePage& page, const std::string& comment);

} // namespace vendrel::automation
