/*
 * Sets up one home in a fixed order. It copies in the delivered data file before anything else
 * touches the home, then loads the settings, makes the Log folder and the autostart object, and
 * opens and upgrades the data file. Each step that needs the data file's key takes the one main
 * passed in when present, else [Config] DatabasePassword. Failures are only recorded as texts; the
 * window shows them.
 */
#include "HomeSession.h"

#include "AutoRun.h"
#include "Convert.h"
#include "RunLogFile.h"

#include "automation/PassConfig.h"
#include "store/Autostart.h"
#include "store/DataFile.h"
#include "store/Database.h"
#include "store/Settings.h"

#include <QCoreApplication>

namespace vendrel::app {

namespace {

QString pathText(const std::filesystem::path& path) {
    return QString::fromStdString(path.string());
}

} // namespace

HomeSession::HomeSession(Options options) : m_options(std::move(options)) {
    const std::filesystem::path& home = m_options.home;
    // Before anything else is made in the home: a new home is made its owner's alone.
    if (!m_options.deliveredFolder.empty()) {
        // A throwaway Settings is read here because m_settings is made only after the copy step.
        const store::Settings configured(home / store::Settings::FileName);
        m_firstStart =
            store::provideDataFile(home, m_options.deliveredFolder,
                                   m_options.dataFileKey ? m_options.dataFileKey->key
                                                         : configured.text(store::Setting::DatabasePassword));
    }

    m_settings = std::make_unique<store::Settings>(home / store::Settings::FileName);
    m_logPath = home / "Log";
    std::error_code ec;
    // The error code swallows a failed create, so the constructor never throws for it.
    std::filesystem::create_directories(m_logPath, ec); // a failure shows later, when a capture is written
    const QString program =
        m_options.programFile.isEmpty() ? QCoreApplication::applicationFilePath() : m_options.programFile;
    const QString autostart =
        m_options.autostartDir.isEmpty() ? AutoRun::defaultAutostartDir() : m_options.autostartDir;
    // Both paths go through resolvedHome, so different spellings of one folder still count as the
    // default home.
    const bool homeIsDefault =
        m_options.defaultHome.empty() ||
        store::autostart::resolvedHome(m_options.defaultHome) == store::autostart::resolvedHome(home);
    m_autoRun = std::make_unique<AutoRun>(program, home, homeIsDefault, autostart, *m_settings);
    m_oldEntryNote = m_autoRun->takeOverOldEntry();

    store::OpenedDataFile opened =
        store::openDataFile(home, m_options.dataFileKey ? m_options.dataFileKey->key
                                                        : m_settings->text(store::Setting::DatabasePassword));
    // opened is passed as a whole, so the upgrade sees the open's outcome as well as its
    // connection.
    store::upgradeDataFile(opened);
    m_dataFile = opened.file;
    m_db = std::move(opened.db);
    // The three texts stay empty whenever the connection opened.
    if (!m_db) {
        m_openError = toQ(opened.error);
        m_openReason = toQ(opened.reason);
        m_openAdvice = toQ(store::openFailureAdvice(opened, keyPlace()));
    }
}

HomeSession::~HomeSession() = default;

// The leading and trailing spaces let the place sit inside a Chinese sentence. A key from Settings
// falls through to the ini wording.
std::string HomeSession::keyPlace() const {
    if (m_options.dataFileKey) {
        switch (m_options.dataFileKey->place) {
        case store::KeyPlace::Credential:
            return " systemd 凭据 " + m_options.dataFileKey->where + " ";
        case store::KeyPlace::Keyring:
            return "桌面密钥环（" + m_options.dataFileKey->where + "）";
        case store::KeyPlace::Settings:
            break;
        }
    }
    return " " + m_settings->file().string() + " 的 [Config] DatabasePassword ";
}

bool HomeSession::autoRunWanted() const {
    return m_settings->integer(store::Setting::AutoRun) != 0;
}

bool HomeSession::applyAutoRun(bool hasAccounts) {
    // This only ever turns the entry on; an entry already on is left as it is, whatever the
    // settings say.
    if (!m_autoRun->isEnabled() && autoRunWanted() && hasAccounts)
        m_autoRun->setEnabled(true);
    return m_autoRun->isEnabled();
}

QString HomeSession::runLogFile() const {
    return pathText(m_options.home / RunLogFile::FileName);
}

automation::PassConfig HomeSession::passConfig(const store::Clock& clock) const {
    automation::PassConfig config = automation::passConfigFor(m_options.home, *m_settings, clock);
    // Main's key overrides whatever passConfigFor read from the settings.
    if (m_options.dataFileKey)
        config.key = m_options.dataFileKey->key;
    config.dataFile = m_dataFile;
    config.logPath = m_logPath;
    return config;
}

} // namespace vendrel::app
