#pragma once

#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace vendrel::store {

// Every program-wide setting of vendrel_Config.ini. The table of sections, keys and defaults
// lives in Settings.cpp; nothing else spells a key.
enum class Setting {
    AutoRun,          // [Config] AutoRun: "0" or "1"; absent or not a number counts as on
    DatabasePassword, // [Config] DatabasePassword: key of the encrypted data file
    LoginHost,        // [Market] LOGIN_HOST
    MemberHost,       // [Market] MEMBER_HOST
    HomeHost,         // [Market] HOME_HOST
    SellHost,         // [Market] SELL_HOST
    StockHost,        // [Market] STOCK_HOST
    MyHost,           // [Market] MY_HOST
    TradeHost,        // [Market] TRADE_HOST
    RateHost,         // [Market] RATE_HOST
    RecommendToken,   // [Market] RecommendToken: the showcase count page's "nekot" value
    PaceScale,        // [Market] PaceScale: factor applied to every pause (0 in tests)
    TimeoutMs,        // [Market] TimeoutMs: connect and read time-out of a request
    UpdateUrl,        // [Update] URL: where the newest version number is read; empty = never ask
    // [Market] RequestDeadlineMs: the longest a whole request may take, however steadily data arrives
    RequestDeadlineMs,
    // [Config] ActivityKeepDays: the days the activity record keeps, applied at start; 0 keeps all
    ActivityKeepDays,
    // [Market] CaFile: a PEM file of CA certificates trusted for https hosts besides the system's
    // (a company's or a test server's own CA); relative to the home folder. Empty: none.
    CaFile,
};

struct SettingInfo {
    Setting id;
    const char* section;
    const char* key;
    const char* defaultValue;
};

// Why vendrel_Config.ini was not read: the line it stopped at (from 1; 0 when the file as a whole
// could not be read) and what is wrong there.
struct SettingsFileError {
    int line = 0;
    std::string reason;
};

// Reads vendrel_Config.ini once at construction, as Windows reads such a file: section and key
// names without regard to letter case, a comment after a section header, UTF-8 (with or without a
// byte order mark) or UTF-16 with its byte order mark, a Ctrl-Z at the end; a key given twice counts
// with its first value. A missing file means every default. A file that does not read as an INI
// file gives none of its values and fileError() says where it went wrong; one value that does not
// read as its kind reads as its default, and warnings() says so, as it names every section and key
// the program does not know (a misspelt host role would otherwise send the passwords to the
// marketplace's own host). Writes go to the file at once and touch only the key written.
class Settings {
public:
    static constexpr const char* FileName = "vendrel_Config.ini";

    explicit Settings(std::filesystem::path file);

    const std::filesystem::path& file() const { return m_file; }

    static const SettingInfo& info(Setting id);

    // The stored text, or the default when the key is absent.
    std::string text(Setting id) const;
    // Set when the file is there but does not read: a line that is no section, key or comment,
    // control bytes, text that is not UTF-8 or UTF-16, a key outside any section, a section given
    // twice. The programs stop
    // then rather than work on defaults the user did not choose (the default hosts are the
    // marketplace's own, where a home meant for a test server would send its passwords).
    const std::optional<SettingsFileError>& fileError() const { return m_fileError; }
    // The user's text for fileError(): the file, the line and the reason.
    std::string fileErrorMessage() const;

    // The stored value read as a whole number, or the default's when absent, malformed or outside
    // the setting's range (TimeoutMs and RequestDeadlineMs: 1 ms to a day).
    long long integer(Setting id) const;
    // The stored value read as a number, or the default's when absent, malformed or outside the
    // setting's range (PaceScale: 0 to 100).
    double number(Setting id) const;
    // One run-log text for each section and key of the file the program does not know, each key
    // given again (the first value counts), and each stored value that is not used because it does
    // not read as its kind or is outside its range; the front ends show them when they start.
    std::vector<std::string> warnings() const;
    bool isSet(Setting id) const;

    // Stores the value and writes it to the file: the key's line changes (or is added to its
    // section, or the section to the file) and every other line stays as it was; a UTF-16 file
    // stays UTF-16, a final Ctrl-Z stays final. Returns false,
    // keeping the value in memory, when the file cannot be written; a value holding a line break
    // is refused (false, nothing stored).
    bool set(Setting id, const std::string& value);

    // Orders names as Windows compares them: without regard to ASCII letter case.
    struct NameLess {
        bool operator()(const std::string& a, const std::string& b) const;
    };
    using Keys = std::map<std::string, std::string, NameLess>;
    using Sections = std::map<std::string, Keys, NameLess>;

private:
    std::filesystem::path m_file;
    std::optional<SettingsFileError> m_fileError;
    std::vector<std::string> m_fileNotes; // unknown names and keys given twice, for warnings()
    mutable std::mutex m_mutex;
    Sections m_values; // section -> key -> value
};

} // namespace vendrel::store
