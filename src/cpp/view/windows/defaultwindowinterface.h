/*
 * Joins the embedding, moving, header bar, widget data and rendering interfaces in one abstract
 * type, so that a holder can reach all of them through a single pointer.
 */
#pragma once

#include "engine/zwrenderinterface.h"
#include "view/windows/embeddablewindowinterface.h"
#include "view/windows/movablewidgetinterface.h"
#include "view/windows/widgetdatainterface.h"
#include "view/windows/windowwithheaderbarinterface.h"

#include <QSize>

// Forward declarations are enough here, since both types are only returned as pointers.
class ContentWindowBase;
class ContentWindowInterface;

/// A framed window around one content widget, as the window area holds it.
class DefaultWindowInterface : public EmbeddableWindowInterface,
                               public MovableWidgetInterface,
                               public WindowWithHeaderBarInterface,
                               public virtual WidgetDataInterface,
                               public ZWRenderInterface
{
public:
    ~DefaultWindowInterface() override;
    virtual ContentWindowBase *contentWindow() const = 0;
    virtual ContentWindowInterface *contentInterface() const = 0;
    virtual void setNormalSize(const QSize &size) = 0;
    virtual QSize normalSize() const = 0;
    virtual void setMinimalSize(const QSize &size) = 0;
    virtual QSize minimalSize() const = 0;
};

// Lets qobject_cast find the interface on a QObject whose class names it in Q_INTERFACES.
Q_DECLARE_INTERFACE(DefaultWindowInterface, "krs.DefaultWindowInterface")
