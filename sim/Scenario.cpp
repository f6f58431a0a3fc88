/*
 * Turns a scenario JSON text or file into a Scenario value, checking each field it reads and
 * throwing std::runtime_error with a path such as "accounts[0].sold[2].items[1]" to the offending
 * entry. load reads the whole file and hands it to parse, which parses without exceptions and
 * passes the result to fromJson. fromJson reads the top-level flags, then each account through
 * readAccount, which reads warehouse and on-sale items, showcase settings and sold trades in that
 * order. Sets track uniqueness: account names across the file, item ids across one account's
 * warehouse and onSale, and trade and rate ids across one account's trades.
 */
#include "Scenario.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <cctype>
#include <fstream>
#include <set>
#include <sstream>
#include <stdexcept>

namespace vendrel::sim {

namespace {

using nlohmann::json;

// loginMode reads this table by name and loginModeName reads it by mode, so a new mode needs only
// one row here.
const std::pair<LoginMode, std::string_view> kLoginModes[] = {
    {LoginMode::Home, "home"},   {LoginMode::Other, "other"},   {LoginMode::Page, "page"},
    {LoginMode::Found, "found"}, {LoginMode::Refuse, "refuse"}, {LoginMode::CheckCode, "captcha"},
};

// Read by name in readTrade and by layout in rateLayoutName.
const std::pair<RateLayout, std::string_view> kRateLayouts[] = {
    {RateLayout::Radio, "radio"},
    {RateLayout::AllGood, "allGood"},
};

// Every parse error passes through here, so messages start with "scenario: " and the location;
// load adds the file name in front.
[[noreturn]] void fail(const std::string& where, const std::string& what) {
    throw std::runtime_error("scenario: " + where + ": " + what);
}

// Reads one key as text. An absent key fails when required, else yields fallback. Integers come
// back through dump, so 12345 gives "12345". Booleans, null, arrays and objects fail.
std::string text(const json& object, const char* key, const std::string& where, bool required,
                 const std::string& fallback = {}) {
    auto it = object.find(key);
    if (it == object.end()) {
        if (required)
            fail(where, std::string("missing \"") + key + "\"");
        return fallback;
    }
    if (it->is_string())
        return it->get<std::string>();
    // Item ids and prices are numbers on the marketplace; accept them written either way.
    if (it->is_number_integer() || it->is_number_unsigned())
        return it->dump();
    // Fixed notation with two decimals rounds to cents: 9.5 gives "9.50" and 3.14159 gives "3.14".
    if (it->is_number_float()) {
        std::ostringstream out;
        out.setf(std::ios::fixed);
        out.precision(2);
        out << it->get<double>();
        return out.str();
    }
    fail(where, std::string("\"") + key + "\" must be a string");
}

// An absent key yields fallback. Floats such as 2.0 and strings such as "2" fail, because only
// integer kinds pass.
long long integer(const json& object, const char* key, const std::string& where, long long fallback) {
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_number_integer() && !it->is_number_unsigned())
        fail(where, std::string("\"") + key + "\" must be a whole number");
    return it->get<long long>();
}

// where defaults to "top level" because fromJson reads its flags without naming a location.
bool flag(const json& object, const char* key, bool fallback, const std::string& where = "top level") {
    auto it = object.find(key);
    if (it == object.end())
        return fallback;
    if (!it->is_boolean())
        fail(where, std::string("\"") + key + "\" must be true or false");
    return it->get<bool>();
}

// An absent key yields a static empty array, so callers can loop without checking presence; the
// reference stays valid because the array is static.
const json& array(const json& object, const char* key, const std::string& where) {
    static const json empty = json::array();
    auto it = object.find(key);
    if (it == object.end())
        return empty;
    if (!it->is_array())
        fail(where, std::string("\"") + key + "\" must be an array");
    return *it;
}

// Unknown names fail, and the message lists the accepted names.
LoginMode loginMode(const std::string& name, const std::string& where) {
    for (const auto& [mode, modeName] : kLoginModes)
        if (modeName == name)
            return mode;
    fail(where, "unknown login mode \"" + name + "\" (home, other, page, found, refuse, captcha)");
}

// Zero is allowed; only negative quantities fail.
void checkQuantity(long long quantity, const std::string& where) {
    if (quantity < 0)
        fail(where, "\"quantity\" must not be negative");
}

// Trade and rate ids travel raw in links and field names: letters and digits only.
void checkIdText(const std::string& value, const char* key, const std::string& where) {
    // The lambda takes unsigned char so bytes above 127 reach isalnum as non-negative values. An
    // empty id fails as well.
    if (value.empty() ||
        !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isalnum(c) != 0; }))
        fail(where, std::string("\"") + key + "\" must be letters and digits");
}

// rateIds is shared by all trades of one account, so a rate id repeated in another trade of the
// same shop fails here too.
SoldTrade readTrade(const json& entry, const std::string& where, std::set<std::string>& rateIds) {
    if (!entry.is_object())
        fail(where, "must be an object");
    SoldTrade trade;
    trade.tradeId = text(entry, "tradeId", where, true);
    checkIdText(trade.tradeId, "tradeId", where);
    trade.buyer = text(entry, "buyer", where, true);
    // An absent finish time takes a fixed default time.
    trade.finished = text(entry, "finished", where, false, "2010-11-20 14:30:00");
    trade.buyerRated = flag(entry, "buyerRated", false, where);
    const std::string layout = text(entry, "layout", where, false, "radio");
    auto known = std::find_if(std::begin(kRateLayouts), std::end(kRateLayouts),
                              [&](const auto& pair) { return pair.second == layout; });
    if (known == std::end(kRateLayouts))
        fail(where, "unknown layout \"" + layout + "\" (radio, allGood)");
    trade.layout = known->first;
    trade.pageError = flag(entry, "pageError", false, where);
    trade.linkPerItem = flag(entry, "linkPerItem", false, where);
    // A trade needs at least one item because SoldTrade::rated uses all_of, which is true on an
    // empty range, so an empty trade would count as already rated.
    const json& items = array(entry, "items", where);
    if (items.empty())
        fail(where, "\"items\" must hold at least one item");
    for (std::size_t i = 0; i < items.size(); ++i) {
        const std::string at = where + ".items[" + std::to_string(i) + "]";
        TradeItem item;
        item.id = text(items[i], "id", at, true);
        item.title = text(items[i], "title", at, true);
        // Passing the item's own default price as fallback keeps "0.00" when the key is absent.
        item.price = text(items[i], "price", at, false, item.price);
        item.quantity = integer(items[i], "quantity", at, 1);
        checkQuantity(item.quantity, at);
        item.sku = text(items[i], "sku", at, false);
        // The default rate id is the trade id plus the 1-based item number, padded to two digits.
        // For trade "T9", item 0 gives "T901", item 11 gives "T912", and item 99 gives "T9100".
        const std::string number = std::to_string(i + 1);
        item.rateId =
            text(items[i], "rateId", at, false, trade.tradeId + (number.size() < 2 ? "0" : "") + number);
        checkIdText(item.rateId, "rateId", at);
        // insert reports false in second when the id is already there. A default id that collides
        // with an explicit one fails the same way.
        if (!rateIds.insert(item.rateId).second)
            fail(at, "rate id " + item.rateId + " occurs twice");
        trade.items.push_back(std::move(item));
    }
    return trade;
}

// Reads one account. The order matters: readShowcaseScenario needs onSale filled first.
Account readAccount(const json& entry, const std::string& where) {
    if (!entry.is_object())
        fail(where, "must be an object");
    Account account;
    account.name = text(entry, "name", where, true);
    // The required check only tests that the key exists, so an empty name is refused separately.
    if (account.name.empty())
        fail(where, "\"name\" must not be empty");
    account.password = text(entry, "password", where, true);
    // Accounts without "login" answer a correct login in Home mode.
    account.login = loginMode(text(entry, "login", where, false, "home"), where);

    // Ids are unique per shop: a relisting post names items by id alone.
    std::set<std::string> ids;
    const json& warehouse = array(entry, "warehouse", where);
    for (std::size_t i = 0; i < warehouse.size(); ++i) {
        const std::string at = where + ".warehouse[" + std::to_string(i) + "]";
        StockItem item;
        item.id = text(warehouse[i], "id", at, true);
        item.title = text(warehouse[i], "title", at, true);
        item.quantity = integer(warehouse[i], "quantity", at, 1);
        checkQuantity(item.quantity, at);
        // The category must be 1 to 7, because banner 0 stands for every category.
        item.category = static_cast<int>(integer(warehouse[i], "category", at, 1));
        if (item.category < 1 || item.category > 7)
            fail(at, "\"category\" must be 1 to 7");
        item.price = text(warehouse[i], "price", at, false, item.price);
        if (!ids.insert(item.id).second)
            fail(at, "item id " + item.id + " occurs twice");
        account.warehouse.push_back(std::move(item));
    }
    const json& onSale = array(entry, "onSale", where);
    for (std::size_t i = 0; i < onSale.size(); ++i) {
        const std::string at = where + ".onSale[" + std::to_string(i) + "]";
        SaleItem item;
        item.id = text(onSale[i], "id", at, true);
        item.title = text(onSale[i], "title", at, true);
        item.quantity = integer(onSale[i], "quantity", at, 1);
        checkQuantity(item.quantity, at);
        // listed is required. The on-sale list sorts on this text, so its fixed-width time format
        // also orders by time.
        item.listed = text(onSale[i], "listed", at, true);
        item.price = text(onSale[i], "price", at, false, item.price);
        if (!ids.insert(item.id).second)
            fail(at, "item id " + item.id + " occurs twice");
        account.onSale.push_back(std::move(item));
    }
    // This call indexes account.onSale by JSON position and checks showcase ids against it, so it
    // must follow the onSale loop.
    readShowcaseScenario(entry, where, account);
    // Trade ids are checked here against the account; rate ids are checked inside readTrade.
    std::set<std::string> tradeIds, rateIds;
    const json& sold = array(entry, "sold", where);
    for (std::size_t i = 0; i < sold.size(); ++i) {
        const std::string at = where + ".sold[" + std::to_string(i) + "]";
        SoldTrade trade = readTrade(sold[i], at, rateIds);
        if (!tradeIds.insert(trade.tradeId).second)
            fail(at, "trade id " + trade.tradeId + " occurs twice");
        account.sold.push_back(std::move(trade));
    }
    return account;
}

} // namespace

// A mode missing from the table yields "home".
std::string_view loginModeName(LoginMode mode) {
    for (const auto& [m, name] : kLoginModes)
        if (m == mode)
            return name;
    return "home";
}

std::string_view rateLayoutName(RateLayout layout) {
    for (const auto& [l, name] : kRateLayouts)
        if (l == layout)
            return name;
    return "radio";
}

// Returns true when every item has a non-empty rating. readTrade guarantees at least one item.
bool SoldTrade::rated() const {
    return std::all_of(items.begin(), items.end(),
                       [](const TradeItem& item) { return !item.rating.empty(); });
}

// Each flag starts from the struct default, so an absent key keeps it. Only known keys are looked
// up, so unknown ones pass unread.
Scenario Scenario::fromJson(const json& json) {
    if (!json.is_object())
        fail("top level", "must be an object");
    Scenario scenario;
    scenario.checkToken = flag(json, "checkToken", scenario.checkToken);
    scenario.keepItems = flag(json, "keepItems", scenario.keepItems);
    scenario.failPost = flag(json, "failPost", scenario.failPost);
    scenario.refuseRatings = flag(json, "refuseRatings", scenario.refuseRatings);
    scenario.failRatings = flag(json, "failRatings", scenario.failRatings);
    scenario.failStockAfterPost = flag(json, "failStockAfterPost", scenario.failStockAfterPost);
    // Names are compared as exact strings, so "a" and "A" are two accounts.
    std::set<std::string> names;
    const auto& accounts = array(json, "accounts", "top level");
    for (std::size_t i = 0; i < accounts.size(); ++i) {
        const std::string where = "accounts[" + std::to_string(i) + "]";
        Account account = readAccount(accounts[i], where);
        if (!names.insert(account.name).second)
            fail(where, "account \"" + account.name + "\" occurs twice");
        scenario.accounts.push_back(std::move(account));
    }
    return scenario;
}

Scenario Scenario::parse(std::string_view text) {
    // Without exceptions the parser returns a discarded value on bad input, so callers only ever
    // see runtime_error from this path.
    json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded())
        throw std::runtime_error("scenario: not valid JSON");
    return fromJson(parsed);
}

Scenario Scenario::load(const std::filesystem::path& file) {
    // Binary mode hands the file's bytes to the parser unchanged.
    std::ifstream in(file, std::ios::binary);
    if (!in)
        throw std::runtime_error("scenario: cannot read " + file.string());
    std::ostringstream content;
    content << in.rdbuf();
    // The rethrow keeps the message and adds the file name, for example "shop.json: scenario:
    // accounts[1]: ...".
    try {
        return parse(content.str());
    } catch (const std::runtime_error& e) {
        throw std::runtime_error(file.string() + ": " + e.what());
    }
}

} // namespace vendrel::sim
