#include "Settings.h"

#include "base/Trim.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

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
    {Setting::ActivityKeepDays, "Config", "ActivityKeepDays", "365"},
};

// Values that are numbers. One that does not read as its kind, or lies outside its bounds, reads
// as the default and warnings() says so: PaceScale multiplies every pause, so "inf" or "1e13"
// would make a pass sleep for ever (or overflow the sleep) and a negative one means nothing; a
// time-out of 0 or less would end every request at once, and more than a day is no bound.
enum class Kind { Integer, Number };
struct ValueRule {
    Setting id;
    Kind kind;
    double min;
    double max;
};
constexpr double kUnbounded = 1e300;
const ValueRule kRules[] = {
    {Setting::AutoRun, Kind::Integer, -kUnbounded, kUnbounded},
    {Setting::PaceScale, Kind::Number, 0, 100},
    {Setting::TimeoutMs, Kind::Integer, 1, 24.0 * 3600 * 1000},
    {Setting::RequestDeadlineMs, Kind::Integer, 1, 24.0 * 3600 * 1000},
    {Setting::ActivityKeepDays, Kind::Integer, 0, 36500},
};

const ValueRule* ruleOf(Setting id) {
    for (const auto& r : kRules)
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

bool withinRule(const ValueRule* rule, double v) {
    return !rule || (std::isfinite(v) && v >= rule->min && v <= rule->max);
}

bool acceptedInteger(Setting id, const std::string& text, long long& out) {
    return parseInteger(text, out) && withinRule(ruleOf(id), static_cast<double>(out));
}

bool acceptedNumber(Setting id, const std::string& text, double& out) {
    return parseNumber(text, out) && withinRule(ruleOf(id), out);
}

bool accepted(const ValueRule& rule, const std::string& text) {
    long long i = 0;
    double d = 0;
    return rule.kind == Kind::Integer ? acceptedInteger(rule.id, text, i) : acceptedNumber(rule.id, text, d);
}

// What the value should have been, for the warning.
std::string kindText(const ValueRule& rule) {
    const char* noun = rule.kind == Kind::Integer ? "整数" : "数";
    if (rule.min <= -kUnbounded && rule.max >= kUnbounded)
        return noun;
    return formatNumber(rule.min) + " 到 " + formatNumber(rule.max) + " 之间的" + noun;
}

using Sections = std::map<std::string, std::map<std::string, std::string>>;

bool isControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Editors on Windows like to start a UTF-8 file with a byte order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The INI text as sections of keys, or the first line that does not read. Windows' own reader
// would take almost anything and quietly drop what it cannot use; here a line that is not what it
// seems to be stops the reading, since a value lost that way (a host of a test server) sends the
// program somewhere else.
std::optional<SettingsFileError> parseIni(const std::string& text, Sections& out) {
    std::string_view rest(text);
    if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark)
        rest.remove_prefix(kByteOrderMark.size());
    const std::string* section = nullptr;
    int number = 0;
    while (!rest.empty()) {
        ++number;
        const std::size_t end = rest.find('\n');
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (std::any_of(line.begin(), line.end(),
                        [](char c) { return isControl(static_cast<unsigned char>(c)); }))
            return SettingsFileError{number, "含有控制字符(不是文本)"};
        const std::string_view content = base::trimmed(line, base::TrimSet::SpacesAndTabs);
        if (content.empty() || content.front() == ';' || content.front() == '#')
            continue;
        if (content.front() == '[') {
            const std::size_t close = content.find(']');
            if (close == std::string_view::npos)
                return SettingsFileError{number, "节名缺少 \"]\""};
            if (!base::trimmed(content.substr(close + 1), base::TrimSet::SpacesAndTabs).empty())
                return SettingsFileError{number, "节名 \"]\" 之后还有文字"};
            const std::string name(base::trimmed(content.substr(1, close - 1), base::TrimSet::SpacesAndTabs));
            if (name.empty())
                return SettingsFileError{number, "节名为空"};
            if (out.count(name))
                return SettingsFileError{number, "节 [" + name + "] 重复"};
            section = &out.emplace(name, std::map<std::string, std::string>()).first->first;
            continue;
        }
        const std::size_t equals = content.find('=');
        if (equals == std::string_view::npos)
            return SettingsFileError{number, "既不是 [节名]，也不是 键=值"};
        const std::string key(base::trimmed(content.substr(0, equals), base::TrimSet::SpacesAndTabs));
        if (key.empty())
            return SettingsFileError{number, "\"=\" 之前没有键名"};
        if (!section)
            return SettingsFileError{number, "键 " + key + " 不在任何节内"};
        auto& keys = out[*section];
        if (keys.count(key))
            return SettingsFileError{number, "节 [" + *section + "] 中的键 " + key + " 重复"};
        keys[key] = std::string(base::trimmed(content.substr(equals + 1), base::TrimSet::SpacesAndTabs));
    }
    return std::nullopt;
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
        std::string_view raw = lines[n].substr(0, lines[n].find('\n'));
        if (n == 0 && raw.substr(0, kByteOrderMark.size()) == kByteOrderMark)
            raw.remove_prefix(kByteOrderMark.size()); // as the reader skips it
        const std::string_view content = base::trimmed(raw);
        if (!content.empty() && content.front() == '[') {
            if (inSection)
                break;
            const std::size_t close = content.find(']');
            inSection =
                close != std::string_view::npos && base::trimmed(content.substr(1, close - 1)) == section;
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

    // A last line without its line end gets one first; one cut after its CR only gets the LF, since
    // a CR left inside a line is a control byte the reader refuses.
    auto endLine = [&eol](std::string& result) {
        if (!result.empty() && result.back() != '\n')
            result += result.back() == '\r' ? "\n" : eol;
    };
    if (sectionEnd) {
        // After the section's last line.
        const std::string_view last = lines[*sectionEnd - 1];
        const std::size_t at = static_cast<std::size_t>(last.data() - text.data()) + last.size();
        std::string result = text.substr(0, at);
        endLine(result);
        result += line + eol;
        result += text.substr(at);
        return result;
    }
    std::string result = text;
    endLine(result);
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
    std::error_code ec;
    if (!std::filesystem::exists(m_file, ec))
        return;
    std::ifstream in(m_file, std::ios::binary);
    if (!std::filesystem::is_regular_file(m_file, ec) || !in) {
        m_fileError = SettingsFileError{0, "无法读取文件"};
        return;
    }
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    Sections values;
    m_fileError = parseIni(text, values);
    if (!m_fileError)
        m_values = std::move(values);
}

std::string Settings::fileErrorMessage() const {
    if (!m_fileError)
        return {};
    const std::string where =
        m_fileError->line > 0 ? " 第 " + std::to_string(m_fileError->line) + " 行" : std::string();
    return "配置文件 " + m_file.string() + where + "有误: " + m_fileError->reason +
           "。程序不按此配置运行，请改正后再启动。";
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
    if (acceptedInteger(id, text(id), v))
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

// A blank value counts as absent, without a warning.
std::vector<std::string> Settings::warnings() const {
    std::vector<std::string> lines;
    for (const auto& rule : kRules) {
        const std::string value = text(rule.id);
        if (!isSet(rule.id) || base::trimmed(value, base::TrimSet::SpacesAndTabs).empty() ||
            accepted(rule, value))
            continue;
        const SettingInfo& i = info(rule.id);
        lines.push_back(std::string(FileName) + " 中 [" + i.section + "] " + i.key + "=" + value + " 不是 " +
                        kindText(rule) + "，已按默认值 " + i.defaultValue + " 执行.");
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
