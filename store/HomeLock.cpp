#include "HomeLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vendrel::store {

HomeLock::HomeLock(const std::filesystem::path& home) {
    const std::filesystem::path file = home / FileName;
    m_fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (m_fd < 0) {
        m_error = file.string() + ": " + std::strerror(errno);
        return;
    }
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
    if (error == EWOULDBLOCK) {
        m_state = State::Busy;
    } else {
        m_error = file.string() + ": " + std::strerror(error);
    }
}

HomeLock::~HomeLock() {
    // Closing the file drops the lock; the file itself stays, so that no second process can lock a
    // new file of the same name while a third still holds the old one.
    if (m_fd >= 0)
        ::close(m_fd);
}

std::string HomeLock::busyMessage(const std::filesystem::path& home) {
    return "另一个 Vendrel 程序已打开此目录，请先关闭它: " + home.string();
}

} // namespace vendrel::store
