#pragma once

#include "utilitys/krsglobals.h"
#include "view/windows/focusinterface.h"
#include "view/windows/widgetinterface.h"
#include "view/windows/windowbaseinterface.h"

/// The operations of a window in the window area. The implementing QObject declares the Qt
/// signals sendData(NetworkPackageGroupe) and showIssue(InteractionModel).
class WindowInterface : public virtual WindowBaseInterface,
                        public virtual WidgetInterface,
                        public virtual FocusInterface
{
public:
    ~WindowInterface() override;
    /// The layout the window now sits in; a number of 0 or less takes it out and hides it.
    virtual void setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType) = 0;
    virtual void setParentLayoutType(krsGlobals::LayoutType layoutType) = 0;
    virtual int layoutId() const = 0;
    virtual krsGlobals::LayoutType parentLayoutType() const = 0;
    /// Takes a value and has no effect.
    virtual void windowState(int state) = 0;
    virtual bool isShown() const = 0;
    /// First show of the content; then, inside a layout, the window is made visible.
    virtual void makeVisible() = 0;
    /// The user wants the window closed: the close request goes to the server.
    virtual void requestClose() = 0;
    virtual void setSizeFactor(double factor) = 0;
    /// -1 when the content keeps its size in that direction, else the stored factor.
    virtual double sizeFactor(Qt::Orientation orientation) const = 0;
    virtual void setKeyHandlingDisabled(bool disabled) = 0;
    virtual uchar layoutPlacementFlags() const = 0;
    /// Byte 5 of the content's creating record; 0 without content.
    virtual int windowRecordNumber() const = 0;
    virtual void setWindowCursor(Qt::CursorShape shape) = 0;
    virtual void unsetWindowCursor() = 0;
};

Q_DECLARE_INTERFACE(WindowInterface, "krs.WindowInterface")
