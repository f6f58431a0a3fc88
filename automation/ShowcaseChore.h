#pragma once

#include "automation/Chore.h"
#include "automation/OnSalePage.h"
#include "store/RecommendItems.h"

#include <initializer_list>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vendrel::automation {

// The showcase: fills the shop's free showcase slots with the items on sale that were listed
// longest ago, which are the nearest to the end of their listing period. In check mode it first
// withdraws everything in the showcase, refills every slot and verifies the result; a check-mode
// run counts nothing.
class ShowcaseChore : public Chore {
public:
    using Chore::Chore;

    // The pause before each on-sale list page is asked for, the first one aside.
    static constexpr int OnSalePagePauseMs = 1500;

    void run() override;
    std::string name() const override { return "推荐"; }

private:
    // What one listing of the on-sale pages gives.
    struct Listing {
        OnSaleItems items;   // in the order read: the last page first, each page's last row first
        long long total = 0; // showcase slots
        long long free = 0;  // of them not in use
        // What could not be read, as {what, reason}: the short text for the execution-log row and
        // the request's failure. The slots and items are then not to be trusted.
        std::vector<std::pair<std::string, std::string>> unread;
        bool countsRead = false; // the count page was read and held the slots
        bool everyPage = false;  // every list page was read, down to the first
    };

    // Reads the on-sale list with the keyword setting (GBK): the first page for its token and page
    // count, the slot counts, then up to pageBudget item pages (0: all) from the last one
    // backwards. A keyword that does not decode ends it before any request, with nothing read.
    // nullopt when the pass is being stopped.
    std::optional<Listing> readOnSaleItems(const std::string& keywordSetting, long long pageBudget,
                                           bool checkMode);
    // The slot counts; the captures name the first page.
    void readShowcaseCounts(std::string_view firstPage, Listing& listing);
    // Withdraws every item in the showcase; how many of them the marketplace kept in it (their
    // slots stay taken). nullopt when the showcase is to stay as it is: the pass is being stopped
    // before the withdrawal went out, or the list or what the withdrawal did could not be read.
    // The withdrawal itself is not cut short by a stop.
    std::optional<long long> clearShowcase();
    // What a recommendation post did.
    struct Recommended {
        std::vector<std::size_t> taken;     // indices of the posted ids the marketplace took
        std::optional<std::string> failure; // why the post was not answered as taken
    };

    // Posts the recommendation of the items and settles it (unless the answer is the showcase list,
    // the showcase read again tells what was taken). despiteStop: the post goes out
    // and is waited for even when the pass is being stopped.
    Recommended recommend(const std::vector<std::string>& ids, bool despiteStop);
    // After a showcase post that failed with postFailure: the ids the showcase list holds now;
    // nullopt when the post's answer was the login page or the list cannot be read.
    std::optional<std::set<std::string>> settlingRead(const std::string& postFailure);
    // The ids of every page of the showcase list, each page's last one first; nullopt when a page
    // could not be read (failure says why) or the pass is being stopped.
    std::optional<std::vector<std::string>> readShowcaseList(std::string* failure);
    // Posts a showcase form; nullopt when the answer is the showcase list (the form was taken),
    // else why not: the login page's reason when the session had ended.
    std::optional<std::string> submitShowcaseForm(const std::string& body, bool despiteStop);
    // The answer; location: a redirect's Location, when the post failed with one.
    std::string postDespiteStop(const std::string& url, const std::string& body, std::string& location);
    // The taken items, each recorded once in the run (recorded holds the ids done so far).
    void recordRecommended(const std::vector<store::RecommendItem>& items,
                           const std::vector<std::size_t>& taken, bool checkMode,
                           std::set<std::string>& recorded);

    // The session's header values for the listing, and for the showcase forms.
    void useListingProfile();
    void useShowcaseProfile(const std::string& referer);
    // A request on the seller host whose failure is written to the run log as what + "失败：" and
    // the reason, and the reason into failure; the answer, or nullopt when it failed (or was
    // stopped: nothing is said then).
    std::optional<std::string> get(const std::string& pathAndQuery, const std::string& what,
                                   std::string* failure);
    std::optional<std::string> post(const std::string& path, const std::string& body, const std::string& what,
                                    std::string* failure);
    // Whether the answer is the whole page named; if not, says why as a failed read would.
    bool isWholePage(std::string_view page, std::string_view name,
                     std::initializer_list<std::string_view> markers, const std::string& what,
                     std::string* failure);
    void capture(const std::string& fileName, std::string_view text);
};

} // namespace vendrel::automation
