#pragma once

#include "webmodule/webenginelog.h"
#include "webmodule/webenginesurface.h"

#include <QPointer>

class QWebEnginePage;
class QWebEngineProfile;
class QWebEngineView;
class WebDocumentHandler;
class WebDocumentServer;
class WebRequestGuard;

/// The toolkit's web engine view behind the program's web view interface, with a private
/// profile held in memory only. Lives in the web module.
class ModuleWeb : public WebEngineSurface
{
public:
    ModuleWeb(QWidget *parent, WebEngineLog *log);
    ~ModuleWeb() override;

    QWidget *widget() override;
    void setZoomFactor(double factor) override;
    double zoomFactor() const override;
    bool load(const QUrl &url) override;
    bool setContent(const QByteArray &data, const QString &mimeType, const QString &name) override;
    QString title() const override;
    int loadsFinished() const override { return m_loadsFinished; }
    bool lastLoadSucceeded() const override { return m_lastLoadSucceeded; }

private:
    void report(const QString &text, bool warning) const;
    void release();

    WebEngineLog *m_log;
    QWebEngineProfile *m_profile;
    WebRequestGuard *m_guard;
    WebDocumentHandler *m_documents;
    WebDocumentServer *m_pdfServer = nullptr; // child of the profile
    QWebEnginePage *m_page;
    QPointer<QWebEngineView> m_view;
    int m_loadsFinished = 0;
    bool m_lastLoadSucceeded = false;
};
