/*
 * Turns a home folder and its settings into the PassConfig a pass carries, so the worker gets
 * every value before it starts. hostRolesFrom copies the eight host settings into a HostRoles, and
 * passConfigFor adds to it the data file, key, showcase token, CA path, time-outs, pace, Log
 * folder and clock.
 */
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
    // Picked by the same rule as at start-up, so the pass opens the file the window uses.
    config.dataFile = store::chooseDataFile(home);
    config.key = settings.text(Setting::DatabasePassword);
    config.hosts = hostRolesFrom(settings);
    config.showcaseToken = settings.text(Setting::RecommendToken);
    // An empty CaFile leaves caFile empty, which means no private CA; a name such as "ca.pem"
    // becomes home/ca.pem.
    if (const std::string caFile = settings.text(Setting::CaFile); !caFile.empty())
        config.caFile = (home / caFile).string();
    // The settings keep these within their ranges (a value outside reads as the default).
    config.timeoutMs = static_cast<int>(settings.integer(Setting::TimeoutMs));
    config.requestDeadlineMs = static_cast<int>(settings.integer(Setting::RequestDeadlineMs));
    config.paceScale = settings.number(Setting::PaceScale);
    config.logPath = home / "Log";
    config.clock = clock;
    return config;
}

} // namespace vendrel::automation
