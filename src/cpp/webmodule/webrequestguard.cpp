#include "webmodule/webrequestguard.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QMutexLocker>
#include <QThread>
#include <QUrl>

WebRequestGuard::WebRequestGuard(Report report, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), m_report(std::move(report))
{
}

void WebRequestGuard::allowOrigin(const QUrl &page)
{
    QMutexLocker locker(&m_lock);
    m_scheme = page.scheme().toLower();
    m_host = page.host().toLower();
    m_port = page.port(m_scheme == QLatin1String("https") ? 443 : 80);
}

bool WebRequestGuard::allowed(const QUrl &url) const
{
    const QString scheme = url.scheme().toLower();
    // The engine's own: inline data, object URLs a page made itself, blank pages, and the
    // built-in PDF viewer with its resources; and the view's own document.
    if (scheme == QLatin1String("krsdoc") || scheme == QLatin1String("data") || scheme == QLatin1String("blob") || scheme == QLatin1String("about")
        || scheme == QLatin1String("chrome") || scheme == QLatin1String("chrome-extension"))
        return true;
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return false;
    QMutexLocker locker(&m_lock);
    return !m_host.isEmpty() && scheme == m_scheme && url.host().toLower() == m_host
           && url.port(scheme == QLatin1String("https") ? 443 : 80) == m_port;
}

void WebRequestGuard::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (allowed(url))
        return;
    info.block(true);
    const QString text = QStringLiteral("WebView: Anfrage gesperrt: ") + url.toDisplayString(QUrl::RemoveQuery).left(300);
    // The engine may ask from a thread of its own; the report is the GUI thread's.
    if (QThread::currentThread() == thread())
        m_report(text);
    else
        QMetaObject::invokeMethod(this, [this, text] { m_report(text); }, Qt::QueuedConnection);
}
