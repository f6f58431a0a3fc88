#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace vendrel::automation {

// The shop's showcase slots as the count page tells them.
struct ShowcaseSlots {
    long long total = 0; // slots the shop may have
    long long free = 0;  // total minus the slots in use, never below 0
    bool read = false;   // the page holds the sentence of the slots allowed
};

// The count page's two sentences (GBK), which prove a page is the count page.
const std::string& showcaseAllowedMarker();
const std::string& showcaseInUseMarker();

// Reads the count page's two sentences ("目前系统允许您最多拥有 <em>N</em> 件", "您当前已经橱窗推荐了
// <em>M</em> 件"); a number that is missing or not a number counts as 0.
ShowcaseSlots parseShowcaseSlots(std::string_view page);

// The item ids of the promoted check boxes of the showcase list, the page's last one first.
std::vector<std::string> parsePromotedIds(std::string_view page);

// How many pages the showcase list has, as its page counter ("<span class=\"page-cur\">1/3</span>")
// says; 1 when it says nothing readable.
long long showcaseListPageCount(std::string_view page);

} // namespace vendrel::automation
