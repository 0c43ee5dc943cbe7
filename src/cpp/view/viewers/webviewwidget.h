#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/contentwindowbase.h"

#include <QByteArray>
#include <QString>
#include <QTextBrowser>

class ZWQobject;

/// The content of a server window that shows a document the server sends in bulk-data chunks
/// (HTML or plain text), made for a web view record (f/6) or a file view record of the web
/// kind (f/16). The document is shown as rich text only: nothing it names is loaded, neither
/// local files nor pages from the network, no script runs and links are not followed. A page
/// the server names by URL is announced but not loaded. Ctrl and the wheel zoom; the zoom goes
/// to the server.
class WebViewWidget : public QTextBrowser, public ContentWindowBase
{
    Q_OBJECT

public:
    // Where the record keeps its window block, by record kind.
    static constexpr int WebViewBlock = 1048;
    static constexpr int FileShowBlock = 536;
    static constexpr double MinimumZoom = 0.25;
    static constexpr double MaximumZoom = 5.0;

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
    QByteArray documentBytes() const { return m_document; }
    /// The URL the server last asked to show; empty when it sent a document.
    QString announcedUrl() const { return m_url; }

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

protected:
    void wheelEvent(QWheelEvent *event) override;

private:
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
    double m_baseFontSize = 0.0;
    int m_expectedLength = 0;
    QByteArray m_document;
    QString m_mimeType;
    QString m_url;
    QByteArray m_record;
};
