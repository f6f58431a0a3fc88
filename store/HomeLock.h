#pragma once

#include <filesystem>
#include <string>

namespace vendrel::store {

// One process at a time works a home: two passes on one home would sign the same accounts in at
// once and the marketplace throws one of them out. The lock is an advisory lock (flock) on the file
// "vendrel.lock" in the home, held for as long as the object lives; the system drops it when the
// process ends, however it ends, so a crash never leaves a home locked. A home folder not made yet
// is made first (its owner's alone), so that a first start is guarded too. A lock file that is not
// a plain file of this user's (a folder, a symbolic link, a pipe, another user's file) is
// Unavailable: the programs refuse to work the home then rather than work it unguarded.
class HomeLock {
public:
    enum class State {
        Held,        // this process holds the home
        Busy,        // another process holds it
        Unavailable, // the lock file cannot be used (see error()): the home is not to be worked
    };

    static constexpr const char* FileName = "vendrel.lock";

    // Tries once, without waiting.
    explicit HomeLock(const std::filesystem::path& home);
    ~HomeLock();
    HomeLock(const HomeLock&) = delete;
    HomeLock& operator=(const HomeLock&) = delete;

    State state() const { return m_state; }
    // Why the lock file cannot be used, when Unavailable: the lock file's path and the reason.
    const std::string& error() const { return m_error; }

    // The message both programs show when another one has the home open.
    static std::string busyMessage(const std::filesystem::path& home);
    // The message for state(): busyMessage when Busy, the unusable lock file when Unavailable;
    // empty when Held.
    std::string refusal(const std::filesystem::path& home) const;
    // For the window: what the refusal means and what to do, in Chinese; the English reason of
    // error() goes to a details part. busyMessage when Busy, empty when Held.
    std::string advice(const std::filesystem::path& home) const;
    // The advice for a lock file that could not be opened or locked with this errno (0: it is there
    // but is no plain file of this user's).
    static std::string unavailableAdvice(int error, const std::filesystem::path& home);

private:
    int m_fd = -1;
    State m_state = State::Unavailable;
    std::string m_error;
    int m_errno = 0;
};

} // namespace vendrel::store
