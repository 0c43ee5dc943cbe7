#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "service/network/networkpackagegroupe.h"
#include "utilitys/interactionmodel.h"
#include "view/windows/abstractwindowbase.h"

#include <QFrame>
#include <QPoint>
#include <QRect>

class QSpacerItem;
class QVBoxLayout;
class ZWQobject;

/// The widget that carries a server window in the window area: a frame stacking the window
/// header over one content widget, with an overlay on top. It relays the content's signals to
/// the application view, turns mouse drags into drag and drop of the window between layouts,
/// takes drops of other windows and reports them to its layout, lets the user move and resize
/// a window shown as a dialog, and joins the keyboard-focus tree. The content widget becomes
/// its child; header and overlay are its own.
class InteractiveWindow : public QFrame, public AbstractWindowBase
{
    Q_OBJECT
    Q_INTERFACES(WindowBaseInterface WidgetInterface FocusInterface WindowInterface
                     EmbeddableWindowInterface DefaultWindowInterface MovableWidgetInterface
                     WindowWithHeaderBarInterface WidgetDataInterface)
    Q_PROPERTY(int widgetId READ widgetIdProperty)

public:
    /// The content takes the record that created it once the window is set up.
    InteractiveWindow(ContentWindowBase *content, ZWQobject *package, QWidget *container,
                      QWidget *parent);
    InteractiveWindow(ContentWindowBase *content, QWidget *container, QWidget *parent);
    ~InteractiveWindow() override;

    // WindowBaseInterface, WidgetInterface
    QWidget *windowWidget() override { return this; }
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    double frameWidth() const override { return AbstractWindowBase::frameWidth(); }

    // WindowInterface
    void requestClose() override;
    int windowRecordNumber() const override;
    void setWindowCursor(Qt::CursorShape shape) override;
    void unsetWindowCursor() override;
    void setEmbedded(bool embedded) override;

    // WidgetDataInterface
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    // FocusInterface
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override;
    void installFocusFilter(QObject *filter) override;
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint keyFunction) override;
    void processShortCut() override;

    void updateContentMargins();
    int resizeMode() const { return m_resizeMode; }
    QRect clientRect() const { return m_clientRect; }
    int outsideArea() const { return m_outsideArea; }

public slots:
    void processHide();
    void processShow();
    void processResize();
    void processUpdateWindowText() override;
    void processUpdateWindowIcon() override;
    void processShowOverlayPicture(QString icoName, bool defaultIcon, uint delay) override;
    void processShowOverlayPicture(QString icoName, bool defaultIcon)
    {
        processShowOverlayPicture(icoName, defaultIcon, 0);
    }
    void processHideOverlayPicture() override;
    void processModelUpdate(GlobalContext::ContextModelType type);

signals:
    void sendZwqObject(ZWQobject *package);
    void sendEvent(bcallTyp event);
    void sendData(NetworkPackageGroupe packages);
    void showIssue(InteractionModel issue);
    void removeWindow(uint windowId, bool removeReferance);
    void removeWindow(uint windowId);
    void sizeChanged();
    void selectWidgetInTab(uint widgetId);
    void updateCloseButtonInTab(uint widgetId, bool visible, QString tooltip);
    void updateCloseButtonInTab(uint widgetId, bool visible);
    void updateTitelbarInTab(uint widgetId, bool visible);
    void titelUpdated(uint widgetId, QString titelText, QString tooltip);
    void titelUpdated(uint widgetId, QString titelText);
    void notifyForceUpdate(bool force);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void setupWindow();
    void connectContent();
    int widgetIdProperty() const { return int(widgetId()); }
    QSize addDecorations(QSize size, bool minimum) const;
    void updateBorderCursor(const QPoint &pos);
    void moveOrResizeDialog(QMouseEvent *event);
    void startWindowDrag();
    QObject *layoutObject() const;

    int m_resizeMode = 0;
    QRect m_clientRect;
    QPoint m_pressLocal;
    QPoint m_lastGlobal;
    int m_outsideArea = 0;
    QVBoxLayout *m_layout = nullptr;
    QSpacerItem *m_toolSpacer = nullptr;
};
