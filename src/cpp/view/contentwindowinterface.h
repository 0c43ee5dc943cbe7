#pragma once

#include "view/widgetdatainterface.h"
#include "view/widgetinterface.h"

#include <QList>
#include <QtGlobal>

class GlobalContext;
class QObject;

/// What a window asks of the content widget it shows (a form, a list, a viewer, an editor).
/// Besides the signals of WidgetDataInterface the implementing class may declare the Qt signals
/// showWindow(), hideWindow(), resizeWindow() and notifyToCloseWindow(uint, bool); a window
/// connects those it finds on the object.
class ContentWindowInterface : public virtual WidgetInterface, public virtual WidgetDataInterface
{
public:
    ~ContentWindowInterface() override;

    virtual GlobalContext *context() const = 0;
    /// Takes the window part bc_wwin (3,080 bytes) of a window record.
    virtual void setWindowRecord(const char *wwin) = 0;
    /// The record that created the content: byte 4 its group letter, byte 5 its number.
    virtual const char *windowRecord() const = 0;
    virtual void setWindowId(uint windowId) = 0;
    /// Alignment of the content in its area (forms; no effect otherwise).
    virtual void setContentAlignment(Qt::Alignment alignment) = 0;
    /// The source type the content writes into its event records (byte 16 of e/2).
    virtual uchar eventSourceType() const = 0;
    /// First showing of the content: font, visibility, keyboard focus into its focus manager.
    virtual bool showContent() = 0;
    /// Repaints the content; a form appends the objects it still has to arrange to the list.
    virtual void repaintContent(QList<QObject *> *objects = nullptr) = 0;
    /// While suspended the content's focus manager does not hand the focus to its elements.
    virtual void setFocusSuspended(bool suspended) = 0;
};
