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
    Home,   // 302 Moved Temporarily to the personal home page
    Other,  // 302 Moved Temporarily to another page that holds the account-management link
    Page,   // 200 with a page that holds the account-management link
    Found,  // 302 Found: a reason phrase the client must not accept
    Refuse, // 200 with the login page again and an error text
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

struct Account {
    std::string name;     // UTF-8
    std::string password; // UTF-8
    LoginMode login = LoginMode::Home;
    std::vector<StockItem> warehouse;
    std::vector<SaleItem> onSale;
    ShowcaseScenario showcase;
};

// The marketplace as a scenario file describes it. Unknown keys are ignored so that a file can
// carry data for pages this build does not serve yet.
struct Scenario {
    bool checkToken = true; // login and relisting posts must carry the token of their page
    bool keepItems = false; // relisting answers 200 but leaves the items in the warehouse
    bool failPost = false;  // relisting answers 500
    std::vector<Account> accounts;

    // Throw std::runtime_error with a message naming the offending entry.
    static Scenario fromJson(const nlohmann::json& json);
    static Scenario parse(std::string_view text);
    static Scenario load(const std::filesystem::path& file);
};

std::string_view loginModeName(LoginMode mode);

} // namespace vendrel::sim
