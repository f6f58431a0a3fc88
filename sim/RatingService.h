#pragma once

#include "Message.h"
#include "Scenario.h"

#include <nlohmann/json_fwd.hpp>

#include <cstddef>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::sim {

// The trade side of the seller site, as far as rating buyers goes: the sold-trades list in its
// filtered views, the rating page of each trade and the rating post, with a record of what the
// clients did. A rated trade leaves the unrated views, which is what lets the seller tool read
// the first page again to reach the next trades. The caller holds the lock and has checked the
// session.
class RatingService {
public:
    // At most this many rating links on one page of the list.
    static constexpr std::size_t kLinksPerPage = 40;

    // Whether the path is one of the pages served here; all of them are behind login.
    static bool serves(std::string_view path);

    // Forgets what the clients did; one record per account of the scenario.
    void reset(std::size_t accounts);

    // token is the _tb_token_ of the client's session.
    Response handle(const Request& request, const std::string& path, const std::string& query,
                    Scenario& scenario, std::size_t account, const std::string& token);

    // The rating part of an account's state: "sold", "soldListReads", "ratePageReads" and
    // "ratingPosts".
    nlohmann::json state(const Scenario& scenario, std::size_t account) const;

private:
    struct PostedRate {
        std::string rateId;
        std::string rating;
        std::string comment; // UTF-8
    };
    struct PostRecord {
        std::string target; // path and query as sent
        std::string body;   // as sent
        std::string tradeId;
        std::vector<PostedRate> rates;
        std::string outcome;
    };
    struct Activity {
        std::map<std::string, long long> listReads; // per view
        long long pageReads = 0;
        std::vector<PostRecord> posts;
    };

    Response soldList(const Request& request, const std::string& query, const Account& account,
                      Activity& activity);
    Response ratePage(const Request& request, const std::string& query, const Account& account,
                      std::size_t index, const std::string& token, Activity& activity);
    Response ratePost(const Request& request, const Scenario& scenario, Account& account,
                      const std::string& token, Activity& activity);

    std::vector<Activity> m_activity;
};

} // namespace vendrel::sim
