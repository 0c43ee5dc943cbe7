#pragma once

#include <QFlags>
#include <QObject>
#include <QtGlobal>

class FocusManager;
class QWidget;

/// What every focusable member of a focus manager offers: windows, dialogs, tab hosts, tab
/// items and list views. The manager moves the keyboard focus between members in list order
/// and into the members' own managers.
class FocusInterface
{
public:
    /// Where a manager puts the focus when it is entered; 0 restores the member that last had it.
    enum SearchParameter : quint32 {
        SearchRestore = 0x00,
        SearchBackward = 0x01,
        SearchForward = 0x02,
        SearchSkipStart = 0x04,
        SearchInputFieldsOnly = 0x10,
        SearchErrorsOnly = 0x20,
        SearchPreferOuter = 0x40,
    };
    Q_DECLARE_FLAGS(SearchParameters, SearchParameter)

    virtual ~FocusInterface();

    /// The widget that takes the keyboard focus.
    virtual QWidget *focusWidget() = 0;
    virtual bool isInvisible() const = 0;
    /// Gives the member the keyboard focus; false when it cannot take it.
    virtual bool takeFocus(Qt::FocusReason reason) = 0;
    /// Passes the focus into the member's own manager(s).
    virtual bool focusInside(FocusInterface::SearchParameters params) = 0;
    virtual FocusManager *focusManager() const = 0;
    virtual void installFocusFilter(QObject *filter) = 0;
    virtual bool hasShortcut() const = 0;
    /// The shortcut key function code (36 to 54).
    virtual int shortcutKey() const = 0;
    /// A key function the manager does not handle itself; true when the member used it.
    virtual bool processFocusKey(uint keyFunction) = 0;
    /// The member's shortcut was pressed.
    virtual void processShortCut() = 0;
};

Q_DECLARE_OPERATORS_FOR_FLAGS(FocusInterface::SearchParameters)
Q_DECLARE_INTERFACE(FocusInterface, "krs.FocusInterface")
Q_DECLARE_METATYPE(FocusInterface *)
