/*
 * Declares a popup menu that is a QMenu, a content window and a member of the window and focus
 * system at once. Where the bases share a function name, the class overrides it once and passes
 * the call to the base that holds the state. Records enter through processIncomingData, and
 * choices and closes leave through sendEvent. The kept record, the entry list and the flag for a
 * choice are what the calls share between one record and the next.
 */
#pragma once

#include "records/bcalltyp.h"
#include "service/globalcontext.h"
#include "utilitys/interactionmodel.h"
#include "view/lists/menu.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/windowinterface.h"

#include <QList>
#include <QMultiHash>

#include <memory>

class Action;
class QAction;
class ZWQobject;
class ZWQrecordBase;

/// The context menu a server program builds with menu records of kind 1: created empty, filled
/// entry by entry, popped up at the mouse cursor and hidden on request. A chosen entry is sent
/// as e/2 naming the entry and the cursor position; a close without a choice sends e/2 with
/// element 0. The view files it under its window number like a dialog.
class WindowMenu : public Menu, public ContentWindowBase, public WindowInterface
{
    Q_OBJECT
    Q_INTERFACES(WindowBaseInterface WidgetInterface FocusInterface WindowInterface)

public:
    static constexpr int RecordSize = 624;
    // Goes into the Source byte of the event for a close and, through addEntry, into that of an
    // entry's choice.
    static constexpr quint8 MenuSource = 4;
    // The kind the window starts with; a record with function 1 sets it to the record's type.
    static constexpr int WindowKind = 2;

    // record and context may be null; flag has no effect.
    WindowMenu(uint windowId, int appId, const ZWQobject *record, GlobalContext *context, QWidget *parent,
               bool flag);
    ~WindowMenu() override;

    bool processIncomingData(ZWQobject *package, QString &errMessage) override;

    /// The entries in the order they were added; headings are not entries.
    const QList<Action *> &entries() const { return m_entries; }

    // WidgetInterface / ContentWindowInterface
    QObject *object() override { return this; }
    QWidget *widget() override { return this; }
    // The qualifier in this and the following forwards is needed: without it each function would
    // call itself without end.
    uint widgetId() const override { return ContentWindowBase::widgetId(); }
    int appId() const override { return ContentWindowBase::appId(); }
    void setBlocked(bool blocked) override { ContentWindowBase::setBlocked(blocked); }
    int widgetType() const override { return ContentWindowBase::widgetType(); }
    int windowKind() const override { return ContentWindowBase::windowKind(); }
    double frameWidth() const override { return ContentWindowBase::frameWidth(); }
    bool hasFrame() const override { return ContentWindowBase::hasFrame(); }
    // Both sizes come from the menu, not from the content window.
    QSize sizeHint() const override { return Menu::sizeHint(); }
    QSize minimumSizeHint() const override { return Menu::minimumSizeHint(); }
    // Null as long as the menu was created without a record and has accepted none since.
    const char *windowRecord() const override;
    QString tabName() const override { return QStringLiteral("tab_toolmen"); }
    bool isFixedSize(Qt::Orientation orientation) const override
    {
        Q_UNUSED(orientation)
        return true;
    }
    void setKeyHandlingDisabled(bool disabled) override { ContentWindowBase::setKeyHandlingDisabled(disabled); }
    bool isDialog() const override { return ContentWindowBase::isDialog(); }

    // WindowBaseInterface
    uint windowId() const override { return widgetId(); }
    QWidget *windowWidget() override { return this; }
    void setParentWidget(QWidget *parent) override;
    bool isEmbeddable() const override { return false; }

    // FocusInterface
    QWidget *focusWidget() override { return this; }
    bool isInvisible() const override { return !isVisible(); }
    bool takeFocus(Qt::FocusReason reason) override;
    bool focusInside(FocusInterface::SearchParameters params) override;
    FocusManager *focusManager() const override { return ContentWindowBase::focusManager(); }
    void installFocusFilter(QObject *filter) override;
    // These answer for the window as a whole; keys of single entries are set in addEntry.
    bool hasShortcut() const override { return false; }
    int shortcutKey() const override { return 0; }
    bool processFocusKey(uint keyFunction) override;
    void processShortCut() override {}

    // WindowInterface: a menu sits in no layout.
    void setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType) override;
    // Shares its field with setLayoutIds, so the later of the two calls decides what
    // parentLayoutType returns.
    void setParentLayoutType(krsGlobals::LayoutType layoutType) override { m_layoutType = layoutType; }
    int layoutId() const override { return m_layoutId; }
    krsGlobals::LayoutType parentLayoutType() const override { return m_layoutType; }
    void windowState(int state) override { Q_UNUSED(state) }
    bool isShown() const override { return isVisible(); }
    void makeVisible() override;
    void requestClose() override { sendCloseRequest(); }
    // The factor is dropped: sizeFactor returns -1.0 whatever was set.
    void setSizeFactor(double factor) override { Q_UNUSED(factor) }
    double sizeFactor(Qt::Orientation orientation) const override
    {
        Q_UNUSED(orientation)
        return -1.0;
    }
    uchar layoutPlacementFlags() const override { return 0; }
    // The same 4 that processIncomingData demands of a record's cmd().
    int windowRecordNumber() const override { return 4; }
    void setWindowCursor(Qt::CursorShape shape) override { setContentCursor(shape); }
    void unsetWindowCursor() override { unsetContentCursor(); }

public slots:
    void processTriggered(QAction *action);
    void didHide();
    void processIconUpdate(const QString &iconName);
    void processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                            const QString &name);

signals:
    // The event is a temporary of the sender, so a directly connected receiver must copy what it
    // wants to keep.
    void sendEvent(const bcallTyp &event);
    void showIssue(const InteractionModel &issue);
    void removeWindow(uint windowId, bool removeReference);
    void modelChanged(GlobalContext::ContextModelType type);

protected:
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void addEntry(const ZWQrecordBase &record);
    bool updateEntry(const ZWQrecordBase &record, QString &errMessage);
    void applyIcon(Action *entry, const QString &iconName);
    void applyMenuFont();
    bcallTyp choiceEvent(quint32 evnr, qint32 evsub, quint8 source) const;

    // Not deleted here and possibly null, so each use has to test it.
    GlobalContext *m_context = nullptr;
    // Entries by the name of the icon they wait for; the menu owns them, not this hash.
    QMultiHash<QString, Action *> m_iconWaiting;
    // The index is the position a function 4 record names, so taking out or reordering entries
    // would send later updates to the wrong one.
    QList<Action *> m_entries;
    // True from a choice until the next opening; it keeps didHide from reporting the close too.
    bool m_chosen = false;
    // The last accepted record, not necessarily the one the menu was created with.
    std::unique_ptr<ZWQobject> m_record;
    int m_layoutId = 0;
    krsGlobals::LayoutType m_layoutType = krsGlobals::LayoutType(0);
    // True until the first mouse move after construction or after the mouse has left the menu.
    bool m_resetCursor = true;
};
