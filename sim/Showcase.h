#pragma once

#include "Message.h"

#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace vendrel::sim {

struct Account;

// A shop's showcase as the scenario describes it ("showcase" of an account). The simulator changes
// items as recommend and withdraw posts arrive.
struct ShowcaseScenario {
    long long slots = 0;                       // showcase slots the shop may have
    std::vector<std::string> items;            // on-sale ids in the showcase, in the order they went in
    std::set<std::string> plainTime;           // on-sale ids whose time cell has the plain layout
    bool countPageFails = false;               // the count page answers 500
    bool countPageFailsAfterRecommend = false; // the count page answers 500 once a recommend post came
    bool recommendFails = false;               // recommend posts answer 500
    bool recommendRedirects = false;           // recommend posts take the items and answer 302 to the list
    std::set<long long> failPagesOnce;         // on-sale page numbers whose first request answers 500
    std::set<long long> failPages;             // on-sale page numbers whose every request answers 500
};

// One request to the on-sale or showcase pages, as the state shows it.
struct ShowcaseRequest {
    std::string kind; // onSalePost, onSaleGet, counts, showcaseList, recommend, withdraw
    long long page = 0;
    std::string keyword;              // title filter, GBK bytes as received
    bool notPromoted = false;         // recommend=0
    std::string token;                // _tb_token_ of a list post, nekot of the count page
    std::vector<std::string> ids;     // productID values posted
    std::vector<std::string> changed; // ids that went into or out of the showcase
    std::string outcome;              // listed, counted, failed, refused, done, full
    std::vector<std::pair<std::string, std::string>> headers; // the browser headers sent
};

struct ShowcaseActivity {
    std::vector<ShowcaseRequest> requests;
    std::set<long long> failedPages; // failPagesOnce entries already used up
    bool recommended = false;        // a recommend post has come
};

// The body and status of a showcase page; the simulator adds the usual headers.
struct ShowcaseAnswer {
    int status = 200;
    std::string body;          // GBK HTML
    std::string location = {}; // not empty: a "302 Moved Temporarily" to this path instead
};

// The on-sale list and the showcase pages: all of them answer only behind login.
bool isShowcasePath(std::string_view path);

// Answers a request for one of those paths from a logged-in shop; sessionToken is the _tb_token_
// of the shop's session.
ShowcaseAnswer showcaseAnswer(const Request& request, const std::string& path, const std::string& query,
                              const std::string& sessionToken, Account& account, ShowcaseActivity& activity);

// "showcase" of the account in /__sim/state.
nlohmann::json showcaseState(const Account& account, const ShowcaseActivity& activity);

// Reads the account entry's "showcase" object and the "timeCell" of its on-sale items into the
// account, whose onSale is already read. Throws std::runtime_error naming the entry.
void readShowcaseScenario(const nlohmann::json& entry, const std::string& where, Account& account);

// Whether a nekot value has the form of the marketplace's showcase token: 20 Base64 characters
// ending in "==", then 13 decimal digits.
bool isShowcaseToken(std::string_view nekot);

} // namespace vendrel::sim
