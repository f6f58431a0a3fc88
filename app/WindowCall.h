#pragma once

#include <QObject>
#include <QString>

#include <filesystem>

class QLocalServer;

namespace vendrel::app {

// A second start on a home whose window runs asks that window to come forward instead of refusing:
// the window listens on a local socket in its home; the second start calls it and ends.
class WindowCall : public QObject {
    Q_OBJECT
public:
    // Listens for calls to the window of home. Without a socket (a path too long for one, say)
    // nobody can call, and a second start refuses as before.
    explicit WindowCall(const std::filesystem::path& home, QObject* parent = nullptr);

    // The second start's side: whether the window of home answered and comes forward.
    static bool callWindow(const std::filesystem::path& home, int timeoutMs = 3000);

    bool listening() const;

signals:
    void showRequested();

private:
    static QString socketPath(const std::filesystem::path& home);

    QLocalServer* m_server = nullptr;
};

} // namespace vendrel::app
