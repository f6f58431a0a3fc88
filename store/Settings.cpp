#include "Settings.h"

#include "base/Trim.h"

#include <boost/property_tree/ini_parser.hpp>
#include <boost/property_tree/ptree.hpp>

#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <string_view>
#include <vector>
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
    // 20 Base64 characters ending in "==", then 13 digits: the value the seller site's link to the
    // showcase count page carries.
    {Setting::RecommendToken, "Market", "RecommendToken", "dmVuZHJlbHNob3djYQ==1289446200000"},
    {Setting::PaceScale, "Market", "PaceScale", "1"},
    {Setting::TimeoutMs, "Market", "TimeoutMs", "40000"},
    {Setting::RequestDeadlineMs, "Market", "RequestDeadlineMs", "180000"},
    {Setting::UpdateUrl, "Update", "URL", ""},
};

// Numbers that only make sense within bounds. A value outside reads as the default, like a value
// that is not a number, and warnings() says so: PaceScale multiplies every pause, so "inf" or
// "1e13" would make a pass sleep for ever (or overflow the sleep) and a negative one means nothing.
struct NumberRange {
    Setting id;
    double min;
    double max;
};
const NumberRange kRanges[] = {
    {Setting::PaceScale, 0, 100},
};

const NumberRange* rangeOf(Setting id) {
    for (const auto& r : kRanges)
        if (r.id == id)
            return &r;
    return nullptr;
}

std::string formatNumber(double v) {
    char buffer[32];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, v).ptr;
    return std::string(buffer, end);
}

bool parseInteger(const std::string& s, long long& out) {
    const std::string_view digits = base::trimmed(s, base::TrimSet::SpacesAndTabs);
    const char* first = digits.data();
    const char* last = digits.data() + digits.size();
    if (first < last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && first != last;
}

// Locale-independent: the window's process runs under the user's locale, where strtod may take a
// decimal comma and refuse "0.25".
bool parseNumber(const std::string& s, double& out) {
    const std::string_view text = base::trimmed(s, base::TrimSet::SpacesAndTabs);
    const char* first = text.data();
    const char* last = text.data() + text.size();
    if (first < last && *first == '+')
        ++first;
    auto [ptr, ec] = std::from_chars(first, last, out);
    return ec == std::errc() && ptr == last && first != last;
}

// The stored value as a number when it reads as one and keeps its range.
bool acceptedNumber(Setting id, const std::string& text, double& out) {
    if (!parseNumber(text, out))
        return false;
    const NumberRange* range = rangeOf(id);
    return !range || (std::isfinite(out) && out >= range->min && out <= range->max);
}

// The text of an INI file with key set to value in section: the key's line is replaced, or a line
// is added at the end of the section, or the section is added at the end. Every other line, with
// comments, unknown keys and the file's line ends, stays as it was.
std::string withKey(const std::string& text, const std::string& section, const std::string& key,
                    const std::string& value) {
    const bool crlf = text.find("\r\n") != std::string::npos;
    const std::string eol = crlf ? "\r\n" : "\n";
    const std::string line = key + "=" + value;

    std::vector<std::string_view> lines;
    for (std::size_t start = 0; start < text.size();) {
        const std::size_t end = text.find('\n', start);
        const std::size_t next = end == std::string::npos ? text.size() : end + 1;
        lines.push_back(std::string_view(text).substr(start, next - start));
        start = next;
    }

    bool inSection = false;
    std::optional<std::size_t> sectionEnd; // the index after the section's last non-blank line
    for (std::size_t n = 0; n < lines.size(); ++n) {
        const std::string_view content = base::trimmed(lines[n].substr(0, lines[n].find('\n')));
        if (!content.empty() && content.front() == '[') {
            if (inSection)
                break;
            const std::size_t close = content.find(']');
            inSection = close != std::string_view::npos && base::trimmed(content.substr(1, close - 1)) == section;
            if (inSection)
                sectionEnd = n + 1;
            continue;
        }
        if (!inSection || content.empty())
            continue;
        sectionEnd = n + 1;
        const std::size_t equals = content.find('=');
        if (content.front() != ';' && equals != std::string_view::npos &&
            base::trimmed(content.substr(0, equals)) == key) {
            std::string result(text.substr(0, static_cast<std::size_t>(lines[n].data() - text.data())));
            result += line + eol;
            result += text.substr(static_cast<std::size_t>(lines[n].data() - text.data()) + lines[n].size());
            return result;
        }
    }

    if (sectionEnd) {
        // After the section's last line; a last line without its line end gets one first.
        const std::string_view last = lines[*sectionEnd - 1];
        const std::size_t at = static_cast<std::size_t>(last.data() - text.data()) + last.size();
        std::string result = text.substr(0, at);
        if (!last.empty() && last.back() != '\n')
            result += eol;
        result += line + eol;
        result += text.substr(at);
        return result;
    }
    std::string result = text;
    if (!result.empty() && result.back() != '\n')
        result += eol;
    if (!result.empty())
        result += eol;
    result += "[" + section + "]" + eol + line + eol;
    return result;
}

// Writes a sibling file and renames it over the old one, so that a write cut short leaves the old
// file whole. The old file's mode is kept.
bool replaceFile(const std::filesystem::path& file, const std::string& text) {
    namespace fs = std::filesystem;
    std::error_code ec;
    const auto mode = fs::exists(file, ec) ? fs::status(file, ec).permissions() : fs::perms::unknown;
    fs::path temporary = file;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out << text;
        out.flush();
        if (!out) {
            out.close();
            fs::remove(temporary, ec);
            return false;
        }
    }
    if (mode != fs::perms::unknown)
        fs::permissions(temporary, mode, ec);
    fs::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    return true;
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
    if (acceptedNumber(id, text(id), v))
        return v;
    parseNumber(info(id).defaultValue, v);
    return v;
}

std::vector<std::string> Settings::warnings() const {
    std::vector<std::string> lines;
    for (const auto& range : kRanges) {
        double v = 0;
        if (!isSet(range.id) || acceptedNumber(range.id, text(range.id), v))
            continue;
        const SettingInfo& i = info(range.id);
        lines.push_back(std::string(FileName) + " 中 [" + i.section + "] " + i.key + "=" + text(range.id) +
                        " 不是 " + formatNumber(range.min) + " 到 " + formatNumber(range.max) +
                        " 之间的数，已按默认值 " + i.defaultValue + " 执行.");
    }
    return lines;
}

bool Settings::set(Setting id, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        return false; // one value is one line
    const auto& i = info(id);
    std::lock_guard lock(m_mutex);
    m_values[i.section][i.key] = value;

    std::string text;
    std::error_code ec;
    if (std::filesystem::exists(m_file, ec)) {
        if (!std::filesystem::is_regular_file(m_file, ec))
            return false;
        std::ifstream in(m_file, std::ios::binary);
        if (!in)
            return false;
        try {
            text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            return false; // the file could not be read, so its other lines cannot be kept
        }
    }
    return replaceFile(m_file, withKey(text, i.section, i.key, value));
}

} // namespace vendrel::store
