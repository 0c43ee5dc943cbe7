#include "webmodule/webdocumentserver.h"

#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>

namespace {

// A request line and its headers: more is no request of the engine's.
constexpr int LongestRequest = 16 * 1024;
constexpr int RequestTimeout = 10000;

} // namespace

QUrl WebDocumentServer::setDocument(const QByteArray &data, const QByteArray &mimeType, const QString &name)
{
    if (!isListening() && !listen(QHostAddress::LocalHost, 0))
        return QUrl();
    m_data = data;
    m_mimeType = mimeType;
    QByteArray token(16, '\0');
    QRandomGenerator::system()->generate(token.begin(), token.end());
    const QString file = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    QUrl url;
    url.setScheme(QStringLiteral("http"));
    url.setHost(QStringLiteral("127.0.0.1"));
    url.setPort(serverPort());
    url.setPath(QLatin1Char('/') + QString::fromLatin1(token.toHex()) + QLatin1Char('/') + file, QUrl::DecodedMode);
    m_path = url.path(QUrl::FullyEncoded).toLatin1();
    return url;
}

void WebDocumentServer::incomingConnection(qintptr descriptor)
{
    auto *socket = new QTcpSocket(this); // ends when answered, or with the server
    if (!socket->setSocketDescriptor(descriptor)) {
        delete socket;
        return;
    }
    QTimer::singleShot(RequestTimeout, socket, &QTcpSocket::abort);
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
        const QByteArray head = socket->peek(LongestRequest);
        const int end = head.indexOf("\r\n\r\n");
        if (end < 0) {
            if (head.size() >= LongestRequest)
                socket->abort();
            return;
        }
        socket->read(end + 4);
        const QList<QByteArray> line = head.left(head.indexOf("\r\n")).split(' ');
        QByteArray answer;
        if (line.size() == 3 && line.at(0) == "GET" && line.at(1) == m_path && !m_path.isEmpty()) {
            answer = "HTTP/1.1 200 OK\r\nContent-Type: " + m_mimeType + "\r\nContent-Length: "
                     + QByteArray::number(m_data.size()) + "\r\nCache-Control: no-store\r\nConnection: close\r\n\r\n";
            socket->write(answer);
            socket->write(m_data);
        } else {
            socket->write("HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        }
        socket->disconnectFromHost();
    });
}
