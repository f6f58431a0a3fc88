#pragma once

#include "automation/Chore.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace vendrel::automation {

// Buyer rating: gives the trades of the account's sold-trades view (by its comment type) the good
// rating with the account's comment. It reads the view's first page, rates each link on it
// (signing in again before each rating page, as the marketplace's rating pages ask), and while a
// page was full, reads the first page again: rated trades leave the view, so it then shows the
// next ones.
//
// The count holds the trades whose rating page was read and whose rating post the marketplace
// took: answered with anything but the login page, or, when the answer was lost, gone from the view
// read again. A link that is skipped is named in the run log with the reason.
class RatingChore : public Chore {
public:
    // A view shows at most 40 links; a page that full may have more trades behind it.
    static constexpr std::size_t kFullPage = 40;
    // Re-reads of the view after the first page. Rated trades leave the view, so a re-read normally
    // shows new trades or ends the chore; a re-read that shows the very links just worked ends it at
    // once (the ratings did not take). A view that keeps changing without its trades leaving it
    // would still be rated page after page until the run is stopped: 50 re-reads, up to 2000
    // trades, are far more than a shop finishes between two passes, and the rest waits for the
    // next pass.
    static constexpr int kMaxFollowingPages = 50;

    using Chore::Chore;

    void run() override;
    std::string name() const override { return "评价"; }

private:
    enum class Outcome { Rated, Skipped, Stopped };

    // The rating links of the view's first page; nullopt when the page cannot be read.
    std::optional<std::vector<std::string>> readLinks(long long commentType);
    // Rates the trade behind one link: signs in again, reads its rating page and posts the form.
    Outcome rate(const std::string& link);
    // Names the link in the run log with why it was not rated, and notes the failure.
    void skip(const std::string& link, const std::string& what, const std::string& reason);
    void showCount();

    long long m_commentType = 0; // the view worked, as the run began
};

} // namespace vendrel::automation
