/*
 * Builds a popup menu from f/4 records and reports its use back as e/2 events. processIncomingData
 * checks each record, keeps it and acts by its function number: 1 sets the window kind, 3 appends
 * an entry, 4 changes one, 5 pops the menu up and 6 hides it. A choice runs through
 * processTriggered and a close through didHide; both send what choiceEvent builds, and m_chosen
 * links the two. Entries whose icon is not in the cache are filed in m_iconWaiting until
 * processIconUpdate hands them the icon.
 */
#include "view/lists/windowmenu.h"

#include "model/iconcontainer.h"
#include "records/bcallput.h"
#include "records/eventrecord.h"
#include "records/menurecord.h"
#include "records/recordcatalogue.h"
#include "records/zwqrecordbase.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/lists/action.h"

#include <QApplication>
#include <QCursor>
#include <QMouseEvent>

#include <cstring>

namespace {

// bcfmenu (f/4)
constexpr int MenuEntryKind = 30;
// Numbers of the record's text fields as text() takes them, not byte offsets.
constexpr int IconField = 0;
constexpr int MenuTextField = 1;
constexpr int TooltipField = 2;
constexpr quint8 ContextMenuType = 1;
// Bits of MenuRecord::Flags, tested one by one: 0x0C is a checkable entry with an icon.
constexpr quint8 HasIcon = 0x04;
constexpr quint8 Checkable = 0x08;
constexpr int ContextMenuFontIndex = -6;
const QString MenuWindowName = QStringLiteral("Kontextmenü");

// A null record gives a null pointer, so code that reads m_record has to test it first.
std::unique_ptr<ZWQobject> copyOfMenuRecord(const ZWQobject *record)
{
    return record ? RecordCatalogue::createRecord(record->getPackage()) : nullptr;
}

} // namespace

// Works without a context: the menu then gets no icon or model updates, keeps its font, and its
// messages fall back to fixed texts.
WindowMenu::WindowMenu(uint windowId, int appId, const ZWQobject *record, GlobalContext *context,
                       QWidget *parent, bool flag)
    : Menu(context, parent), ContentWindowBase(windowId, appId, context, WindowKind), m_context(context),
      m_record(copyOfMenuRecord(record))
{
    Q_UNUSED(flag)
    setObjectName(QStringLiteral("WindowMenu %1").arg(windowId));
    setAutoFillBackground(true);
    // didHide reads the m_chosen that processTriggered sets, so triggered has to be handled before
    // hidden; the other way round a choice would be reported as a close as well.
    connect(this, &QMenu::triggered, this, &WindowMenu::processTriggered);
    connect(this, &Menu::hidden, this, &WindowMenu::didHide);
    if (context) {
        connect(context, &GlobalContext::notifyIconReceived, this, &WindowMenu::processIconUpdate,
                Qt::UniqueConnection);
        connect(context, &GlobalContext::notifyModelReceived, this, &WindowMenu::processModelUpdate,
                Qt::UniqueConnection);
    }
    // The first look is set by hand, because processModelUpdate repeats these steps only when a
    // model arrives.
    updatePalette();
    update();
    applyMenuFont();
}

// Defined here because the header only forward-declares ZWQobject, and the unique_ptr in m_record
// needs the complete type to delete it.
WindowMenu::~WindowMenu() = default;

const char *WindowMenu::windowRecord() const
{
    // Not to be kept across the next accepted record, which replaces m_record.
    return m_record ? m_record->getPackage() : nullptr;
}

void WindowMenu::applyMenuFont()
{
    if (m_context)
        setMenuFont(m_context->font(ContextMenuFontIndex, -1));
}

// Returns false with errMessage filled for a record that is not an f/4 of the context menu type,
// for an unknown function and for an entry that does not exist. A record of the wrong sort changes
// nothing in the menu.
bool WindowMenu::processIncomingData(ZWQobject *package, QString &errMessage)
{
    // The cast gives null for a null package as well as for a foreign type, so one test covers
    // both.
    const auto *record = dynamic_cast<const ZWQrecordBase *>(package);
    if (!record || record->cmgr() != 'f' || record->cmd() != 4
        || record->value<quint8>(MenuRecord::Type) != ContextMenuType) {
        errMessage = m_context ? m_context->msgGroupNotProcessed(MenuWindowName, widgetId())
                               : QStringLiteral("Kontextmenü %1").arg(widgetId());
        return false;
    }
    // Replaced before the function is looked at, so a record that fails below still becomes the
    // one windowRecord returns and the icon look-ups take their evnr from.
    m_record = copyOfMenuRecord(record);
    const quint8 function = record->value<quint8>(MenuRecord::Function);
    switch (function) {
    case 1:
        setWindowKind(record->value<quint8>(MenuRecord::Type));
        return true;
    // Accepted without any effect beyond the record kept above.
    case 2:
    case 7:
        return true;
    case 3:
        addEntry(*record);
        return true;
    case 4:
        return updateEntry(*record, errMessage);
    case 5:
        // Each opening is reported once, by a choice or by its close, and the report of the
        // previous opening goes out before this one shows; so the choice belongs to the
        // opening, not to whatever records came after it.
        settleHidden();
        // Cleared only after settleHidden, since the report of the previous opening still depends
        // on the old value.
        m_chosen = false;
        // popup returns at once, unlike exec; the choice or the close arrives later through the
        // signals.
        popup(QCursor::pos());
        return true;
    case 6:
        hide();
        return true;
    default:
        errMessage = m_context ? m_context->msgFunctionNotImplemented(
                                     MenuWindowName, record->value<quint32>(MenuRecord::Evnr),
                                     QStringLiteral("fmenu.fkt = ") + QString::number(function))
                               : QStringLiteral("fmenu.fkt = ") + QString::number(function);
        return false;
    }
}

// Kind 0 makes a heading, any other kind an entry. After the records heading, A, B the list
// m_entries holds A at 0 and B at 1, and these are the positions updateEntry goes by.
void WindowMenu::addEntry(const ZWQrecordBase &record)
{
    if (record.value<quint16>(MenuEntryKind) == 0) {
        const QString heading = record.text(MenuTextField);
        setTitle(heading);
        QAction *title = addAction(heading); // owned by the menu
        // A disabled action cannot be chosen, so a heading does not reach processTriggered.
        title->setEnabled(false);
        addSeparator();
        return;
    }
    auto *entry = new Action(this); // owned by the menu
    entry->setText(record.text(MenuTextField));
    entry->setIconText(record.text(MenuTextField));
    entry->setToolTip(record.text(TooltipField));
    const quint32 evnr = record.value<quint32>(MenuRecord::Evnr);
    const quint32 evsub = record.value<quint32>(MenuRecord::Evsub);
    entry->setEvnr(int(evnr));
    entry->setEvsub(int(evsub));
    entry->setSourceType(MenuSource);
    entry->setCheckable(record.value<quint8>(MenuRecord::Flags) & Checkable);
    entry->setButtonState(record.value<quint8>(MenuRecord::State));
    // evnr, evsub and source in the order processTriggered reads them from an action that is not
    // of type Action.
    entry->setData(QStringList{QString::number(evnr), QString::number(evsub), QString::number(MenuSource)});
    addActionSorted(entry, false);
    // Headings are no entries: the row counts entries only.
    if (const quint8 key = record.value<quint8>(MenuRecord::KeyFunction))
        setShortcutIndex(m_entries.size(), key);
    // Appended only after size() has served above as the row of this entry: the first one gets row
    // 0.
    m_entries.append(entry);
    if (record.value<quint8>(MenuRecord::Flags) & HasIcon)
        applyIcon(entry, record.text(IconField));
}

// Evsub is here the position in m_entries, counted from 0. With two entries, 1 changes the second
// and 2 is refused. The numbers the entry sends when chosen, its shortcut and whether it is
// checkable stay as addEntry set them.
bool WindowMenu::updateEntry(const ZWQrecordBase &record, QString &errMessage)
{
    const quint32 position = record.value<quint32>(MenuRecord::Evsub);
    // Compared unsigned, so there is no negative position to test for; at() gets the int only once
    // the position is known to lie inside the list.
    if (position >= quint32(m_entries.size())) {
        errMessage = m_context ? m_context->msgUnknownElement(MenuWindowName, record.value<quint32>(MenuRecord::Evnr),
                                                              QStringLiteral("Menüpunkt"), int(position), QString())
                               : QStringLiteral("Menüpunkt %1").arg(position);
        return false;
    }
    Action *entry = m_entries.at(int(position));
    entry->setText(record.text(MenuTextField));
    entry->setIconText(record.text(MenuTextField));
    entry->setToolTip(record.text(TooltipField));
    entry->setButtonState(record.value<quint8>(MenuRecord::State));
    // Without the flag the entry keeps the icon it has.
    if (record.value<quint8>(MenuRecord::Flags) & HasIcon)
        applyIcon(entry, record.text(IconField));
    return true;
}

// Sets the icon at once if the cache has it, else requests it and files the entry for
// processIconUpdate. Without an icon container the entry is not filed either.
void WindowMenu::applyIcon(Action *entry, const QString &iconName)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons)
        return;
    const quint32 evnr = m_record ? m_record->value<quint32>(MenuRecord::Evnr) : 0;
    // An entry that asks for an icon without naming one goes to the cache all the same, which
    // logs the server's omission; nothing waits for it.
    if (iconName.isEmpty()) {
        icons->requestIcon(iconName, QStringLiteral("bcfmenu,evnr= ") + QString::number(evnr));
        return;
    }
    // The name becomes a file of the icon cache: one that could leave its folder is not asked for.
    if (!IconContainer::isSafeFileName(iconName)) {
        if (Logger *logger = m_context->getLogger())
            logger->log(m_context->logPrefix(appId()) + QStringLiteral("Kontextmenü ") + QString::number(evnr)
                            + QStringLiteral(": Iconname '") + iconName
                            + QStringLiteral("' ist nicht erlaubt, der Menüpunkt bleibt ohne Icon"),
                        krsGlobals::Warning);
        return;
    }
    if (icons->hasIcon(iconName)) {
        entry->setIcon(icons->elementIcon(iconName, m_record.get(), int(evnr)));
        return;
    }
    icons->requestIcon(iconName, QStringLiteral("bcfmenu,evnr= ") + QString::number(evnr));
    // Several entries may wait for one name; the test keeps the same entry from being filed twice
    // when an update names the icon again.
    if (!m_iconWaiting.contains(iconName, entry))
        m_iconWaiting.insert(iconName, entry);
}

// Passes over names no entry here waits for. The entries stay filed, so a further notice for the
// same name sets the icon anew.
void WindowMenu::processIconUpdate(const QString &iconName)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons || !m_iconWaiting.contains(iconName) || !icons->hasIcon(iconName))
        return;
    const quint32 evnr = m_record ? m_record->value<quint32>(MenuRecord::Evnr) : 0;
    const QIcon icon = icons->elementIcon(iconName, m_record.get(), int(evnr));
    const QList<Action *> waiting = m_iconWaiting.values(iconName);
    for (Action *entry : waiting)
        entry->setIcon(icon);
}

// The cursor is read at the moment of the call, in screen coordinates. Choosing element 7 of
// window 1200 with the cursor at (300, 200) writes 1200 to Window and MouseWindow, 7 to Element
// and SecondElement, 300.0 to X1 and X2, and 200.0 to Y1 and Y2.
bcallTyp WindowMenu::choiceEvent(quint32 evnr, qint32 evsub, quint8 source) const
{
    bcallTyp event;
    // Every byte not written below goes out as 0.
    std::memset(event.bytes, 0, sizeof event.bytes);
    put<quint32>(event, 0, EventRecord::Size);
    event.bytes[4] = 'e';
    event.bytes[5] = 2;
    put<quint32>(event, EventRecord::Window, evnr);
    put<qint32>(event, EventRecord::Element, evsub);
    event.bytes[EventRecord::Source] = char(source);
    event.bytes[EventRecord::TextMode] = char(EventRecord::MouseEventMode);
    put<quint32>(event, EventRecord::MouseWindow, evnr);
    put<qint32>(event, EventRecord::SecondElement, evsub);
    const QPoint cursor = QCursor::pos();
    put<double>(event, EventRecord::X1, cursor.x());
    put<double>(event, EventRecord::Y1, cursor.y());
    put<double>(event, EventRecord::X2, cursor.x());
    put<double>(event, EventRecord::Y2, cursor.y());
    return event;
}

// An Action carries its numbers itself; another action must bring at least three in its data. If
// it does not, nothing is sent and m_chosen stays as it was, so the close is still reported.
void WindowMenu::processTriggered(QAction *action)
{
    if (!action)
        return;
    quint32 evnr = 0;
    qint32 evsub = 0;
    quint8 source = 0;
    if (auto *entry = qobject_cast<Action *>(action)) {
        evnr = quint32(entry->evnr());
        evsub = entry->evsub();
        source = quint8(entry->sourceType());
    } else {
        const QStringList numbers = action->data().toStringList();
        if (numbers.size() < 3)
            return;
        evnr = numbers.at(0).toUInt();
        evsub = numbers.at(1).toInt();
        source = quint8(numbers.at(2).toUInt());
    }
    emit sendEvent(choiceEvent(evnr, evsub, source));
    // Stays set until the next opening clears it.
    m_chosen = true;
}

// Uses the window's own number, because without a choice there is no entry to take evnr from.
void WindowMenu::didHide()
{
    if (!m_chosen)
        emit sendEvent(choiceEvent(widgetId(), 0, MenuSource));
}

// Renews only the part of the look the changed model feeds. modelChanged goes out last and for
// every type, also those ignored here, so its receivers find the new font or palette in place.
void WindowMenu::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                    const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    switch (type) {
    case GlobalContext::ClientConfiguration:
    case GlobalContext::Fonts:
        applyMenuFont();
        break;
    case GlobalContext::ElementDesign:
        update();
        break;
    case GlobalContext::Colors:
        updatePalette();
        update();
        break;
    default:
        break;
    }
    emit modelChanged(type);
}

void WindowMenu::setParentWidget(QWidget *parent)
{
    // setParent with the parent alone would drop the window type and turn the popup into an
    // embedded child; handing the flags over keeps it a window.
    setParent(parent, windowFlags());
}

bool WindowMenu::takeFocus(Qt::FocusReason reason)
{
    // The result says that the focus was asked for, not that it arrived: Qt grants it only in an
    // active window.
    QWidget::setFocus(reason);
    return true;
}

bool WindowMenu::focusInside(FocusInterface::SearchParameters params)
{
    Q_UNUSED(params)
    return takeFocus(Qt::OtherFocusReason);
}

void WindowMenu::installFocusFilter(QObject *filter)
{
    if (filter)
        installEventFilter(filter);
}

bool WindowMenu::processFocusKey(uint keyFunction)
{
    Q_UNUSED(keyFunction)
    return false;
}

void WindowMenu::setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType)
{
    // Only stored for the getters; nothing in this class acts on them.
    m_layoutId = layoutId;
    m_layoutType = layoutType;
}

void WindowMenu::makeVisible()
{
    // A context menu pops up only when the server asks for it (function 5).
}

void WindowMenu::mouseMoveEvent(QMouseEvent *event)
{
    // Done once per visit: the first move clears the flag and leaveEvent sets it again.
    if (m_resetCursor) {
        m_resetCursor = false;
        // The popup is a window of its own: the cursor to reset is the one of the program's
        // window below it, which may still show a resize shape from before the menu opened.
        QWidget *top = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
        if (top && top != this)
            top->unsetCursor();
    }
    Menu::mouseMoveEvent(event);
}

void WindowMenu::leaveEvent(QEvent *event)
{
    m_resetCursor = true;
    Menu::leaveEvent(event);
}
