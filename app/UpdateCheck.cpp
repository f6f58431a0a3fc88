/*
 * Asks m_url for a version number over the network and emits newerVersion when the number is above
 * BuildNumber. start makes the network manager and sends the request; onFinished reads the reply.
 */
#include "UpdateCheck.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>

namespace vendrel::app {

UpdateCheck::UpdateCheck(QUrl url, QObject* parent) : QObject(parent), m_url(std::move(url)) {}

void UpdateCheck::start() {
    // The manager exists after the first call, so any later call is ignored and only one request
    // is ever sent.
    if (m_network)
        return;
    m_network = new QNetworkAccessManager(this);
    connect(m_network, &QNetworkAccessManager::finished, this, &UpdateCheck::onFinished);
    QNetworkRequest request(m_url);
    request.setTransferTimeout(30000);
    m_network->get(request);
}

int UpdateCheck::readNumber(const QByteArray& body) {
    bool ok = false;
    const int number = body.trimmed().toInt(&ok);
    return ok ? number : -1;
}

void UpdateCheck::onFinished(QNetworkReply* reply) {
    reply->deleteLater();
    if (reply->error() == QNetworkReply::NoError) {
        const int number = readNumber(reply->read(64));
        if (number > BuildNumber)
            emit newerVersion(number);
    }
}

} // namespace vendrel::app
