#pragma once

#include "Message.h"
#include "Pages.h"
#include "RatingService.h"
#include "Scenario.h"

#include <array>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace vendrel::sim {

// The marketplace's behaviour and state: who is logged in, what each shop holds, and what the
// clients did. handle() may be called from several threads.
class Simulator {
public:
    // An empty file name starts an empty marketplace; a scenario may still be posted to
    // /__sim/reset. Throws std::runtime_error when the file cannot be read or is not a scenario.
    explicit Simulator(std::filesystem::path scenarioFile);

    Response handle(const Request& request);

private:
    struct Session {
        std::size_t account = 0;
        std::string token; // the _tb_token_ of the seller pages
        std::string xid;   // the x_id of the warehouse form
    };
    struct PostRecord {
        int banner = 0;
        std::vector<std::string> ids;
        std::vector<std::string> quantities;
        std::vector<std::string> moved;
        std::string outcome;
    };
    struct Activity {
        long long logins = 0;
        std::array<long long, 8> stockGets{};
        std::vector<PostRecord> posts;
        ShowcaseActivity showcase;
    };

    Response route(const Request& request, const std::string& path, const std::string& query);
    Response loginPage(const Request& request, std::string_view error, std::string_view redirectUrl,
                       bool checkCode = false);
    Response loginPost(const Request& request);
    Response logout(const Request& request);
    StockView stockView(const Session& session, int banner, long long page) const;
    Response stockPage(const Request& request, const Session& session, const std::string& query);
    Response relist(const Request& request, const Session& session);
    Response state() const;
    Response reset(const Request& request);

    void install(Scenario scenario);
    const Session* sessionOf(const Request& request) const;
    std::string newToken(std::size_t length);

    std::filesystem::path m_file;
    std::mutex m_mutex;
    Scenario m_scenario;
    std::vector<Activity> m_activity; // parallel to m_scenario.accounts
    RatingService m_rating;
    std::map<std::string, Session> m_sessions;        // session cookie -> session
    std::map<std::string, std::string> m_loginTokens; // client cookie -> token of its login page
    std::mt19937_64 m_random;
    long long m_requests = 0;
    // Method and path of the latest marketplace requests, oldest first, so a test can prove what a
    // client sent (a preview: no post but the login and the list searches).
    std::vector<std::pair<std::string, std::string>> m_requestLog;
};

} // namespace vendrel::sim
