#include "webmodule/webdocumenthandler.h"

#include <QBuffer>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray WebDocumentHandler::Scheme = QByteArrayLiteral("krsdoc");

void WebDocumentHandler::registerScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(Scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    // Local like a file: pages of the network cannot reach it, and what it shows reads neither
    // the network nor files (the profile's settings forbid local content both).
    scheme.setFlags(QWebEngineUrlScheme::LocalScheme);
    QWebEngineUrlScheme::registerScheme(scheme);
}

QUrl WebDocumentHandler::setDocument(const QByteArray &data, const QByteArray &mimeType, const QString &name)
{
    // The reply takes a bare type; a UTF-8 text says its encoding by its byte order mark.
    const int parameters = mimeType.indexOf(';');
    m_mimeType = mimeType.left(parameters).trimmed();
    const bool utf8 = parameters >= 0 && mimeType.mid(parameters).toLower().contains("charset=utf-8");
    m_data = utf8 && !data.startsWith("\xEF\xBB\xBF") ? QByteArrayLiteral("\xEF\xBB\xBF") + data : data;
    QString file = name.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
    m_url = QUrl();
    m_url.setScheme(QString::fromLatin1(Scheme));
    m_url.setPath(QLatin1Char('/') + QString::number(++m_serial) + QLatin1Char('/') + file, QUrl::DecodedMode);
    return m_url;
}

void WebDocumentHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (m_url.isEmpty() || job->requestUrl() != m_url || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *body = new QBuffer(job); // ends with the request
    body->setData(m_data);
    job->reply(m_mimeType, body);
}
