/*
 * Lets a second start bring a running window forward over a local socket in the home. The
 * constructor listens, and for each connection emits showRequested and writes the answer, but only
 * when the first line is exactly the request; then it disconnects. callWindow connects, sends the
 * request and counts only the exact answer as success.
 */
#include "WindowCall.h"

#include <QDeadlineTimer>
#include <QLocalServer>
#include <QLocalSocket>

namespace vendrel::app {

namespace {

constexpr char kRequest[] = "show\n";
constexpr char kAnswer[] = "shown\n";

} // namespace

QString WindowCall::socketPath(const std::filesystem::path& home) {
    return QString::fromStdString((home / ".vendrel-window").string());
}

WindowCall::WindowCall(const std::filesystem::path& home, QObject* parent) : QObject(parent) {
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption); // the home's owner alone may call
    const QString path = socketPath(home);
    // A socket left by a window that ended without closing: the home lock says none runs now.
    QLocalServer::removeServer(path);
    if (!m_server->listen(path))
        return;
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server->nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
                if (!socket->canReadLine())
                    return;
                // Reads at most 63 bytes of the line. Any other line gets no answer and no signal,
                // so the caller's comparison fails.
                if (socket->readLine(64) == kRequest) {
                    emit showRequested();
                    socket->write(kAnswer);
                    socket->flush();
                }
                socket->disconnectFromServer();
            });
        }
    });
}

bool WindowCall::listening() const {
    return m_server->isListening();
}

bool WindowCall::callWindow(const std::filesystem::path& home, int timeoutMs) {
    // One deadline is shared by the connect, write and read waits, so with the default of 3000 ms
    // the whole call ends within about three seconds.
    const QDeadlineTimer deadline(timeoutMs);
    QLocalSocket socket;
    socket.connectToServer(socketPath(home));
    if (!socket.waitForConnected(static_cast<int>(deadline.remainingTime())))
        return false;
    socket.write(kRequest);
    if (!socket.waitForBytesWritten(static_cast<int>(deadline.remainingTime())))
        return false;
    QByteArray answer;
    // Gathers chunks until one ends the answer with a newline, or until the deadline passes or the
    // window hangs up.
    while (!answer.endsWith('\n') && socket.waitForReadyRead(static_cast<int>(deadline.remainingTime())))
        answer += socket.readAll();
    return answer == kAnswer;
}

} // namespace vendrel::app
