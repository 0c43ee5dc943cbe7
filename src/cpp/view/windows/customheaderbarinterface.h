#pragma once

#include <QObject>
#include <QSize>
#include <QString>

class FocusManager;
class QWidget;
class ZWQobject;

/// The header of a window. The implementing QObject declares the Qt signals
/// notifyHeaderButtonTriggered(bcallTyp), notifyHeaderDoubleClicked(),
/// notifyHeaderTextsChanged(uint, QString, QString) and notyfyHeaderIconChanged().
class CustomHeaderBarInterface
{
public:
    /// Bit 0: shown while the window is not in a tab; bit 1: shown also inside a tab.
    enum HeaderFlag { ShownOutsideTabs = 0x01, ShownInsideTabs = 0x02 };

    virtual ~CustomHeaderBarInterface();
    virtual QWidget *headerWidget() = 0;
    virtual QObject *headerObject() = 0;
    virtual FocusManager *focusManager() const = 0;
    /// Builds the header from the window part bc_wwin and its header-button entries.
    virtual void setWindowRecord(const char *wwin, const char *buttons) = 0;
    /// Applies a button-state record (g/3) to a header button; false for an unknown button.
    virtual bool processButtonState(const char *gknopfsta) = 0;
    virtual bool processHeaderElement(ZWQobject *package, QString &errMessage) = 0;
    virtual void setTitleFont(int fontIndex) = 0;
    virtual void setTitelTexts(QString text, QString tooltip) = 0;
    virtual void setTitelTooltip(QString tooltip) = 0;
    virtual QString titelText() const = 0;
    virtual QString titelTooltip() const = 0;
    virtual int headerFlags() const = 0;
    virtual void setWindowIcon(QString iconName) = 0;
    /// The window icon's name when set, else defaultName.
    virtual QString tabName(QString defaultName) const = 0;
    virtual int windowKind() const = 0;
    /// Has no effect.
    virtual void setHeaderMode(int mode) = 0;
    virtual void setHeaderOption(bool option) = 0;
    /// Removes every element the server added.
    virtual void clearHeaderElements() = 0;
    virtual QSize sizeHint() const = 0;
    virtual void updateElementColors() = 0;
    virtual void recalculateElements() = 0;
    /// The source type stamped into the header buttons' events.
    virtual void setEventSourceType(uchar type) = 0;
};

Q_DECLARE_INTERFACE(CustomHeaderBarInterface, "krs.CustomHeaderBarInterface")
