// vendrel_Config.ini as a user or another program may leave it: reading it never fails (a file
// that does not read says where), and when it reads, writing one key keeps it readable and
// changes that key only.
#include "store/Settings.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

using vendrel::store::Setting;
using vendrel::store::Settings;

const std::vector<Setting> kAll = {
    Setting::AutoRun,   Setting::DatabasePassword, Setting::LoginHost,        Setting::MemberHost,
    Setting::HomeHost,  Setting::SellHost,         Setting::StockHost,        Setting::MyHost,
    Setting::TradeHost, Setting::RateHost,         Setting::RecommendToken,   Setting::PaceScale,
    Setting::TimeoutMs, Setting::UpdateUrl,        Setting::RequestDeadlineMs};

const std::filesystem::path& file() {
    static const std::filesystem::path path = [] {
        char pattern[] = "/tmp/vendrel-fuzz-settings-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        return std::filesystem::path(pattern) / Settings::FileName;
    }();
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::ofstream(file(), std::ios::binary | std::ios::trunc) << text;

    Settings before(file());
    std::vector<std::string> values;
    for (Setting id : kAll) {
        values.push_back(before.text(id));
        before.integer(id);
        before.number(id);
    }
    before.warnings();
    if (before.fileError()) {
        if (before.fileErrorMessage().empty())
            std::abort();
        return 0;
    }

    // One key written: the file still reads, the key reads back, every other key keeps its value.
    if (!before.set(Setting::TimeoutMs, "1234"))
        std::abort();
    Settings after(file());
    if (after.fileError())
        std::abort();
    for (std::size_t i = 0; i < kAll.size(); ++i) {
        const std::string expected = kAll[i] == Setting::TimeoutMs ? "1234" : values[i];
        if (after.text(kAll[i]) != expected)
            std::abort();
    }
    return 0;
}
