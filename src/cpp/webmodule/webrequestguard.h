#pragma once

#include <QMutex>
#include <QString>
#include <QWebEngineUrlRequestInterceptor>

#include <functional>

/// Decides every request of one web view: the engine's own schemes (data, blob, about, the
/// built-in PDF viewer) pass; http and https pass only for the origin of the page the program
/// loaded; everything else (local files, other hosts, any request of a document that the
/// program handed over as content) is blocked and reported.
class WebRequestGuard : public QWebEngineUrlRequestInterceptor
{
public:
    using Report = std::function<void(const QString &)>;

    explicit WebRequestGuard(Report report, QObject *parent = nullptr);

    /// The origin that a loaded page may read from; an empty URL allows no network at all.
    void allowOrigin(const QUrl &page);
    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

private:
    bool allowed(const QUrl &url) const;

    Report m_report;
    mutable QMutex m_lock;
    QString m_scheme;
    QString m_host;
    int m_port = -1;
};
