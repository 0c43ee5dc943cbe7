#pragma once

#include <QObject>
#include <QtGlobal>

class QWidget;

/// What the application view needs of any window. The implementing QObject declares the Qt
/// signals sendEvent(bcallTyp) and removeWindow(uint windowId, bool removeReferance).
class WindowBaseInterface
{
public:
    virtual ~WindowBaseInterface();
    /// The window number (the same as WidgetInterface::widgetId).
    virtual uint windowId() const = 0;
    virtual QWidget *windowWidget() = 0;
    /// The command header of the record that created the window's content.
    virtual const char *windowRecord() const = 0;
    /// Re-parents the window; the parent is also the area the window measures itself against.
    virtual void setParentWidget(QWidget *parent) = 0;
    /// The window may be placed in the layouts of the window area.
    virtual bool isEmbeddable() const = 0;
    virtual bool isDialog() const = 0;
};

Q_DECLARE_INTERFACE(WindowBaseInterface, "krs.WindowBaseInterface")
