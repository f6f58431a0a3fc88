#include "automation/PassConfig.h"

#include "store/DataFile.h"
#include "store/Settings.h"

namespace vendrel::automation {

market::HostRoles hostRolesFrom(const store::Settings& settings) {
    using store::Setting;
    market::HostRoles roles;
    roles.login = settings.text(Setting::LoginHost);
    roles.member = settings.text(Setting::MemberHost);
    roles.home = settings.text(Setting::HomeHost);
    roles.sell = settings.text(Setting::SellHost);
    roles.stock = settings.text(Setting::StockHost);
    roles.my = settings.text(Setting::MyHost);
    roles.trade = settings.text(Setting::TradeHost);
    roles.rate = settings.text(Setting::RateHost);
    return roles;
}

PassConfig passConfigFor(const std::filesystem::path& home, const store::Settings& settings,
                         const store::Clock& clock) {
    using store::Setting;
    PassConfig config;
    config.dataFile = store::chooseDataFile(home);
    config.key = settings.text(Setting::DatabasePassword);
    config.hosts = hostRolesFrom(settings);
    config.showcaseToken = settings.text(Setting::RecommendToken);
    auto milliseconds = [&settings](Setting id, int fallback) {
        const long long ms = settings.integer(id);
        return ms > 0 && ms <= 24LL * 3600 * 1000 ? static_cast<int>(ms) : fallback;
    };
    config.timeoutMs = milliseconds(Setting::TimeoutMs, 40000);
    config.requestDeadlineMs = milliseconds(Setting::RequestDeadlineMs, 180000);
    const double pace = settings.number(Setting::PaceScale);
    config.paceScale = pace >= 0 ? pace : 1.0;
    config.logPath = home / "Log";
    config.clock = clock;
    return config;
}

} // namespace vendrel::automation
