#pragma once

#include <QByteArray>
#include <QTcpServer>
#include <QUrl>

/// Serves one view's PDF document over HTTP on 127.0.0.1, under a path no one can guess: the
/// engine's PDF viewer draws nothing that the program's own scheme serves, and takes no data
/// URL above 2 MiB. Only the document itself is served, only by GET, to this computer only.
class WebDocumentServer : public QTcpServer
{
public:
    using QTcpServer::QTcpServer;

    /// Takes the document and answers its URL, new for every document and ending in its name
    /// (the viewer titles the document with it); an empty URL when no port could be opened.
    QUrl setDocument(const QByteArray &data, const QByteArray &mimeType, const QString &name);

protected:
    void incomingConnection(qintptr descriptor) override;

private:
    QByteArray m_data;
    QByteArray m_mimeType;
    QByteArray m_path;
};
