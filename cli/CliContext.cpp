#include "CliContext.h"
#include "LocaleText.h"

#include "store/ActivityLog.h"
#include "store/ActivityXlsx.h"
#include "store/DataFile.h"
#include "store/Home.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <iostream>

namespace vendrel::cli {

namespace {

// The signals that end the process at a prompt, when nothing else handles them: Ctrl-C, Ctrl-\,
// kill and a closed terminal.
constexpr int kPromptSignals[] = {SIGINT, SIGQUIT, SIGTERM, SIGHUP};
constexpr std::size_t kPromptSignalCount = sizeof kPromptSignals / sizeof kPromptSignals[0];

// What the handler below needs; written before it is installed, read only by it.
termios g_terminalBeforePrompt{};
struct sigaction g_actionBeforePrompt[kPromptSignalCount];

// A signal that ends the process at a prompt would leave the terminal without echo, and the shell
// after it too: the terminal is restored, the handling there was before the prompt put back, and
// the signal raised again for it (delivered once this handler returns).
extern "C" void restoreTerminalAndResignal(int signal) {
    const int savedErrno = errno;
    ::tcsetattr(STDIN_FILENO, TCSANOW, &g_terminalBeforePrompt);
    for (std::size_t i = 0; i < kPromptSignalCount; ++i)
        if (kPromptSignals[i] == signal)
            ::sigaction(signal, &g_actionBeforePrompt[i], nullptr);
    ::raise(signal);
    errno = savedErrno;
}

// Echo stays off for as long as this lives; the terminal gets its echo back on every way out, a
// signal that ends the process included.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        g_terminalBeforePrompt = m_saved;
        struct sigaction restore {};
        restore.sa_handler = restoreTerminalAndResignal;
        sigemptyset(&restore.sa_mask);
        for (std::size_t i = 0; i < kPromptSignalCount; ++i) {
            ::sigaction(kPromptSignals[i], nullptr, &g_actionBeforePrompt[i]);
            // An ignored signal stays ignored (nohup); one the program handles stays its own.
            m_handled[i] = g_actionBeforePrompt[i].sa_handler == SIG_DFL &&
                           (g_actionBeforePrompt[i].sa_flags & SA_SIGINFO) == 0 &&
                           ::sigaction(kPromptSignals[i], &restore, nullptr) == 0;
        }
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
        for (std::size_t i = 0; i < kPromptSignalCount; ++i)
            if (m_handled[i])
                ::sigaction(kPromptSignals[i], &g_actionBeforePrompt[i], nullptr);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
    bool m_handled[kPromptSignalCount] = {};
};

// A line of the program's standard input comes in the locale's character set; of any other stream
// (the tests'), as it is.
std::string readLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return &in == &std::cin ? localeToUtf8(line, localeCodeset()) : line;
}

} // namespace

CliContext::CliContext(std::filesystem::path home, std::istream& in, std::ostream& out, std::ostream& err,
                       const store::Clock& clock, std::filesystem::path delivered)
    : m_home(std::move(home)), m_settings(m_home / store::Settings::FileName), m_in(in), m_out(out),
      m_err(err), m_clock(clock), m_delivered(std::move(delivered)) {}

const std::optional<store::DataFileKey>& CliContext::dataFileKey() {
    if (!m_keyAsked) {
        m_keyAsked = true;
        try {
            m_key = store::dataFileKey(m_home, m_settings);
        } catch (const store::KeySourceError& e) {
            m_err << "vendrel-cli: " << e.what() << '\n';
        }
    }
    return m_key;
}

std::unique_ptr<store::Database> CliContext::openDataFile() {
    // Without its key the data file is neither opened nor, when missing, provided.
    if (!dataFileKey())
        return nullptr;
    const std::string& key = m_key->key;
    if (!m_delivered.empty()) {
        const store::FirstStart first = store::provideDataFile(m_home, m_delivered, key);
        if (first.copied)
            m_err << "vendrel-cli: first start in " << m_home.string() << ": copied the empty data file "
                  << first.from.string() << '\n';
        else if (!first.error.empty())
            m_err << "vendrel-cli: first start: " << first.error << '\n';
    }
    auto opened = store::openDataFile(m_home, key);
    store::upgradeDataFile(opened);
    if (!opened.db) {
        m_err << opened.error << '\n';
        return nullptr;
    }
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

bool CliContext::lockHome() {
    if (!m_lock)
        m_lock = std::make_unique<store::HomeLock>(m_home);
    if (m_lock->state() == store::HomeLock::State::Held)
        return true;
    refuse(m_lock->refusal(m_home));
    return false;
}

std::optional<std::string> CliContext::readSecret(const std::string& what) {
    if (&m_in != &std::cin || !::isatty(STDIN_FILENO))
        return readLine(m_in);
    EchoOff echoOff;
    m_err << what << ": " << std::flush;
    const std::string secret = readLine(m_in);
    m_err << '\n' << what << " (again): " << std::flush;
    const std::string again = readLine(m_in);
    m_err << '\n';
    if (again != secret) {
        m_err << "the two entries differ; nothing was changed\n";
        return std::nullopt;
    }
    return secret;
}

int CliContext::writeSpreadsheet(const std::string& file,
                                 const std::function<void(const std::filesystem::path&)>& write) {
    try {
        write(std::filesystem::path(file));
    } catch (const store::XlsxError& e) {
        return refuse(std::string("vendrel-cli: ") + e.what());
    }
    return ExitOk;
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
