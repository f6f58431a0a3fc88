#include "Settings.h"

#include "base/AsciiCase.h"
#include "base/Trim.h"
#include "base/Utf8.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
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
    {Setting::CaFile, "Market", "CaFile", ""},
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
    return {buffer, end};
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

using Sections = Settings::Sections;

bool isControl(unsigned char c) {
    return (c < 0x20 && c != '\t') || c == 0x7F;
}

// Editors on Windows like to start a UTF-8 file with a byte order mark.
constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
// Notepad's "Unicode": UTF-16, little end first, after its byte order mark; "Unicode big endian".
constexpr std::string_view kUtf16LeMark = "\xFF\xFE";
constexpr std::string_view kUtf16BeMark = "\xFE\xFF";
// DOS editors end a text file with Ctrl-Z.
constexpr char kCtrlZ = '\x1A';

enum class Encoding { Utf8, Utf16Le, Utf16Be };

// The UTF-16 text after its byte order mark as UTF-8, or the line where it stops being UTF-16.
std::optional<SettingsFileError> utf16ToUtf8(std::string_view bytes, bool littleEnd, std::string& out) {
    int line = 1;
    const char* const broken = "不是有效的 UTF-16 文本";
    if (bytes.size() % 2 != 0)
        return SettingsFileError{static_cast<int>(std::count(bytes.begin(), bytes.end(), '\n')) + 1, broken};
    auto unitAt = [&](std::size_t i) {
        const auto a = static_cast<unsigned char>(bytes[i]), b = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char32_t>(littleEnd ? a | (b << 8) : (a << 8) | b);
    };
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        char32_t c = unitAt(i);
        if (c >= 0xD800 && c <= 0xDBFF) {
            const char32_t low = i + 3 < bytes.size() ? unitAt(i + 2) : 0;
            if (low < 0xDC00 || low > 0xDFFF)
                return SettingsFileError{line, broken};
            c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
            i += 2;
        } else if (c >= 0xDC00 && c <= 0xDFFF) {
            return SettingsFileError{line, broken};
        }
        if (c == '\n')
            ++line;
        base::appendUtf8(out, c);
    }
    return std::nullopt;
}

std::string utf8ToUtf16(std::string_view text, bool littleEnd) {
    std::string out;
    auto put = [&](char32_t unit) {
        const char hi = static_cast<char>(unit >> 8), lo = static_cast<char>(unit & 0xFF);
        out += littleEnd ? lo : hi;
        out += littleEnd ? hi : lo;
    };
    for (std::size_t i = 0; i < text.size();) {
        const auto b = static_cast<unsigned char>(text[i]);
        const int length = b < 0x80 ? 1 : b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        char32_t c = length == 1 ? b : length == 2 ? b & 0x1F : length == 3 ? b & 0x0F : b & 0x07;
        for (int k = 1; k < length && i + static_cast<std::size_t>(k) < text.size(); ++k)
            c = (c << 6) | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        i += static_cast<std::size_t>(length);
        if (c >= 0x10000) {
            put(0xD800 + ((c - 0x10000) >> 10));
            put(0xDC00 + ((c - 0x10000) & 0x3FF));
        } else {
            put(c);
        }
    }
    return out;
}

// The file's bytes as UTF-8 text without a byte order mark or a final Ctrl-Z, and how the file was
// encoded; or the line where the bytes stop being text.
std::optional<SettingsFileError> decodeFile(const std::string& bytes, std::string& text, Encoding& encoding,
                                            std::string* utf8Mark = nullptr, std::string* ctrlZ = nullptr) {
    std::string_view rest(bytes);
    encoding = Encoding::Utf8;
    text.clear();
    if (rest.substr(0, kUtf16LeMark.size()) == kUtf16LeMark ||
        rest.substr(0, kUtf16BeMark.size()) == kUtf16BeMark) {
        encoding = rest.front() == kUtf16LeMark.front() ? Encoding::Utf16Le : Encoding::Utf16Be;
        if (auto error = utf16ToUtf8(rest.substr(2), encoding == Encoding::Utf16Le, text))
            return error;
    } else {
        if (rest.substr(0, kByteOrderMark.size()) == kByteOrderMark) {
            rest.remove_prefix(kByteOrderMark.size());
            if (utf8Mark)
                *utf8Mark = kByteOrderMark;
        }
        text.assign(rest);
    }
    const std::size_t end = text.find_last_not_of(kCtrlZ);
    const std::size_t keep = end == std::string::npos ? 0 : end + 1;
    if (ctrlZ)
        *ctrlZ = text.substr(keep);
    text.resize(keep);
    return std::nullopt;
}

// Whether the name is one of the table's sections, and the key one of that section's keys.
bool knownSection(const std::string& section) {
    for (const auto& s : kSettings)
        if (base::equalsIgnoreAsciiCase(s.section, section))
            return true;
    return false;
}

bool knownKey(const std::string& section, const std::string& key) {
    for (const auto& s : kSettings)
        if (base::equalsIgnoreAsciiCase(s.section, section) && base::equalsIgnoreAsciiCase(s.key, key))
            return true;
    return false;
}

// The host roles: a home names all of them (a test server's, or a proxy's) or none (the
// marketplace's own). Some and not others sends the passwords to the marketplace's login host with
// the rest pointed elsewhere, or the other way round.
const Setting kHostRoles[] = {Setting::LoginHost, Setting::MemberHost, Setting::HomeHost,  Setting::SellHost,
                              Setting::StockHost, Setting::MyHost,     Setting::TradeHost, Setting::RateHost};

// A host role's value is "host[:port]" (plain HTTP) or "https://host[:port]"; anything else (a
// path, "http://", blanks) makes every request to the role fail.
bool isHostRoleValue(std::string_view value) {
    if (base::startsWithIgnoreAsciiCase(value, "https://"))
        value.remove_prefix(8);
    const std::size_t colon = value.find(':');
    const std::string_view host = value.substr(0, colon);
    if (host.empty())
        return false;
    for (const char c : host) {
        const auto b = static_cast<unsigned char>(c);
        if (b <= 0x20 || b == 0x7F || c == '@' || c == '/' || c == '\\' || c == '?' || c == '#')
            return false;
    }
    if (colon == std::string_view::npos)
        return true;
    long long port = 0;
    const std::string_view digits = value.substr(colon + 1);
    const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
    return ec == std::errc() && end == digits.data() + digits.size() && port >= 1 && port <= 65535;
}

const char* marketSection() {
    return Settings::info(Setting::LoginHost).section;
}

// The next code point of UTF-8 text at i (moved past it); a byte that does not start one reads as
// itself.
char32_t nextCodePoint(std::string_view text, std::size_t& i) {
    const auto b = static_cast<unsigned char>(text[i]);
    const std::size_t length = b < 0xC0 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    if (length == 1 || i + length > text.size()) {
        ++i;
        return b;
    }
    char32_t c = b & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k)
        c = (c << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    i += length;
    return c;
}

// The Latin capital a letter stands for to the eye: fullwidth forms, and Cyrillic and Greek
// letters drawn as Latin ones; 0 for anything else.
char lookalikeLetter(char32_t c) {
    if (c >= 0xFF21 && c <= 0xFF3A)
        return static_cast<char>('A' + (c - 0xFF21));
    if (c >= 0xFF41 && c <= 0xFF5A)
        return static_cast<char>('A' + (c - 0xFF41));
    static const std::pair<char32_t, char> kLookalikes[] = {
        {0x0410, 'A'}, {0x0430, 'A'}, {0x0412, 'B'}, {0x0432, 'B'}, {0x0415, 'E'}, {0x0435, 'E'},
        {0x041A, 'K'}, {0x043A, 'K'}, {0x041C, 'M'}, {0x043C, 'M'}, {0x041D, 'H'}, {0x043D, 'H'},
        {0x041E, 'O'}, {0x043E, 'O'}, {0x0420, 'P'}, {0x0440, 'P'}, {0x0421, 'C'}, {0x0441, 'C'},
        {0x0422, 'T'}, {0x0442, 'T'}, {0x0425, 'X'}, {0x0445, 'X'}, {0x0423, 'Y'}, {0x0443, 'Y'},
        {0x0406, 'I'}, {0x0456, 'I'}, {0x0405, 'S'}, {0x0455, 'S'}, {0x0391, 'A'}, {0x0392, 'B'},
        {0x0395, 'E'}, {0x0396, 'Z'}, {0x0397, 'H'}, {0x0399, 'I'}, {0x039A, 'K'}, {0x039C, 'M'},
        {0x039D, 'N'}, {0x039F, 'O'}, {0x03BF, 'O'}, {0x03A1, 'P'}, {0x03A4, 'T'}, {0x03A5, 'Y'},
        {0x03A7, 'X'},
    };
    for (const auto& [from, to] : kLookalikes)
        if (from == c)
            return to;
    return 0;
}

// What a name reads as: its letters and digits in capitals, look-alike letters as the Latin ones,
// everything else (underscores, blanks, invisible characters) left out.
std::string nameSkeleton(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = nextCodePoint(name, i);
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
            out += static_cast<char>(c);
        else if (c >= 'a' && c <= 'z')
            out += static_cast<char>(c - 'a' + 'A');
        else if (const char letter = lookalikeLetter(c))
            out += letter;
    }
    return out;
}

// The edits (a letter added, left out, changed, or two swapped) between two texts.
std::size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<std::size_t>> d(a.size() + 1, std::vector<std::size_t>(b.size() + 1));
    for (std::size_t i = 0; i <= a.size(); ++i)
        d[i][0] = i;
    for (std::size_t j = 0; j <= b.size(); ++j)
        d[0][j] = j;
    for (std::size_t i = 1; i <= a.size(); ++i)
        for (std::size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min(
                {d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1] ? 1u : 0u)});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// The name as the user can see it: characters outside printable ASCII as <U+XXXX>.
std::string visibleName(std::string_view name) {
    std::string out;
    for (std::size_t i = 0; i < name.size();) {
        const char32_t c = nextCodePoint(name, i);
        if (c >= 0x21 && c < 0x7F) {
            out += static_cast<char>(c);
            continue;
        }
        char code[16];
        std::snprintf(code, sizeof code, "<U+%04X>", static_cast<unsigned>(c));
        out += code;
    }
    return out;
}

// The host role a name that is not one reads as (misspelt, or a look-alike character, a blank or
// an invisible one in it), or null.
const SettingInfo* roleItReadsAs(const std::string& name) {
    const std::string skeleton = nameSkeleton(name);
    const SettingInfo* nearest = nullptr;
    std::size_t nearestDistance = 3; // two slips at most
    for (const Setting role : kHostRoles) {
        const SettingInfo& info = Settings::info(role);
        if (const std::size_t distance = editDistance(skeleton, nameSkeleton(info.key));
            distance < nearestDistance) {
            nearest = &info;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::string lineText(int number) {
    return std::string(Settings::FileName) + " 第 " + std::to_string(number) + " 行：";
}

// Where each section and key of a file was, by line number.
struct Layout {
    std::map<std::string, int, Settings::NameLess> sections;
    std::map<int, std::pair<std::string, std::string>> keys; // line -> section, key
};

// The first line of a file that reads as an INI file but would send the passwords somewhere the
// owner did not mean: a key that reads as a host role without being one in its section, or a
// [Market] section that names some host roles and not the others.
std::optional<SettingsFileError> hostRolesProblem(const Sections& values, const Layout& layout) {
    for (const auto& [line, where] : layout.keys) {
        const auto& [section, key] = where;
        if (knownKey(section, key))
            continue;
        if (const SettingInfo* role = roleItReadsAs(key)) {
            if (base::equalsIgnoreAsciiCase(key, role->key))
                return SettingsFileError{line, "主机角色 " + std::string(role->key) + " 只在节 [" +
                                                   role->section + "] 中起作用，不在节 [" + section + "] 中"};
            return SettingsFileError{line, "键 " + visibleName(key) + " 像是主机角色 " + role->key +
                                               "，但写法不同(拼错，或含有看不见的或非 ASCII 的字符)"};
        }
    }
    const auto market = values.find(marketSection());
    if (market == values.end())
        return std::nullopt;
    std::string named, missing;
    for (const Setting role : kHostRoles) {
        const char* key = Settings::info(role).key;
        std::string& list = market->second.count(key) ? named : missing;
        list += (list.empty() ? "" : "、") + std::string(key);
    }
    if (named.empty() || missing.empty())
        return std::nullopt;
    return SettingsFileError{layout.sections.at(market->first),
                             "节 [" + market->first + "] 写了主机角色 " + named + "，却没有写 " + missing +
                                 "；八个主机角色要么都写，要么都不写(都不写时使用市场自己的主机)"};
}

// The INI text as sections of keys, or the first line that does not read. Windows' own reader
// would take almost anything and quietly drop what it cannot use; here a line that is not what it
// seems to be stops the reading, since a value lost that way (a host of a test server) sends the
// program somewhere else. What reads but is not used (an unknown name, a key given again) goes to
// notes.
std::optional<SettingsFileError> parseIni(const std::string& text, Sections& out,
                                          std::vector<std::string>& notes, Layout& layout) {
    std::string_view rest(text);
    const std::string* section = nullptr;
    std::map<std::string, std::map<std::string, int, Settings::NameLess>, Settings::NameLess> keyLines;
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
            const std::string_view after =
                base::trimmed(content.substr(close + 1), base::TrimSet::SpacesAndTabs);
            if (!after.empty() && after.front() != ';' && after.front() != '#')
                return SettingsFileError{number, "节名 \"]\" 之后还有文字"};
            const std::string name(base::trimmed(content.substr(1, close - 1), base::TrimSet::SpacesAndTabs));
            if (name.empty())
                return SettingsFileError{number, "节名为空"};
            if (out.count(name))
                return SettingsFileError{number, "节 [" + name + "] 重复"};
            section = &out.emplace(name, Settings::Keys()).first->first;
            layout.sections[name] = number;
            if (!knownSection(name))
                notes.push_back(lineText(number) + "程序不认识节 [" + name + "]，其中的设置不起作用。");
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
        if (const auto first = keys.find(key); first != keys.end()) {
            notes.push_back(lineText(number) + "节 [" + *section + "] 中的键 " + key + " 重复，按第 " +
                            std::to_string(keyLines[*section][key]) + " 行的值执行。");
            continue;
        }
        if (knownSection(*section) && !knownKey(*section, key))
            notes.push_back(lineText(number) + "程序不认识节 [" + *section + "] 中的键 " + key +
                            "，此设置不起作用。");
        keyLines[*section][key] = number;
        layout.keys[number] = {*section, key};
        keys[key] = std::string(base::trimmed(content.substr(equals + 1), base::TrimSet::SpacesAndTabs));
    }
    return std::nullopt;
}

// The text of an INI file (decoded, without its byte order mark) with key set to value in section:
// the key's first line is replaced, or a line is added at the end of the section, or the section is
// added at the end; names match without regard to letter case, as the reader's. Every other line,
// with comments, unknown keys and the file's line ends, stays as it was.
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
        const std::string_view raw = lines[n].substr(0, lines[n].find('\n'));
        const std::string_view content = base::trimmed(raw);
        if (!content.empty() && content.front() == '[') {
            if (inSection)
                break;
            const std::size_t close = content.find(']');
            inSection = close != std::string_view::npos &&
                        base::equalsIgnoreAsciiCase(base::trimmed(content.substr(1, close - 1)), section);
            if (inSection)
                sectionEnd = n + 1;
            continue;
        }
        if (!inSection || content.empty())
            continue;
        sectionEnd = n + 1;
        const std::size_t equals = content.find('=');
        if (content.front() != ';' && equals != std::string_view::npos &&
            base::equalsIgnoreAsciiCase(base::trimmed(content.substr(0, equals)), key)) {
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
    // Synced before the rename: after a crash the file is the old one or the new one, never empty.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return false;
    const bool written =
        ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()) && ::fsync(fd) == 0;
    ::close(fd);
    if (!written) {
        fs::remove(temporary, ec);
        return false;
    }
    if (mode != fs::perms::unknown)
        fs::permissions(temporary, mode, ec);
    fs::rename(temporary, file, ec);
    if (ec) {
        std::error_code ignored;
        fs::remove(temporary, ignored);
        return false;
    }
    if (const int folder =
            ::open(file.parent_path().empty() ? "." : file.parent_path().c_str(), O_RDONLY | O_CLOEXEC);
        folder >= 0) {
        ::fsync(folder);
        ::close(folder);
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
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string text;
    Encoding encoding = Encoding::Utf8;
    m_fileError = decodeFile(bytes, text, encoding);
    if (m_fileError)
        return;
    Sections values;
    std::vector<std::string> notes;
    Layout layout;
    m_fileError = parseIni(text, values, notes, layout);
    if (!m_fileError)
        m_fileError = hostRolesProblem(values, layout);
    if (!m_fileError) {
        m_values = std::move(values);
        m_fileNotes = std::move(notes);
    }
}

bool Settings::NameLess::operator()(const std::string& a, const std::string& b) const {
    return base::lowerAscii(a) < base::lowerAscii(b);
}

std::string Settings::fileErrorMessage() const {
    if (!m_fileError)
        return {};
    const std::string where =
        m_fileError->line > 0 ? " 第 " + std::to_string(m_fileError->line) + " 行" : std::string();
    return "配置文件 " + m_file.string() + where + "有误：" + m_fileError->reason +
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
    std::vector<std::string> lines = m_fileNotes;
    for (const auto& rule : kRules) {
        const std::string value = text(rule.id);
        if (!isSet(rule.id) || base::trimmed(value, base::TrimSet::SpacesAndTabs).empty() ||
            accepted(rule, value))
            continue;
        const SettingInfo& i = info(rule.id);
        lines.push_back(std::string(FileName) + " 中 [" + i.section + "] " + i.key + "=" + value + " 不是 " +
                        kindText(rule) + "，已按默认值 " + i.defaultValue + " 执行。");
    }
    for (const Setting role : kHostRoles) {
        const std::string value = text(role);
        if (!isSet(role) || isHostRoleValue(value))
            continue;
        const SettingInfo& i = info(role);
        lines.push_back(std::string(FileName) + " 中 [" + i.section + "] " + i.key + "=" + value +
                        " 既不是 主机[:端口]，也不是 https://主机[:端口]，这个主机角色上的请求都会失败。");
    }
    if (const std::string caFile = text(Setting::CaFile); isSet(Setting::CaFile) && !caFile.empty()) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(m_file.parent_path() / caFile, ec))
            lines.push_back(std::string(FileName) + " 中 [" + info(Setting::CaFile).section +
                            "] CaFile=" + caFile + " 指向的文件不存在，https 主机上的请求都会失败。");
    }
    return lines;
}

bool Settings::set(Setting id, const std::string& value) {
    if (value.find_first_of("\r\n") != std::string::npos)
        return false; // one value is one line
    const auto& i = info(id);
    std::lock_guard lock(m_mutex);
    m_values[i.section][i.key] = value;

    std::string bytes;
    std::error_code ec;
    if (std::filesystem::exists(m_file, ec)) {
        if (!std::filesystem::is_regular_file(m_file, ec))
            return false;
        std::ifstream in(m_file, std::ios::binary);
        if (!in)
            return false;
        try {
            bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        } catch (const std::ios_base::failure&) {
            return false; // the file could not be read, so its other lines cannot be kept
        }
    }
    std::string text, utf8Mark, ctrlZ;
    Encoding encoding = Encoding::Utf8;
    if (decodeFile(bytes, text, encoding, &utf8Mark, &ctrlZ))
        return false; // not text: its other lines could not be kept
    const std::string edited = withKey(text, i.section, i.key, value) + ctrlZ;
    if (encoding == Encoding::Utf8)
        return replaceFile(m_file, utf8Mark + edited);
    const bool littleEnd = encoding == Encoding::Utf16Le;
    return replaceFile(m_file,
                       std::string(littleEnd ? kUtf16LeMark : kUtf16BeMark) + utf8ToUtf16(edited, littleEnd));
}

} // namespace vendrel::store
