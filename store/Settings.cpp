#include "Settings.h"

#include "base/Trim.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <cstdlib>
#include <stdexcept>

namespace vendrel::store {

namespace {

// The marketplace's own host names are the defaults of the host roles; the simulator is reached
// by setting them to a loopback address with a port.
const SettingInfo kSettings[] = {
    {Setting::AutoRun, "Config", "AutoRun", "1"},
    {Setting::DatabasePassword, "Config", "DatabasePassword", "mirrowfenbak"},
    {Setting::LoginHost, "Market", "LOGIN_HOST", "login.taobao.com"},
    {Setting::MemberHost, "Market", "MEMBER_HOST", "member1.taobao.com"},
    {Setting::HomeHost, "Market", "HOME_HOST", "i.taobao.com"},
    {Setting::SellHost, "Market", "SELL_HOST", "sell.taobao.com"},
    {Setting::StockHost, "Market", "STOCK_HOST", "sell.taobao.com"},
    {Setting::MyHost, "Market", "MY_HOST", "my.taobao.com"},
    {Setting::TradeHost, "Market", "TRADE_HOST", "trade.taobao.com"},
    {Setting::RateHost, "Market", "RATE_HOST", "rate.taobao.com"},
    {Setting::RecommendToken, "Market", "RecommendToken", ""},
    {Setting::PaceScale, "Market", "PaceScale", "1"},
    {Setting::TimeoutMs, "Market", "TimeoutMs", "40000"},
    {Setting::UpdateUrl, "Update", "URL", ""},
};

bool parseInteger(const std::string& s, long long& out) {
    const std::string_view digits = base::trimmed(s, base::TrimSet::SpacesAndTabs);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (first < last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && first != last;
}

bool parseNumber(const std::string& s, double& out) {
    if (s.empty())
        return false;
    char* end = nullptr;
    out = std::strtod(s.c_str(), &end);
    while (end && (*end == ' ' || *end == '\t'))
        ++end;
    return end && *end == '\0' && end != s.c_str();
}

} // namespace

const SettingInfo& Settings::info(Setting id) {
    for (const auto& s : kSettings)
        if (s.id == id)
            return s;
    throw std::logic_error("unknown setting");
}

Settings::Settings(std::filesystem::path file) : m_file(std::move(file)) {
    namespace pt = boost::property_tree;
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec))
        return;
    pt::ptree tree;
    try {
        pt::read_ini(m_file.string(), tree);
    } catch (const pt::ini_parser_error&) {
        return; // an unreadable file counts as no file: every default applies
    }
    for (const auto& [section, keys] : tree)
        for (const auto& [key, value] : keys)
            m_values[section][key] = value.get_value<std::string>();
}

bool Settings::isSet(Setting id) const {
    const auto& i = info(id);
    std::lock_guard lock(m_mutex);
    auto s = m_values.find(i.section);
    return s != m_values.end() && s->second.count(i.key) > 0;
}

std::string Settings::text(Setting id) const {
    const auto& i = info(id);
    std::lock_guard lock(m_mutex);
    auto s = m_values.find(i.section);
    if (s == m_values.end())
        return i.defaultValue;
    auto k = s->second.find(i.key);
    return k == s->second.end() ? std::string(i.defaultValue) : k->second;
}

long long Settings::integer(Setting id) const {
    long long v = 0;
    if (parseInteger(text(id), v))
        return v;
    parseInteger(info(id).defaultValue, v);
    return v;
}

double Settings::number(Setting id) const {
    double v = 0;
    if (parseNumber(text(id), v))
        return v;
    parseNumber(info(id).defaultValue, v);
    return v;
}

bool Settings::set(Setting id, const std::string& value) {
    namespace pt = boost::property_tree;
    const auto& i = info(id);
    std::lock_guard lock(m_mutex);
    m_values[i.section][i.key] = value;
    pt::ptree tree;
    for (const auto& [section, keys] : m_values)
        for (const auto& [key, v] : keys)
            tree.put(pt::ptree::path_type(section + "/" + key, '/'), v);
    try {
        pt::write_ini(m_file.string(), tree);
    } catch (const pt::ini_parser_error&) {
        return false;
    }
    return true;
}

} // namespace vendrel::store
