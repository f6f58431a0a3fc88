#pragma once

#include "automation/RatePage.h"

#include <string>
#include <string_view>

namespace vendrel::automation {

// The body of the rating post for one trade: the page's seven fixed fields, then per item its
// good rating ("rates<id>=1"), the page's hiddRateIds, its six hidden inputs and the comment.
// Every value is form-encoded; the rate ids inside the field names go in raw, as the page has
// them. comment is GBK.
std::string rateFormBody(const RatePage& page, std::string_view comment);

} // namespace vendrel::automation
