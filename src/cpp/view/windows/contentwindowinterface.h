#pragma once

#include "utilitys/krsglobals.h"
#include "view/windows/focusinterface.h"
#include "view/windows/widgetdatainterface.h"
#include "view/windows/widgetinterface.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QSize>
#include <QString>
#include <QtGlobal>

class CustomHeaderBarInterface;
class FocusManager;
class GlobalContext;

/// What a window asks of the content widget it shows (a form, a list, a viewer, an editor).
/// Besides the signals of WidgetDataInterface the implementing QObject declares the Qt signals
/// notifyToCloseWindow(uint, bool), hideWindow(), showWindow(), makeImportantWindow(uint),
/// notifyWindowIconReceived(), notifyShowOverlayPicture(QString, bool, uint),
/// notifyHideOverlayPicture(), resizeWindow() and modelChanged(GlobalContext::ContextModelType)
/// as far as it uses them; a window connects those it finds on the object.
class ContentWindowInterface : public virtual WidgetInterface, public virtual WidgetDataInterface
{
public:
    ~ContentWindowInterface() override;

    /// Attaches the window header and links the focus managers.
    virtual void setHeaderBar(CustomHeaderBarInterface *header) = 0;
    virtual void setKeyHandlingDisabled(bool disabled) = 0;
    virtual GlobalContext *context() const = 0;
    /// Takes the window part bc_wwin (3,080 bytes) of a window record.
    virtual void setWindowRecord(const char *wwin) = 0;
    /// The record that created the content: byte 4 its group letter, byte 5 its number.
    virtual const char *windowRecord() const = 0;
    virtual void setWindowId(uint windowId) = 0;
    virtual void setCentredOnParent(bool centred) = 0;
    /// Alignment of the content in its area (forms; no effect otherwise).
    virtual void setContentAlignment(Qt::Alignment alignment) = 0;
    virtual void setWindowKind(int kind) = 0;
    /// The source type the content writes into its event records (byte 16 of e/2).
    virtual uchar eventSourceType() const = 0;
    /// The header's stored name when it has one, else tabName.
    virtual QString headerTabName() const = 0;
    /// A fixed name per content class.
    virtual QString tabName() const = 0;
    virtual bool hasTabIcon() const = 0;
    /// First showing of the content: font, visibility, keyboard focus for dialogs.
    virtual bool showContent() = 0;
    virtual bool isDialog() const = 0;
    virtual bool isClosable() const = 0;
    virtual bool hasFrameWhenEmbedded() const = 0;
    virtual bool windowOptionE() const = 0;
    /// The size the window record asks for, in pixels.
    virtual QSize preferredSize() const = 0;
    /// The content keeps its size in that direction.
    virtual bool isFixedSize(Qt::Orientation orientation) const = 0;
    /// Byte 14 of the window record: how the layout manager places the window.
    virtual uchar placementFlags() const = 0;
    virtual bool centredOnParent() const = 0;
    virtual void setOrientation(Qt::Orientation orientation) = 0;
    virtual Qt::Orientation orientation() const = 0;
    virtual int outerEdges() const = 0;
    virtual int excludedDropAreas() const = 0;
    virtual bool isToolWindow() const = 0;
    /// The area a toolbar may use.
    virtual void setToolSize(const QSize &size) = 0;
    /// Sends the close-request event.
    virtual void sendCloseRequest() = 0;
    virtual void setContentFocus() = 0;
    /// The layout the window sits in.
    virtual void setLayoutId(int layoutId, krsGlobals::LayoutType layoutType) = 0;
    virtual bool needsRepaint() const = 0;
    /// Repaints the content; a form appends the objects it still has to arrange to the list.
    virtual void repaintContent(QList<QObject *> *objects = nullptr) = 0;
    virtual void reorderContent(QObject *object) = 0;
    /// Passes the focus into the content: header manager first, then the content's own.
    virtual bool focusInside(FocusInterface::SearchParameters params) = 0;
    virtual FocusManager *focusManager() const = 0;
    /// 0 none, 1 horizontal, 2 vertical, 3 both.
    virtual int visibleScrollBars() const = 0;
    virtual QFont windowFont() const = 0;
    /// While suspended the content's focus manager does not hand the focus to its elements.
    virtual void setFocusSuspended(bool suspended) = 0;
    virtual bool hasPendingData() const = 0;
    virtual void setContentCursor(Qt::CursorShape shape) = 0;
    virtual void unsetContentCursor() = 0;
    /// Re-applies sizes after a font change.
    virtual void relayoutContent() = 0;
};

Q_DECLARE_INTERFACE(ContentWindowInterface, "krs.ContentWindowInterface")
