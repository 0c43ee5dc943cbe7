#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"

#include "webmodule/webenginelog.h"
#include "webmodule/webenginesurface.h"

#include <QByteArray>
#include <QString>
#include <QWidget>

#include <memory>

class QLabel;
class QVBoxLayout;
class ZWQobject;

/// The content of a server window that shows a web page or a document, made for a web view
/// record (f/6) or a file view record of the web kind (f/16): a page the server names by URL,
/// or an HTML, PDF or text document it sends in bulk-data chunks. The web engine lives in the
/// web module and starts when the window first shows something; where it cannot, the window
/// says why. A document reads nothing from the network or this computer, a page only from its
/// own origin (see WebEngineSurface). Ctrl and the wheel zoom; the zoom goes to the server.
class WebViewWidget : public QWidget, public ContentWindowBase, private WebEngineLog
{
    Q_OBJECT

public:
    // Where the record keeps its window block, by record kind.
    static constexpr int WebViewBlock = 1048;
    static constexpr int FileShowBlock = 536;
    // A server document larger than this is not kept: its bytes are dropped with a warning.
    static constexpr int DocumentLimit = 64 * 1024 * 1024;

    WebViewWidget(uint windowNumber, int appId, ZWQobject *record, GlobalContext *context,
                  QWidget *parent = nullptr, bool flag = true);
    ~WebViewWidget() override;

    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    const char *windowRecord() const override { return m_record.constData(); }
    QString tabName() const override { return QStringLiteral("tab_webv"); }
    bool isFixedSize(Qt::Orientation orientation) const override;
    QSize minimumSizeHint() const override;
    QSize sizeHint() const override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    double zoom() const { return m_zoom; }
    QString mimeType() const { return m_mimeType; }
    /// The name a document is shown under: the last part of the server's address or path.
    QString documentName() const { return m_documentName; }
    QByteArray documentBytes() const { return m_document; }
    /// The URL the server last asked to show; empty when it sent a document.
    QString announcedUrl() const { return m_url; }
    /// Documents shown so far (each last chunk shows one).
    int documentsShown() const { return m_documentsShown; }
    /// The engine's view; null until something was shown, or when the engine cannot run.
    WebEngineSurface *surface() const { return m_surface.get(); }
    /// Why the engine could not start; empty while it runs or was not needed yet.
    QString engineError() const { return m_engineError; }

signals:
    void showIssue(const InteractionModel &issue);
    void sendZwqObject(ZWQobject *package);
    void sendEvent(const bcallTyp &event);
    void notifyToCloseWindow(uint windowId, bool removeReferance);
    void notifyWindowIconReceived();
    void hideWindow();
    void showWindow();
    void sizeChanged();
    void resizeWindow(bool calcNewPosition = true);
    void makeImportantWindow(uint widgetId);
    void notifyShowOverlayPicture(const QString &icoName, bool defaultIcon, uint delay = 0);
    void notifyHideOverlayPicture();
    void modelChanged(GlobalContext::ContextModelType type);

public slots:
    void processModelUpdate(GlobalContext::ContextModelType type,
                            GlobalContext::ContextChangeType change = GlobalContext::ModelInstalled,
                            const QString &dataName = QString());
    void processIconUpdate(const QString &iconName);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    void webEngineMessage(const QString &text, bool warning) override;
    bool ensureSurface();
    void watch(QObject *object);
    bool zoomByWheel(QWheelEvent *event);
    bool ignoredWhileBlocked(QEvent *event);
    int blockOffset() const;
    bool processWebViewRecord(const ZWQobject &record, QString &errMessage);
    bool processFileShowRecord(const ZWQobject &record, QString &errMessage);
    bool processChunk(const ZWQobject &record);
    void takeWindowPart(const char *wwin);
    void takeHeader(const char *wwin);
    void reserve(const ZWQobject &record);
    void applyZoom(double zoom);
    void showDocument();
    void log(const QString &text, krsGlobals::MessageType type) const;

    double m_zoom = 1.0;
    int m_expectedLength = 0;
    QByteArray m_document;
    // The document grew past DocumentLimit: its chunks are dropped until the next first chunk.
    bool m_documentDropped = false;
    QString m_mimeType;
    QString m_documentName;
    QString m_url;
    QByteArray m_record;
    int m_documentsShown = 0;
    bool m_cursorUnset = false;
    QVBoxLayout *m_layout;
    QLabel *m_message = nullptr;
    QString m_engineError;
    std::unique_ptr<WebEngineSurface> m_surface;
};
