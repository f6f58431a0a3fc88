#include "CliContext.h"

#include "store/ActivityLog.h"
#include "store/DataFile.h"
#include "store/Home.h"

#include <iostream>

namespace vendrel::cli {

CliContext::CliContext(std::filesystem::path home, std::istream& in, std::ostream& out, std::ostream& err,
                       const store::Clock& clock, std::filesystem::path delivered)
    : m_home(std::move(home)), m_settings(m_home / store::Settings::FileName), m_in(in), m_out(out),
      m_err(err), m_clock(clock), m_delivered(std::move(delivered)) {}

std::unique_ptr<store::Database> CliContext::openDataFile() {
    if (!m_delivered.empty()) {
        const store::FirstStart first =
            store::provideDataFile(m_home, m_delivered, m_settings.text(store::Setting::DatabasePassword));
        if (first.copied)
            m_err << "vendrel-cli: first start in " << m_home.string() << ": copied the empty data file "
                  << first.from.string() << '\n';
        else if (!first.error.empty())
            m_err << "vendrel-cli: first start: " << first.error << '\n';
    }
    auto opened = store::openDataFile(m_home, m_settings.text(store::Setting::DatabasePassword));
    if (!opened.db) {
        m_err << opened.error << '\n';
        return nullptr;
    }
    store::upgradeSchema(opened.db.get());
    // Only a failure is worth a word here: every command starts here, and the window's run log
    // tells what was removed.
    if (const store::KeptActivity kept =
            store::applyActivityKeepDays(opened.db.get(), m_settings, m_clock.now());
        !kept.error.empty())
        m_err << "vendrel-cli: " << kept.text() << '\n';
    return std::move(opened.db);
}

int CliContext::withDataFile(const std::function<int(store::Database&)>& work) {
    const auto db = openDataFile();
    return db ? work(*db) : ExitRefused;
}

int CliContext::usageError(const std::string& message) {
    m_err << "vendrel-cli: " << message << "\n(vendrel-cli --help lists the commands)\n";
    return ExitUsage;
}

int CliContext::refuse(const std::string& message) {
    m_err << message << '\n';
    return ExitRefused;
}

} // namespace vendrel::cli
