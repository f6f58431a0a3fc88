/*
 * Takes an exclusive, non-waiting flock on a lock file in the home folder, making the folder first
 * when it is absent. The descriptor stays open for the object's life, so the lock lasts until
 * destruction or process end. The constructor settles the state once: Held on success, Busy when
 * another process holds the lock, otherwise Unavailable, with an English reason in m_error and,
 * where known, the errno in m_errno. refusal and advice turn that state into the Chinese messages,
 * and advice picks its text by the errno.
 */
#include "HomeLock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <system_error>
#include <unistd.h>

namespace vendrel::store {

HomeLock::HomeLock(const std::filesystem::path& home) {
    const std::filesystem::path file = home / FileName;
    std::error_code ec;
    if (!std::filesystem::exists(home, ec)) {
        std::filesystem::create_directories(home, ec);
        if (!ec)
            std::filesystem::permissions(home, std::filesystem::perms::owner_all, ec);
    }
    // No link is followed and no pipe waited on; what was opened is checked below.
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY, 0600);
    if (m_fd < 0) {
        const int error = errno;
        // ELOOP comes from O_NOFOLLOW meeting a symbolic link. Storing 0 sends unavailableAdvice
        // to its general bad-lock-file text rather than a permission or disk message.
        m_errno = error == ELOOP ? 0 : error;
        m_error =
            "cannot use the lock file " + file.string() + ": " +
            (error == ELOOP ? std::string("it is a symbolic link") : std::generic_category().message(error));
        return;
    }
    // The checks use the open descriptor, not the name, so they describe the very file that would
    // be locked.
    struct stat info {};
    std::string problem;
    if (::fstat(m_fd, &info) != 0)
        problem = std::generic_category().message(errno);
    else if (!S_ISREG(info.st_mode))
        problem = "it is not a plain file";
    else if (info.st_uid != ::geteuid())
        problem = "it belongs to another user (uid " + std::to_string(info.st_uid) + ")";
    // These refusals leave m_errno at 0, the same as the symbolic-link case.
    if (!problem.empty()) {
        m_error = "cannot use the lock file " + file.string() + ": " + problem;
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    // A signal interrupting flock is retried. LOCK_NB makes a lock held elsewhere return
    // EWOULDBLOCK at once instead of waiting.
    int rc;
    do
        rc = ::flock(m_fd, LOCK_EX | LOCK_NB);
    while (rc != 0 && errno == EINTR);
    if (rc == 0) {
        m_state = State::Held;
        return;
    }
    const int error = errno;
    ::close(m_fd);
    m_fd = -1;
    // Busy sets no m_error; refusal and advice show busyMessage for it.
    if (error == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        m_errno = error;
        m_error = "cannot lock " + file.string() + ": " + std::generic_category().message(error);
    }
}

HomeLock::~HomeLock() {
    // Closing the file drops the lock; the file itself stays, so that no second process can lock a
    // new file of the same name while a third still holds the old one.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string HomeLock::busyMessage(const std::filesystem::path& home) {
    return "另一个 Vendrel 程序已打开此数据文件夹，请先关闭它：" + home.string();
}

std::string HomeLock::refusal(const std::filesystem::path& home) const {
    switch (m_state) {
    case State::Held:
        return {};
    case State::Busy:
        return busyMessage(home);
    case State::Unavailable:
        break;
    }
    return "无法锁定此数据文件夹，为免两个程序同时工作，不予执行：" + m_error;
}

std::string HomeLock::advice(const std::filesystem::path& home) const {
    switch (m_state) {
    case State::Held:
        return {};
    case State::Busy:
        return busyMessage(home);
    case State::Unavailable:
        break;
    }
    return unavailableAdvice(m_errno, home);
}

std::string HomeLock::unavailableAdvice(int error, const std::filesystem::path& home) {
    const std::string head = "无法在数据文件夹 " + home.string() + " 中工作：";
    switch (error) {
    case EROFS:
        return head + "它在只读的磁盘上，程序在其中什么也记不下来。请让这个磁盘可写，或用 --home "
                      "指定一个可写的数据文件夹。";
    case EACCES:
    case EPERM:
        return head + "没有在其中写入的权限。请修改这个文件夹的权限，或用 --home 指定一个可写的数据文件夹。";
    case ENOSPC:
    case EDQUOT:
        return head + "它所在的磁盘已满。请腾出空间后再启动程序。";
    default:
        break;
    }
    return head + "其中的锁文件 " + std::string(FileName) +
           " 不能使用（它保证同时只有一个程序工作这个文件夹）。请删除或更正这个文件后再启动程序。";
}

} // namespace vendrel::store
