#pragma once

#include <QByteArray>
#include <QWebEngineUrlSchemeHandler>

/// Serves one view's document under the program's own scheme, for documents too long for the
/// data URL the engine makes of set content. Only the document itself is served.
class WebDocumentHandler : public QWebEngineUrlSchemeHandler
{
public:
    static const QByteArray Scheme;
    static const QByteArray DocumentUrl;

    /// Registers the scheme with the engine; before the engine's first profile, once.
    static void registerScheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    void setDocument(const QByteArray &data, const QByteArray &mimeType);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray m_data;
    QByteArray m_mimeType;
};
