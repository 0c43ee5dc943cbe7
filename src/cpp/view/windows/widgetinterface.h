#pragma once

#include <QObject>
#include <QSize>
#include <QtGlobal>

class QWidget;

/// What every node of the window area (window, content widget, layout, application view) tells
/// about itself. The implementing QObject declares the Qt signal sizeChanged() when its
/// preferred size changes; callers connect to it on object().
class WidgetInterface
{
public:
    virtual ~WidgetInterface();
    /// A krsGlobals::WidgetType: 1 windows and content widgets, 2 layouts, 3 the application view.
    virtual int widgetType() const = 0;
    /// The window or layout number.
    virtual uint widgetId() const = 0;
    /// The number of the server application the widget belongs to.
    virtual int appId() const = 0;
    virtual QObject *object() = 0;
    virtual QWidget *widget() = 0;
    /// Blocks or releases user input while the user rearranges windows.
    virtual void setBlocked(bool blocked) = 0;
    /// The window kind of the window record (1 to 5 select a design).
    virtual int windowKind() const = 0;
    /// Width of the design frame in millimetres; 0 without a frame.
    virtual double frameWidth() const = 0;
    virtual bool hasFrame() const = 0;
    /// The stored sizes when valid and not null, else the widget's current size.
    virtual QSize minimumSizeHint() const = 0;
    virtual QSize sizeHint() const = 0;

    void setStoredMinimumSizeHint(const QSize &size) { m_storedMinimumSizeHint = size; }
    QSize storedMinimumSizeHint() const { return m_storedMinimumSizeHint; }
    void setStoredSizeHint(const QSize &size) { m_storedSizeHint = size; }
    QSize storedSizeHint() const { return m_storedSizeHint; }

protected:
    static bool isUsable(const QSize &size) { return size.isValid() && !size.isNull(); }

private:
    QSize m_storedMinimumSizeHint;
    QSize m_storedSizeHint;
};

Q_DECLARE_INTERFACE(WidgetInterface, "krs.WidgetInterface")
