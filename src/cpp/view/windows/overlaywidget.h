#pragma once

#include "view/windows/widgetdatainterface.h"

#include <QPixmap>
#include <QWidget>

class GlobalContext;
class QTimer;
struct bcallTyp;
class InteractionModel;
class NetworkPackageGroupe;

/// A transparent child laid over a window, a dialog, a tab layout, an application view or the
/// layout manager. In this order of precedence it paints a grey veil that marks the area below
/// as blocked, the layout manager's outer-area preview, the drag overlays of the widget below,
/// a picture shown for a limited time, and the focus sign. Mouse events pass through it.
class OverlayWidget : public QWidget, public WidgetDataInterface
{
    Q_OBJECT
    Q_INTERFACES(WidgetDataInterface)

public:
    OverlayWidget(GlobalContext *context, QWidget *parent);
    /// An overlay without a context (tab layouts): it never shows the focus sign.
    explicit OverlayWidget(QWidget *parent);

    GlobalContext *context() const { return m_context; }
    bool isVeilShown() const { return m_veil; }
    bool isPictureShown() const { return m_pictureShown; }
    bool isFocusSignShown() const { return m_focusSign; }
    bool isSplitterOverlayMode() const { return m_splitterOverlayMode; }
    bool mouseTrackingFlag() const { return m_mouseTrackingFlag; }
    QPixmap picture() const { return m_picture; }

    /// Covers the parent with the veil and shows the overlay.
    void showVeil();
    /// Removes the veil and any picture and hides the overlay.
    void hideVeil();
    /// The parent paints its outer-area drop preview (renderSplitterOverlay(QPainter*)).
    void setSplitterOverlayMode(bool on) { m_splitterOverlayMode = on; }
    void setMouseTrackingFlag(bool on);

    /// Shows the named icon (256 × 256) over the whole parent for time milliseconds: with
    /// defaultIcon the cache's icon (the built-in picture without a context), else only an icon
    /// the cache holds, as the element icon of window windowId. Nothing for an empty name.
    void showIconPicture(const QString &iconName, bool defaultIcon, int windowId, uint time);

    /// Takes every record and does nothing with it.
    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

public slots:
    /// Shows the picture for time milliseconds (0: until the event loop turns).
    void showOverlayPicture(uint time = 0);
    void showOverlayPicture(QPixmap picture, uint time = 0);
    void hideOverlayPicture();
    void showFocusSign(bool show);

signals:
    void sendEvent(bcallTyp event);
    void sendData(NetworkPackageGroupe packages);
    void showIssue(InteractionModel issue);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    void setUp();

    QTimer *m_pictureTimer = nullptr;
    bool m_pictureShown = false;
    QPixmap m_picture;
    bool m_mouseTrackingFlag = false;
    bool m_splitterOverlayMode = false;
    bool m_veil = false;
    bool m_focusSign = false;
    GlobalContext *m_context = nullptr;
};
