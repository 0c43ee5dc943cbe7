#include "webmodule/moduleweb.h"

#include "webmodule/webdocumenthandler.h"
#include "webmodule/webdocumentserver.h"
#include "webmodule/webrequestguard.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineDownloadItem>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineSettings>
#include <QWebEngineView>

namespace {

void applySafeSettings(QWebEngineSettings *settings)
{
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebEngineSettings::LocalContentCanAccessFileUrls, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebEngineSettings::JavascriptCanPaste, false);
    settings->setAttribute(QWebEngineSettings::AllowRunningInsecureContent, false);
    settings->setAttribute(QWebEngineSettings::AllowGeolocationOnInsecureOrigins, false);
    settings->setAttribute(QWebEngineSettings::AllowWindowActivationFromJavaScript, false);
    settings->setAttribute(QWebEngineSettings::FullScreenSupportEnabled, false);
    settings->setAttribute(QWebEngineSettings::ScreenCaptureEnabled, false);
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    settings->setAttribute(QWebEngineSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebEngineSettings::PluginsEnabled, true);
    settings->setAttribute(QWebEngineSettings::PdfViewerEnabled, true);
}

} // namespace

ModuleWeb::ModuleWeb(QWidget *parent, WebEngineLog *log)
    : m_log(log),
      // Without a storage name the profile is off the record: cookies, cache and local
      // storage stay in memory and end with the view.
      m_profile(new QWebEngineProfile),
      m_guard(new WebRequestGuard([this](const QString &text) { report(text, true); }, m_profile)),
      m_page(nullptr)
{
    QWebEngineSettings *global = QWebEngineSettings::defaultSettings();
    global->setFontFamily(QWebEngineSettings::StandardFont, QStringLiteral("DejaVu Serif"));
    global->setFontFamily(QWebEngineSettings::SansSerifFont, QStringLiteral("DejaVu Sans"));
    global->setAttribute(QWebEngineSettings::PluginsEnabled, true);

    m_profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    m_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    m_profile->setSpellCheckEnabled(false);
    m_profile->setUrlRequestInterceptor(m_guard);
    m_documents = new WebDocumentHandler(m_profile);
    m_profile->installUrlSchemeHandler(WebDocumentHandler::Scheme, m_documents);
    applySafeSettings(m_profile->settings());
    // Files reach this computer through the program's own transfers only.
    QObject::connect(m_profile, &QWebEngineProfile::downloadRequested, m_profile,
                     [this](QWebEngineDownloadItem *download) {
                         report(QStringLiteral("WebView: Download abgelehnt: ")
                                    + download->url().toDisplayString(QUrl::RemoveQuery).left(300),
                                true);
                         download->cancel();
                     });

    m_page = new QWebEnginePage(m_profile);
    applySafeSettings(m_page->settings());
    QObject::connect(m_page, &QWebEnginePage::featurePermissionRequested, m_page,
                     [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                         m_page->setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                     });
    QObject::connect(m_page, &QWebEnginePage::loadFinished, m_page, [this](bool ok) {
        ++m_loadsFinished;
        m_lastLoadSucceeded = ok;
    });

    m_view = new QWebEngineView(parent);
    m_view->setPage(m_page);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    // The engine ends with the application; a page still open then must go before it.
    QObject::connect(qApp, &QCoreApplication::aboutToQuit, m_profile, [this] { release(); });
}

ModuleWeb::~ModuleWeb()
{
    release();
}

void ModuleWeb::release()
{
    // The view before its page, the page before its profile.
    delete m_view.data();
    delete m_page;
    m_page = nullptr;
    delete m_profile;
    m_profile = nullptr;
}

void ModuleWeb::report(const QString &text, bool warning) const
{
    if (m_log)
        m_log->webEngineMessage(text, warning);
}

QWidget *ModuleWeb::widget()
{
    return m_view;
}

void ModuleWeb::setZoomFactor(double factor)
{
    if (m_page)
        m_page->setZoomFactor(factor);
}

double ModuleWeb::zoomFactor() const
{
    return m_page ? m_page->zoomFactor() : 1.0;
}

bool ModuleWeb::load(const QUrl &url)
{
    if (!m_page)
        return false;
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) || url.host().isEmpty()) {
        report(QStringLiteral("WebView: URL nicht geladen, nur http und https: ")
                   + url.toDisplayString(QUrl::RemoveQuery).left(300),
               true);
        return false;
    }
    m_guard->allowOrigin(url);
    m_page->load(url);
    return true;
}

bool ModuleWeb::setContent(const QByteArray &data, const QString &mimeType, const QString &name)
{
    if (!m_page)
        return false;
    // Handed-over content reads from nowhere: an HTML or text document comes from the view's
    // own scheme. The PDF viewer draws nothing from there; it reads its document from 127.0.0.1
    // and from nowhere else.
    if (!mimeType.startsWith(QLatin1String("application/pdf"))) {
        m_guard->allowOrigin(QUrl());
        m_page->load(m_documents->setDocument(data, mimeType.toLatin1(), name));
        return true;
    }
    if (!m_pdfServer)
        m_pdfServer = new WebDocumentServer(m_profile);
    const QUrl url = m_pdfServer->setDocument(data, mimeType.toLatin1(), name);
    if (url.isEmpty()) {
        report(QStringLiteral("WebView: PDF-Dokument nicht angezeigt, kein Port auf 127.0.0.1: ")
                   + m_pdfServer->errorString(),
               true);
        return false;
    }
    m_guard->allowOrigin(url);
    m_page->load(url);
    return true;
}

QString ModuleWeb::title() const
{
    return m_page ? m_page->title() : QString();
}

// The module's one entry point, resolved by name. The engine cannot draw without a display
// that gives it OpenGL contexts: on the offscreen and minimal platforms it would end the
// process, so no view is made there. The view is deleted by its owner through its virtual
// destructor, which lives in this module like the rest of its code.
extern "C" Q_DECL_EXPORT WebEngineSurface *krsWebViewCreate(QWidget *parent, WebEngineLog *log, QString *error)
{
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal")) {
        if (error)
            *error = QStringLiteral("Die Web-Engine braucht eine Anzeige mit OpenGL, nicht die Plattform ") + platform;
        return nullptr;
    }
    WebDocumentHandler::registerScheme();
    return new ModuleWeb(parent, log);
}
