#pragma once

#include "Showcase.h"

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vendrel::sim {

// How the marketplace answers a correct login post of an account.
enum class LoginMode {
    Home,      // 302 Moved Temporarily to the personal home page
    Other,     // 302 Moved Temporarily to another page that holds the account-management link
    Page,      // 200 with a page that holds the account-management link
    Found,     // 302 Found to the personal home page, as a front end that rewrites reason phrases sends it
    Refuse,    // 200 with the login page again and an error text
    CheckCode, // 200 with the login page again, a check-code field and a text asking for the code
};

struct StockItem {
    std::string id;
    std::string title; // UTF-8
    long long quantity = 0;
    int category = 1; // 1..7; banner 0 lists every category
    std::string price = "0.00";
};

struct SaleItem {
    std::string id;
    std::string title; // UTF-8
    long long quantity = 0;
    std::string listed; // "YYYY-MM-DD HH:MM:SS", local time
    std::string price = "0.00";
};

// How the rating page of a sold trade is laid out.
enum class RateLayout {
    Radio,   // one good/neutral/bad choice per item, each ending in its comment cell
    AllGood, // one "all good" box for the whole trade, its rate ids in one hidden input
};

struct TradeItem {
    std::string id;
    std::string title; // UTF-8
    std::string price = "0.00";
    long long quantity = 1;
    std::string sku;    // empty for items without variants
    std::string rateId; // unique per shop
    // The seller's rating of the buyer for this item: empty while unrated, else "1", "0" or "-1".
    std::string rating;
    std::string comment; // UTF-8
};

// A finished trade of the shop's sold-trades list.
struct SoldTrade {
    std::string tradeId;
    std::string buyer;       // UTF-8
    std::string finished;    // "YYYY-MM-DD HH:MM:SS"
    bool buyerRated = false; // the buyer has rated the shop
    RateLayout layout = RateLayout::Radio;
    bool pageError = false;   // its rating page answers 500
    bool linkPerItem = false; // the list shows the rating link on every item row
    std::vector<TradeItem> items;

    // The seller has rated every item.
    bool rated() const;
};

struct Account {
    std::string name;     // UTF-8
    std::string password; // UTF-8
    LoginMode login = LoginMode::Home;
    std::vector<StockItem> warehouse;
    std::vector<SaleItem> onSale;
    ShowcaseScenario showcase;
    std::vector<SoldTrade> sold;
};

// The marketplace as a scenario file describes it. Unknown keys are ignored so that a file can
// carry data for pages this build does not serve yet.
struct Scenario {
    bool checkToken = true; // login and relisting posts must carry the token of their page
    bool keepItems = false; // relisting answers 200 but leaves the items in the warehouse
    bool failPost = false;  // relisting answers 500
    // Rating posts answer 200 with a refusal (refuse) or 500 (fail); the trades stay unrated.
    bool refuseRatings = false;
    bool failRatings = false;
    // Warehouse pages answer 500 once the account has posted a relisting: the read that would tell
    // which posted items left the warehouse fails.
    bool failStockAfterPost = false;
    std::vector<Account> accounts;

    // Throw std::runtime_error with a message naming the offending entry.
    static Scenario fromJson(const nlohmann::json& json);
    static Scenario parse(std::string_view text);
    static Scenario load(const std::filesystem::path& file);
};

std::string_view loginModeName(LoginMode mode);
std::string_view rateLayoutName(RateLayout layout);

} // namespace vendrel::sim
