#pragma once

#include "engine/zwrenderinterface.h"
#include "records/bcalltyp.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/dialogfocusinterface.h"
#include "view/windows/embeddablewindowinterface.h"
#include "view/windows/windowwithheaderbarinterface.h"

#include <QFrame>
#include <QList>
#include <QMap>
#include <QPoint>
#include <QRect>
#include <QSize>
#include <QTimer>

#include <memory>

class InteractiveWindowHeader;
class NetworkApp;
class QMouseEvent;
class QVBoxLayout;
class ZWQobject;

/// The window of one server program: the instance hands it every record it does not handle
/// itself and shows it free or inside another program's tab. The concrete views turn the
/// records into windows; this base keeps what the instance asks of every view: the header
/// from the window record, the geometry report (e/3) to the server, the answer to the
/// window-size query, and painting held back while the server sends a burst of records.
class NetworkAppViewBase : public QFrame,
                           public EmbeddableWindowInterface,
                           public WindowWithHeaderBarInterface,
                           public ZWRenderInterface,
                           public DialogFocusInterface
{
    Q_OBJECT
    Q_INTERFACES(WindowBaseInterface WidgetInterface FocusInterface WindowInterface EmbeddableWindowInterface
                     WindowWithHeaderBarInterface)

public:
    static constexpr int geometryDelayMs = 250;
    static constexpr int reactivateUpdatesMs = 500;

    /// A bare view (tests, views that draw nothing of the window record).
    NetworkAppViewBase(GlobalContext *context, int appId, uint widgetId, QWidget *parent = nullptr);
    /// The view of a program's window record (w/1, copied); without record the program's
    /// default view, number 1.
    NetworkAppViewBase(NetworkApp *app, const ZWQobject *windowRecord, QWidget *parent);
    ~NetworkAppViewBase() override;

    uint widgetId() const override { return m_widgetId; }
    int appId() const override { return m_appId; }
    GlobalContext *context() const { return m_context; }
    NetworkApp *app() const { return m_app; }

    /// Handles one record of the program and owns it from then on; false, with the reason in
    /// message, when the view cannot place it.
    virtual bool renderModel(std::unique_ptr<ZWQobject> record, QString &message) = 0;
    /// Takes the title, flags and sizes of a window record (w/1) that creates or updates the view.
    virtual void setupHeader(ZWQobject *windowRecord) = 0;

    /// Whether the view sits as a tab in another program's tab window.
    bool isEmbedded() const override { return m_embedded; }
    void setEmbedded(bool embedded) override;
    /// The element number of the window record: for an embedded view the parent program.
    int windowEvnr() const { return m_windowEvnr; }
    void setWindowEvnr(int evnr) { m_windowEvnr = evnr; }
    /// A print run of the view is open; a lost connection then only marks the program closing.
    bool isPrinting() const { return m_printing; }
    void setPrinting(bool printing) { m_printing = printing; }

    /// Places the view from its window record (pixels), at most the screen's size: kept on the
    /// screen with 10 pixels to spare, never left of or above the screen, never below the
    /// minimum size; a corrected position goes to the server at once.
    virtual void placeFromRecord(const QPoint &position, const QSize &size);
    /// The screen the view's sizes are measured against, in pixels.
    QSize screenPixelSize() const;
    /// A size from a record, at most the screen's.
    QSize boundedByScreen(const QSize &size) const;
    /// The least size the program's window record asks for, at most the screen's; the view's
    /// layout never sets a smaller minimum, whatever its windows need.
    void setServerMinimumSize(const QSize &size);
    QSize serverMinimumSize() const { return m_serverMinimumSize; }
    void setWindowCursor(Qt::CursorShape shape) override;
    void unsetWindowCursor() override;
    /// Shows an issue in the view's own message window.
    virtual void showMessageDialog(const InteractionModel &issue);

    /// Answers the server's window-size query b/5 for the view itself with r/6; false, with the
    /// reason, for a layout number the view does not have.
    bool processWindowSize(const ZWQobject &query, QString &errMessage);
    /// Holds painting back for a record that is not exempt, until show-all or 500 ms later.
    void disableUpdatesFor(const ZWQobject &record);

    bool isShown() const override { return m_shown; }
    bool isDialogOpen() const { return m_dialogOpen; }
    InteractiveWindowHeader *header() const { return m_header; }
    /// The program's windows by number; the widget each window names as its own.
    const QMap<uint, QWidget *> &windows() const { return m_windows; }
    QList<uint> dialogNumbers() const { return m_dialogNumbers; }
    QTimer *geometryTimer() { return &m_geometryTimer; }
    QTimer *reactivateTimer() { return &m_reactivateTimer; }
    QSize lastReportedSize() const { return m_lastSize; }
    QPoint lastReportedPosition() const { return m_lastPos; }
    int resizeMode() const { return m_resizeMode; }
    /// The window kind (w/1 bc_wwin +12) and the frame flags of the window record.
    int windowKind() const override { return m_windowKind; }
    bool hasFrame() const override { return m_hasFrame; }
    /// Millimetres of the view's frame from the element design.
    double frameWidth() const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // WindowBaseInterface: the view is a window of the program tab that may hold it.
    uint windowId() const override { return m_widgetId; }
    QWidget *windowWidget() override { return this; }
    const char *windowRecord() const override { return m_windowRecord.getPackage(); }
    void setParentWidget(QWidget *parent) override;
    bool isEmbeddable() const override { return false; }
    bool isDialog() const override { return !m_embedded; }

    // WidgetInterface
    int widgetType() const override { return krsGlobals::ApplicationViewWidget; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    /// Blocks mouse moves and resizes of the view and of every window it holds.
    void setBlocked(bool blocked) override;

    // FocusInterface: the view's own focus tree belongs to the concrete view.
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override { return nullptr; }
    void installFocusFilter(QObject *filter) override { installEventFilter(filter); }
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint keyFunction) override;
    void processShortCut() override {}

    // WindowInterface
    void setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType) override;
    void setParentLayoutType(krsGlobals::LayoutType layoutType) override { m_parentLayoutType = layoutType; }
    int layoutId() const override { return m_layoutId; }
    krsGlobals::LayoutType parentLayoutType() const override { return m_parentLayoutType; }
    using QFrame::windowState;
    /// The server does not set a program view's state through its window.
    void windowState(int state) override { Q_UNUSED(state) }
    void makeVisible() override { show(); }
    void requestClose() override;
    void setSizeFactor(double factor) override { m_sizeFactor = factor; }
    double sizeFactor(Qt::Orientation orientation) const override;
    void setKeyHandlingDisabled(bool disabled) override;
    uchar layoutPlacementFlags() const override { return 0; }
    int windowRecordNumber() const override { return 1; }

    // EmbeddableWindowInterface
    void setAppViewFlag(bool flag) override { m_appViewFlag = flag; }
    bool appViewFlag() const override { return m_appViewFlag; }
    bool isHeaderShown() const override;
    bool isClosable() const override { return true; }
    bool isHeaderShownEmbedded() const override;
    bool hasFrameWhenEmbedded() const override { return m_frameWhenEmbedded; }
    bool hasTabIcon() const override { return m_tabIcon; }
    void focusContent() override {}

    // WindowWithHeaderBarInterface
    void updateTitelTexts(QString text, QString tooltip) override;
    QString titelText() const override;
    QString titelTooltip() const override;

    // ZWRenderInterface
    int renderElementKind() const override { return m_windowKind; }
    bool renderVariant() const override { return false; }
    bool renderBorder() const override { return m_hasFrame; }
    void renderBorderSides(int &sides) const override;
    bool renderBackground() const override { return true; }
    bool renderHasFocus() const override { return hasFocus(); }
    int renderPosition() const override { return 0; }
    /// Frame and pattern are drawn one unit inside the view's edge.
    void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const override;

    // DialogFocusInterface: a suspended view suspends the focus handling of all its windows.
    void setFocusSuspended(bool suspended) override;

signals:
    void notifyReadyForShow(uint widgetId);
    void sendEvent(const bcallTyp &event);
    void sendData(NetworkPackageGroupe packages);
    void removeWindow(uint widgetId);
    void showIssue(const InteractionModel &issue);
    void isEmbedded(bool embedded);
    void mousePressed(int widgetId, const QMouseEvent &event);
    void mouseReleased(int widgetId, const QMouseEvent &event);
    /// The header's title or icon changed: a program tab holding the view shows them.
    void titelUpdated(uint widgetId, QString titelText, QString tooltip);
    void titelUpdated(uint widgetId, QString titelText);

public slots:
    /// Painting resumes after a burst of records (show-all, the end of a dialog's filing).
    virtual void processEnabledUpdates();
    /// An editor switches painting on or off.
    void processEnabledUpdates(bool value);
    void processEnabledUpdatesByTimer();
    /// Copies a record a window hands up and sends it like an event.
    void processZwqObject(ZWQobject *package);
    /// An event of a window or the header on its way to the server.
    void processEvent(const bcallTyp &event);
    void processHeaderDoubleClicked();
    /// The header's icon changed: the view takes it and tells a tab that holds it.
    void processUpdateWindowIcon();
    /// Reports position and size (e/3) when they changed by more than a pixel, or always when
    /// forced.
    void processWindowResized(bool forceUpdate = false);

protected:
    void setTitle(const QString &title);
    void updateFrameMargins();
    void updatePalette();
    void setMainLayout(QVBoxLayout *layout) { m_mainLayout = layout; }
    QVBoxLayout *mainLayout() const { return m_mainLayout; }
    void log(const QString &line) const;
    // A line that names where in the client it was written.
    void log(const QString &line, const char *file, int lineNumber) const;
    QString logPrefix() const;
    const ZWQbcwwin &windowRecordObject() const { return m_windowRecord; }

    void moveEvent(QMoveEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;

    // Windows by number and the open dialogs in their order; filled by the concrete view.
    QMap<uint, QWidget *> m_windows;
    QList<uint> m_dialogNumbers;
    bool m_dialogOpen = false;
    bool m_shown = false;
    bool m_appViewFlag = false;

private:
    void processModelUpdate(GlobalContext::ContextModelType type);
    void processIconUpdate(const QString &iconName);
    void processDisableUpdates(const ZWQobject &record);
    void restartGeometryTimer();
    void updateInnerRect();
    void keepOnScreen();
    void updateBorderCursor(const QPoint &pos);

    GlobalContext *m_context = nullptr;
    NetworkApp *m_app = nullptr;
    const int m_appId;
    const uint m_widgetId;
    ZWQbcwwin m_windowRecord;
    InteractiveWindowHeader *m_header = nullptr; // child of the view
    QVBoxLayout *m_mainLayout = nullptr;
    QSize m_serverMinimumSize;
    QTimer m_geometryTimer;
    QTimer m_reactivateTimer;
    QString m_disablingRecord;
    int m_windowEvnr = 0;
    int m_windowKind = 0;
    bool m_hasFrame = false;
    bool m_frameWhenEmbedded = false;
    bool m_tabIcon = true;
    int m_layoutId = 0;
    krsGlobals::LayoutType m_parentLayoutType = krsGlobals::LayoutType(0);
    double m_sizeFactor = 0.0;
    bool m_embedded = false;
    bool m_printing = false;
    int m_resizeMode = 0;
    QSize m_lastSize;
    QPoint m_lastPos;
    QRect m_innerRect;
    QPoint m_pressPos;
    QPoint m_pressGlobalPos;
};
