#pragma once

#include <QtGlobal>

class QObject;
class QWidget;

/// What every node of the window area (window, content widget, layout) tells about itself.
class WidgetInterface
{
public:
    virtual ~WidgetInterface();
    /// The window or layout number.
    virtual uint widgetId() const = 0;
    /// The number of the server application the widget belongs to.
    virtual int appId() const = 0;
    virtual QObject *object() = 0;
    virtual QWidget *widget() = 0;
};
