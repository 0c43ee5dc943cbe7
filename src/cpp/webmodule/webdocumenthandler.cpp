#include "webmodule/webdocumenthandler.h"

#include <QBuffer>
#include <QUrl>
#include <QWebEngineUrlRequestJob>
#include <QWebEngineUrlScheme>

const QByteArray WebDocumentHandler::Scheme = QByteArrayLiteral("krsdoc");
const QByteArray WebDocumentHandler::DocumentUrl = QByteArrayLiteral("krsdoc:/dokument");

void WebDocumentHandler::registerScheme()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    QWebEngineUrlScheme scheme(Scheme);
    scheme.setSyntax(QWebEngineUrlScheme::Syntax::Path);
    QWebEngineUrlScheme::registerScheme(scheme);
}

void WebDocumentHandler::setDocument(const QByteArray &data, const QByteArray &mimeType)
{
    // The reply takes a bare type; a UTF-8 text says its encoding by its byte order mark.
    const int parameters = mimeType.indexOf(';');
    m_mimeType = mimeType.left(parameters).trimmed();
    const bool utf8 = parameters >= 0 && mimeType.mid(parameters).toLower().contains("charset=utf-8");
    m_data = utf8 && !data.startsWith("\xEF\xBB\xBF") ? QByteArrayLiteral("\xEF\xBB\xBF") + data : data;
}

void WebDocumentHandler::requestStarted(QWebEngineUrlRequestJob *job)
{
    if (job->requestUrl() != QUrl(QString::fromLatin1(DocumentUrl)) || job->requestMethod() != "GET") {
        job->fail(QWebEngineUrlRequestJob::UrlNotFound);
        return;
    }
    auto *body = new QBuffer(job); // ends with the request
    body->setData(m_data);
    job->reply(m_mimeType, body);
}
