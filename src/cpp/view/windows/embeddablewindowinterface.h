#pragma once

#include "view/windows/windowinterface.h"

/// A window that can live in splitters and tabs. The implementing QObject declares the Qt
/// signals selectWidgetInTab(uint), updateCloseButtonInTab(uint, bool, QString),
/// updateTitelbarInTab(uint, bool) and titelUpdated(uint, QString, QString).
class EmbeddableWindowInterface : public WindowInterface
{
public:
    ~EmbeddableWindowInterface() override;
    /// Set by the application view: while set the window takes no mouse drags or resizes.
    virtual void setAppViewFlag(bool flag) = 0;
    virtual bool appViewFlag() const = 0;
    /// The window is a tab of a tab layout.
    virtual void setEmbedded(bool embedded) = 0;
    virtual bool isEmbedded() const = 0;
    virtual bool isHeaderShown() const = 0;
    virtual bool isClosable() const = 0;
    virtual bool isHeaderShownEmbedded() const = 0;
    virtual bool hasFrameWhenEmbedded() const = 0;
    virtual bool hasTabIcon() const = 0;
    virtual void focusContent() = 0;
};

Q_DECLARE_INTERFACE(EmbeddableWindowInterface, "krs.EmbeddableWindowInterface")
