#include "RekeyCommand.h"

#include "CliContext.h"
#include "store/DataFile.h"
#include "store/HomeLock.h"
#include "store/Rekey.h"
#include "store/Settings.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>

namespace vendrel::cli {

namespace {

// Echo stays off for as long as this lives.
class EchoOff {
public:
    EchoOff() {
        if (::tcgetattr(STDIN_FILENO, &m_saved) != 0)
            return;
        termios quiet = m_saved;
        quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        m_active = ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet) == 0;
    }
    ~EchoOff() {
        if (m_active)
            ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &m_saved);
    }
    EchoOff(const EchoOff&) = delete;
    EchoOff& operator=(const EchoOff&) = delete;

private:
    termios m_saved{};
    bool m_active = false;
};

std::string readLine(std::istream& in) {
    std::string line;
    std::getline(in, line);
    if (!line.empty() && line.back() == '\r')
        line.pop_back();
    return line;
}

} // namespace

int runRekeyCommand(CliContext& context, const std::vector<std::string>& args) {
    if (!args.empty())
        return context.usageError(
            "rekey takes no arguments: the new key is the first line of standard input");

    // The file is replaced under any other program working the home, and its rows would be lost.
    const store::HomeLock lock(context.home());
    if (lock.state() != store::HomeLock::State::Held)
        return context.refuse(lock.refusal(context.home()));

    std::string key;
    if (&context.in() == &std::cin && ::isatty(STDIN_FILENO)) {
        EchoOff echoOff;
        context.err() << "new key: " << std::flush;
        key = readLine(context.in());
        context.err() << "\nthe new key again: " << std::flush;
        const std::string again = readLine(context.in());
        context.err() << '\n';
        if (again != key)
            return context.refuse("the two keys differ; nothing was changed");
    } else {
        key = readLine(context.in());
    }
    if (const std::string problem = store::keyProblem(key); !problem.empty())
        return context.refuse(problem + "; nothing was changed");
    if (key == context.settings().text(store::Setting::DatabasePassword))
        return context.refuse("the new key is the key in use; nothing was changed");

    // Opening first reports a file that will not open as every command does (and gives a new
    // home its data file); the connection is closed again before the file is re-encrypted.
    if (!context.openDataFile())
        return ExitRefused;
    const auto file = store::chooseDataFile(context.home());
    store::Settings settings(context.home() / store::Settings::FileName);
    store::rekeyDataFile(file, settings, key);
    context.out() << "re-encrypted " << file.string() << " with the new key and wrote it to "
                  << settings.file().string() << " ([Config] DatabasePassword)\n";
    return ExitOk;
}

} // namespace vendrel::cli
