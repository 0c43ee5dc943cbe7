#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWebEngineUrlSchemeHandler>

/// Serves one view's HTML or text document under the program's own scheme, so that a document of
/// any length reaches the engine without a data URL (the engine takes none above 2 MiB). Only
/// the document itself is served, and only to its own view's profile.
class WebDocumentHandler : public QWebEngineUrlSchemeHandler
{
public:
    static const QByteArray Scheme;

    /// Registers the scheme with the engine; before the engine's first profile, once.
    static void registerScheme();

    using QWebEngineUrlSchemeHandler::QWebEngineUrlSchemeHandler;

    /// Takes the document and answers the URL it is served under: a new one for every document,
    /// ending in its name (the last part of a path; empty when none is known).
    QUrl setDocument(const QByteArray &data, const QByteArray &mimeType, const QString &name);
    void requestStarted(QWebEngineUrlRequestJob *job) override;

private:
    QByteArray m_data;
    QByteArray m_mimeType;
    QUrl m_url;
    int m_serial = 0;
};
