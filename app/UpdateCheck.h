#pragma once

#include "base/Version.h"

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;

namespace vendrel::app {

// Asks the configured address, once and in the background, for the newest version number and
// reports when it is above this build's.
class UpdateCheck : public QObject {
    Q_OBJECT
public:
    static constexpr int BuildNumber = vendrel::BuildNumber;

    UpdateCheck(QUrl url, QObject* parent = nullptr);

    void start();

    // The version number an answer carries: its text, blanks trimmed, as a whole number; -1 when
    // it is not one.
    static int readNumber(const QByteArray& body);

signals:
    void newerVersion(int number);

private:
    void onFinished(QNetworkReply* reply);

    QUrl m_url;
    QNetworkAccessManager* m_network = nullptr;
};

} // namespace vendrel::app
