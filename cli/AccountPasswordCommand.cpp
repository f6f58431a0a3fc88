#include "AccountPasswordCommand.h"

#include "CliContext.h"
#include "base/Trim.h"
#include "store/Accounts.h"

#include <termios.h>
#include <unistd.h>

#include <iostream>
#include <optional>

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

// The first line of standard input, as `account add` reads a password; at a terminal it is typed
// twice with echo off. nullopt (a message printed) when the two differ.
std::optional<std::string> readNewPassword(CliContext& context, const std::string& name) {
    if (&context.in() != &std::cin || !::isatty(STDIN_FILENO))
        return readLine(context.in());
    EchoOff echoOff;
    context.err() << "new password of " << name << ": " << std::flush;
    std::string password = readLine(context.in());
    context.err() << "\nthe new password again: " << std::flush;
    const std::string again = readLine(context.in());
    context.err() << '\n';
    if (again != password) {
        context.err() << "the two passwords differ; nothing was changed\n";
        return std::nullopt;
    }
    return password;
}

} // namespace

int runAccountPasswordCommand(CliContext& context, const std::vector<std::string>& args) {
    if (args.size() != 2)
        return context.usageError(
            "usage: account password NAME (the new password is read from standard input)");
    const std::string name(base::trimmed(args[1]));
    // An unknown name is refused before a password is asked for.
    {
        const auto db = context.openDataFile();
        if (!db)
            return ExitRefused;
        if (!store::Accounts(*db).find(name))
            return context.refuse("no such account: \"" + name + "\"");
    }
    const std::optional<std::string> password = readNewPassword(context, name);
    if (!password)
        return ExitRefused;

    return context.withDataFile([&](store::Database& db) -> int {
        const store::PasswordOutcome outcome = store::Accounts(db).setPassword(name, *password);
        if (outcome == store::PasswordOutcome::NoSuchAccount)
            return context.refuse("no such account: \"" + name + "\"");
        if (outcome != store::PasswordOutcome::Changed)
            return context.refuse(std::string(store::passwordOutcomeMessage(outcome)) +
                                  "; nothing was changed");
        context.out() << "changed the password of \"" << name << "\"\n";
        return ExitOk;
    });
}

} // namespace vendrel::cli
