#include "CliContext.h"

#include "store/DataFile.h"

#include <iostream>

namespace vendrel::cli {

CliContext::CliContext(std::filesystem::path home, std::istream& in, std::ostream& out, std::ostream& err,
                       const store::Clock& clock)
    : m_home(std::move(home)), m_settings(m_home / store::Settings::FileName), m_in(in), m_out(out),
      m_err(err), m_clock(clock) {}

std::unique_ptr<store::Database> CliContext::openDataFile() {
    auto opened = store::openDataFile(m_home, m_settings.text(store::Setting::DatabasePassword));
    if (!opened.db) {
        m_err << opened.error << '\n';
        return nullptr;
    }
    store::upgradeSchema(opened.db.get());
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
