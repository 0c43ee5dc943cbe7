/*
 * Builds a bar of buttons and input fields from server records and sends the events of these
 * elements on through sendEvent. Records enter at processIncomingData, which picks a handler by
 * group letter and number. The container owns the elements, while the field and focus managers
 * hold only bare pointers to them. Lengths are kept in millimetres, and a layout runs from
 * relayoutContent through overflowStep to fittingStep. These steps share m_shownLength,
 * m_overflowActive and the two hidden counters, so a change to one element's hidden mark has to
 * keep all of them in step.
 */
#include "view/lists/toolbar.h"

#include "engine/dynamiczwstyle.h"
#include "model/designmodel.h"
#include "model/iconcontainer.h"
#include "records/bcgpos.h"
#include "records/buttonstaterecord.h"
#include "records/eventrecord.h"
#include "records/fieldtextrecord.h"
#include "records/menurecord.h"
#include "records/zwqfvlist.h"
#include "records/zwqobject.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/lists/menu.h"
#include "view/lists/toolbarfocuswidget.h"
#include "view/windows/framefocusmanager.h"

#include <QHBoxLayout>
#include <QResizeEvent>
#include <QWidget>

#include <cmath>
#include <cstring>

namespace {

// Menu record f/4.
constexpr int MenuGapWidth = 32;
constexpr int MenuGapHeight = 40;
// The three texts lie back to back, with icon name and caption 32 bytes each: 48 + 32 = 80 and 80
// + 32 = 112.
constexpr int MenuIcon = 48;
constexpr int MenuText = 80;
constexpr int MenuTooltip = 112;
constexpr quint8 ToolbarType = 2;
// A bit of MenuRecord::Flags; a button whose record has it set gets the menu indicator.
constexpr quint8 MenuMarkerFlag = 0x40;

// Button record g/2.
constexpr int ButtonIcon = 112;
constexpr int ButtonCaption = 240;
constexpr int ButtonTooltip = 272;
constexpr quint8 ToolbarButtonSource = 3;

// Value list f/12.
constexpr int ValueListKind = 8;
constexpr int ListEvsub = 20;
constexpr int ValueListContent = 24;

// Event record e/2.
constexpr int EventRecordNumber = 5;
// Used only to word the log line; an event from any other source is logged as a button's.
constexpr quint8 FieldEventSource = 12;

// Element design record s/2.
constexpr int DesignGapWidth = 376;
constexpr int DesignGapHeight = 384;

constexpr double MaxGapMm = 1000.0;
constexpr int ToolbarFontIndex = -13;
constexpr int OverflowMenuFontIndex = -7;
const QString WindowName = QStringLiteral("Toolbar");

// Copies byte by byte because a record offset need not be aligned for T. The caller must make sure
// that offset + sizeof(T) stays inside the buffer.
template <typename T>
void writeAt(char *bytes, int offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

template <typename T>
T readToolbarField(const char *bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// A length in pixels from parts that a server's gap may have made huge.
int pixelSum(qint64 a, qint64 b, qint64 c)
{
    // The sum is formed in 64 bits, so it cannot overflow before it is clamped: 40 + 30 - 90 gives
    // 0 rather than -20, and a huge sum ends at Qt's largest widget size.
    return int(qBound<qint64>(0, a + b + c, QWIDGETSIZE_MAX));
}

// The result has RecordSize bytes whatever came in: a shorter record is padded with zeros, a
// longer one cut, and null gives zeros only. Reads at fixed offsets in m_record rely on that
// length.
QByteArray menuRecordBytes(const ZWQobject *record)
{
    QByteArray bytes(ToolBar::RecordSize, '\0');
    if (record)
        std::memcpy(bytes.data(), record->getPackage(), size_t(qMin(record->recordSize(), ToolBar::RecordSize)));
    return bytes;
}

// Run on each new button and field before the container gets it.
void prepare(GElement *element)
{
    element->applyRecord();
    element->refreshDesign();
    element->applyPosition();
}

} // namespace

ToolBar::ToolBar(uint windowNumber, int appId, const ZWQobject *record, GlobalContext *context, QWidget *parent,
                 bool flag)
    : QFrame(parent), ContentWindowBase(windowNumber, appId, context, WindowKind), m_record(menuRecordBytes(record))
{
    Q_UNUSED(flag)
    setObjectName(QStringLiteral("ToolBar %1").arg(windowNumber));
    setFrameShape(QFrame::NoFrame);
    setMouseTracking(true);
    setAcceptDrops(true);
    setVisible(false);
    setAutoFillBackground(false);
    if (context) {
        connect(context, &GlobalContext::notifyIconReceived, this, &ToolBar::processIconUpdate,
                Qt::UniqueConnection);
        connect(context, &GlobalContext::notifyModelReceived, this, &ToolBar::processModelUpdate,
                Qt::UniqueConnection);
    }
    m_toolSize = size();

    m_feldManager = new FeldManager(this); // owned by the toolbar
    // FeldManager has two sendEvent overloads. Both end in processFeldEvent, the second with that
    // method's default arguments for the text.
    connect(m_feldManager, qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent), this,
            [this](const bcallTyp &event, bool withText, const QString &text) {
                processFeldEvent(event, withText, text);
            });
    connect(m_feldManager, qOverload<const bcallTyp &>(&FeldManager::sendEvent), this,
            [this](const bcallTyp &event) { processFeldEvent(event); });

    m_focusManager = new FrameFocusManager(context, this); // owned by the toolbar
    m_focusManager->setObjectName(QStringLiteral("Toolbar Fokusmanager evnr = ") + QString::number(windowNumber));
    connect(m_focusManager, &FocusManager::sendEvent, this, &ToolBar::sendEvent);
    connect(m_feldManager, &FeldManager::focusNext, m_focusManager,
            qOverload<FocusInterface::SearchParameters>(&FrameFocusManager::focusNext));
    // Queued, so the focus manager handles the completer's event only after the code that sent it
    // has returned to the event loop.
    connect(m_feldManager, &FeldManager::sendCompleterEvent, m_focusManager,
            &FrameFocusManager::processCompleterEvent, Qt::QueuedConnection);
    setOwnFocusManager(m_focusManager);

    m_container = new ToolbarFocusWidget(windowNumber, context, appId, this); // owned by the toolbar
    m_container->overflowButton()->updatePosition(nullptr, nullptr);
    connect(m_container, &ToolbarFocusWidget::sendEvent, this,
            qOverload<bcallTyp>(&ToolBar::processFeldEvent));
    // The focus manager is given the container as its layout, so the container has to exist by
    // now. The overflow button is its first element; addButton and processField move it behind
    // each element they add.
    m_focusManager->addLayout(int(windowNumber), m_container);
    m_focusManager->addElement(m_container->overflowButton(), -1);

    auto *layout = new QHBoxLayout(this); // owned by the toolbar
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(m_container);

    // No element exists yet, so these calls set only the toolbar's own gaps, colours and fonts and
    // those of the overflow button. The layout they ask for returns at once.
    applyElementDesign();
    applyColors();
    applyFonts();
    if (DynamicZWStyle *style = context ? context->getStyle() : nullptr)
        m_container->setStyle(style);
}

ToolBar::~ToolBar()
{
    // The managers forget the elements before the container releases them.
    m_focusManager->clear();
    m_feldManager->clear();
    // Deleted here and not left to QFrame's child cleanup, so that it goes while both managers
    // still exist. Qt takes a deleted child off its parent's list, so it is not deleted twice.
    delete m_container;
}

bool ToolBar::isFixedSize(Qt::Orientation orientation) const
{
    // A window part too short to hold the flags counts as zero, which leaves both directions
    // resizable.
    const quint8 flags = quint8(windowPart().size() > WwinPlacementFlags ? windowPart().at(WwinPlacementFlags) : 0);
    return flags & (orientation == Qt::Vertical ? 0x10 : 0x08);
}

// Takes the larger of the preferred size and the stored hint, side by side. A hint with a zero
// side is ignored as a whole, which is the case after applyFonts or applyButtonDesigns reset it
// and until a layout stores a new one.
QSize ToolBar::minimumSizeHint() const
{
    QSize preferred = preferredSize();
    if (m_sizeHint.isValid() && !m_sizeHint.isEmpty())
        preferred = preferred.expandedTo(m_sizeHint);
    return preferred;
}

// Lays the content out even when the orientation stays the same. The apply methods use that and
// call it with the current orientation as their relayout.
void ToolBar::setOrientation(Qt::Orientation orientation)
{
    m_horizontal = orientation == Qt::Horizontal;
    relayoutContent();
}

// Goes on from the elements hidden at the moment, whereas a resize runs overflowStep, which first
// shows them all and then decides afresh.
void ToolBar::setToolSize(const QSize &size)
{
    m_toolSize = size;
    fittingStep();
    update();
}

void ToolBar::setFocusSuspended(bool suspended)
{
    ContentWindowBase::setFocusSuspended(suspended);
    m_container->setBlocked(suspended);
}

bool ToolBar::showContent()
{
    adjustSize();
    ContentWindowBase::showContent();
    // Showing the content makes the toolbar horizontal, so a vertical one has to be set after this
    // call.
    setOrientation(Qt::Horizontal);
    applyFonts();
    return true;
}

void ToolBar::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The new size has to be stored first, since overflowStep and fittingStep measure against
    // m_toolSize and not against the widget.
    m_toolSize = event->size();
    overflowStep();
    event->accept();
}

// The pointer comes in on its first move without a button; a cursor the top-level window kept
// from its border or from a wait goes then, as over every content window.
void ToolBar::enterEvent(QEvent *event)
{
    window()->unsetCursor();
    QFrame::enterEvent(event);
}

// ---- records ----

bool ToolBar::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!package) {
        errMessage = context() ? context()->msgGroupNotProcessed(WindowName, widgetId()) : WindowName;
        return false;
    }
    const char group = package->cmgr();
    const quint8 number = package->cmd();
    if (group == 'f' && number == 4)
        return processMenuRecord(*package, errMessage);
    if (group == 'f' && number == 12)
        return processValueList(*package, errMessage);
    if (group == 'g' && number == 3)
        return processButtonState(*package, errMessage);
    if (group == 'g' && number == ToolbarFocusWidget::InputFieldType)
        return processField(*package, errMessage);
    if (group == 'g' && number == 12)
        return processFieldText(*package, errMessage);
    if (group == 'b' && number == 5) {
        // The outcome arrives through the pointer; starting with false, a call that leaves it
        // alone counts as failed.
        bool ok = false;
        processWindowSize(*package, &ok, &errMessage);
        return ok;
    }
    errMessage = context() ? context()->msgGroupNotProcessed(WindowName, widgetId())
                           : WindowName + QLatin1Char(' ') + QString::number(widgetId());
    return false;
}

bool ToolBar::processMenuRecord(const ZWQobject &record, QString &errMessage)
{
    // A menu record of another type is refused without filling errMessage.
    if (record.value<quint8>(MenuRecord::Type) != ToolbarType)
        return false;
    const quint8 function = record.value<quint8>(MenuRecord::Function);
    switch (function) {
    case 1:
    case 8:
        setWindowKind(ToolbarType);
        m_record = menuRecordBytes(&record);
        takeGaps(record);
        // Function 8 only stores the record and its gaps; they show with the next layout. Function
        // 1 also fills gaps of zero from the design and lays out at once.
        if (function == 1)
            applyElementDesign();
        return true;
    case 2:
    case 7:
        emit notifyToCloseWindow(widgetId(), function == 7);
        return true;
    case 3:
        addButton(record);
        return true;
    case 4: {
        // The new button is only lent to replaceElement: newer still owns it and destroys it at
        // the end of this case, so the container must not keep the pointer.
        std::unique_ptr<GKnopf> newer = buttonFromMenuRecord(record, 3);
        QString problem;
        if (m_container->replaceElement(newer.get(), &problem)) {
            m_container->update();
            return true;
        }
        errMessage = problem.isEmpty() ? QStringLiteral("element nicht gefunden") : problem;
        return false;
    }
    case 5: {
        m_record = menuRecordBytes(&record);
        // Remembered before takeGaps overwrites it, so that the elements are given a new indent
        // only when the gap really changed. applyElementDesign below may then replace a gap of
        // zero by the design's and sets the input fields' indent once more.
        const double previousWidth = m_gaps.width();
        takeGaps(record);
        if (m_gaps.width() != previousWidth) {
            for (GElement *element : m_container->elements())
                element->setIndent(m_gaps.width());
        }
        applyElementDesign();
        emit showWindow();
        return true;
    }
    case 6:
        emit hideWindow();
        return true;
    default:
        errMessage = context() ? context()->msgFunctionNotImplemented(
                                     WindowName, widgetId(), QStringLiteral("fmenu.fkt = ") + QString::number(function))
                               : QStringLiteral("fmenu.fkt = ") + QString::number(function);
        return false;
    }
}

void ToolBar::takeGaps(const ZWQobject &record)
{
    // A gap that is not a number, or is far beyond any screen, would carry every position after
    // it out of the pixel range; such gaps are held to a metre either way.
    const auto sane = [](double gap) { return std::isfinite(gap) ? qBound(-MaxGapMm, gap, MaxGapMm) : 0.0; };
    // A gap of 2500.0 becomes 1000.0, -2500.0 becomes -1000.0, and NaN or infinity becomes 0.0.
    // Zero then counts as not given, and applyElementDesign puts the design's gap in its place.
    m_gaps = QSizeF(sane(record.value<double>(MenuGapWidth)), sane(record.value<double>(MenuGapHeight)));
}

// Translates the menu record into the bytes of a g/2 button record and builds the button from
// those. The function number is written into that record: 1 for a button to add, 3 for one that
// replaces another. The caller owns the result.
std::unique_ptr<GKnopf> ToolBar::buttonFromMenuRecord(const ZWQobject &record, quint8 function) const
{
    // Zeroed first, so whatever the menu record does not supply stays zero or an empty text.
    char bytes[ToolbarFocusWidget::ButtonRecordSize] = {};
    writeAt<quint32>(bytes, 0, quint32(ToolbarFocusWidget::ButtonRecordSize));
    bytes[4] = 'g';
    bytes[5] = 2;
    const char *menu = record.getPackage();
    const int size = record.recordSize();
    // Both helpers stop at the end of the menu record. With a record of 300 bytes, the tooltip at
    // 112 gets min(300 - 112, 512) = 188 bytes; with one of 100 bytes the difference is negative
    // and nothing is copied.
    const auto byte = [&](int offset) { return offset < size ? menu[offset] : char(0); };
    const auto copy = [&](int to, int from, int width) {
        const int available = qBound(0, size - from, width);
        if (available > 0)
            std::memcpy(bytes + to, menu + from, size_t(available));
    };
    bytes[GKnopf::FunctionByte] = char(function);
    bytes[GKnopf::StateByte] = byte(MenuRecord::State);
    bytes[GKnopf::ShortcutByte] = byte(MenuRecord::KeyFunction);
    bytes[GKnopf::SourceTypeByte] = char(ToolbarButtonSource);
    const qint32 evnr = record.value<qint32>(MenuRecord::Evnr);
    // Evsub is the number by which findElement later matches button states, icons and other
    // records to this button.
    writeAt<qint32>(bytes, GKnopf::PositionBlock + GposOffset::Evsub,
                    record.value<qint32>(MenuRecord::Evsub));
    writeAt<qint32>(bytes, GKnopf::PositionBlock + GposOffset::Parevnr, evnr);
    writeAt<qint32>(bytes, GKnopf::PositionBlock + GposOffset::Parlayevnr, evnr);
    copy(ButtonIcon, MenuIcon, 32);
    copy(ButtonCaption, MenuText, 32);
    copy(ButtonTooltip, MenuTooltip, 512);
    auto button = std::make_unique<GKnopf>(bytes, context(), appId());
    // The name becomes a file of the icon cache: one that could leave its folder is not asked for.
    const QString icon = button->iconName(0);
    if (!icon.isEmpty() && !IconContainer::isSafeFileName(icon)) {
        button->setIconName(0, QString());
        if (Logger *logger = context() ? context()->getLogger() : nullptr)
            logger->log(context()->logPrefix(appId()) + QStringLiteral("Toolbar ") + QString::number(evnr)
                            + QStringLiteral(": Iconname '") + icon
                            + QStringLiteral("' ist nicht erlaubt, der Knopf bleibt ohne Icon"),
                        krsGlobals::Warning);
    }
    prepare(button.get());
    if (record.value<quint8>(MenuRecord::Flags) & MenuMarkerFlag)
        button->setMenuIndicator(true);
    return button;
}

// Adds the button to the container, which takes ownership, and to the focus manager, and notes
// which icon it needs so that processIconUpdate can reach it.
void ToolBar::addButton(const ZWQobject &record)
{
    std::unique_ptr<GKnopf> button = buttonFromMenuRecord(record, 1);
    const QString icon = button->iconName(0);
    // The map holds several buttons per icon, since buttons may share one. The check on the pair
    // keeps the same button from being entered twice.
    if (!icon.isEmpty() && !m_iconWaiting.contains(icon, button->gpos()->evsub))
        m_iconWaiting.insert(icon, button->gpos()->evsub);
    // fittingStep compares this count with m_hiddenButtons to see when only one button is left
    // showing.
    ++m_buttonCount;
    GElement *raw = m_container->addElement(std::move(button));
    GKnopf *overflow = m_container->overflowButton();
    // Taken out and appended again so that the overflow button stays last in the focus manager,
    // behind the new element.
    m_focusManager->removeElement(static_cast<FrameFocusInterface *>(overflow));
    m_focusManager->addElement(raw, -1);
    m_focusManager->addElement(overflow, -1);
}

// Both the type and the number must match, and the first hit wins. Callers cast the result to
// GKnopf or GFeld without a further check, so the type they ask for must be the one they cast to.
// Returns null when nothing matches.
GElement *ToolBar::findElement(quint8 recordType, qint32 evsub) const
{
    for (GElement *element : m_container->elements()) {
        if (element->recordType() == recordType && element->gpos()->evsub == evsub)
            return element;
    }
    return nullptr;
}

// Without a context the message is put together here and leaves out the detail.
QString ToolBar::unknownElement(const QString &what, qint32 evsub, const QString &detail) const
{
    return context() ? context()->msgUnknownElement(WindowName, widgetId(), what, evsub, detail)
                     : WindowName + QLatin1Char(' ') + what + QLatin1Char(' ') + QString::number(evsub);
}

bool ToolBar::processValueList(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(ListEvsub);
    if (auto *field = static_cast<GFeld *>(findElement(ToolbarFocusWidget::InputFieldType, evsub))) {
        const auto *list = dynamic_cast<const ZWQfvlist *>(&record);
        // A record that is not a ZWQfvlist gives the completer an empty list, and the record still
        // counts as processed.
        field->showCompleter(list ? list->columnTexts() : QStringList());
        return true;
    }
    // At most 20 bytes of the content go into the message, and no more than the record holds: 30
    // bytes leave 30 - 24 = 6, and fewer than 24 leave none.
    const int contentWidth = qBound(0, record.recordSize() - ValueListContent, 20);
    const QString content = krsGlobals::readTextField(record.getPackage() + ValueListContent, contentWidth);
    errMessage = unknownElement(QStringLiteral("fvlist"), evsub,
                                QStringLiteral(" fvlist.typ = ") + QString::number(record.value<quint8>(ValueListKind))
                                    + QStringLiteral(" fvlist.inh = '") + content + QLatin1Char('\''));
    return false;
}

bool ToolBar::processButtonState(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(ButtonStateRecord::Button);
    auto *button = static_cast<GKnopf *>(findElement(ToolbarFocusWidget::ButtonType, evsub));
    // The lowest bit of Kind must be set; without it the record is refused with the same message
    // as one for an unknown button.
    if (!(record.value<quint8>(ButtonStateRecord::Kind) & 0x01) || !button) {
        errMessage = unknownElement(QStringLiteral(" GKnopfsta"), evsub, QString());
        return false;
    }
    // A button in the overflow takes its state too: it shows it when it comes back, and the
    // overflow menu leaves out a button the server hid.
    button->setState(record.value<quint8>(ButtonStateRecord::State));
    button->applyStateStyle();
    // A button in the overflow has no place of its own in the bar, so there is nothing to repaint
    // for it.
    if (!ToolbarFocusWidget::inOverflow(button))
        m_container->update(button->pixelRect());
    return true;
}

bool ToolBar::processField(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(GFeld::PositionBlock + GposOffset::Evsub);
    // Function 2 changes a field that exists; any other value adds a new one. An update for an
    // unknown field fills errMessage but returns true, so the caller has to look at the message to
    // notice it.
    if (record.value<quint8>(GFeld::FunctionByte) == 2) {
        GElement *field = findElement(ToolbarFocusWidget::InputFieldType, evsub);
        // The update needs the record as an element, which works only if the object passed in
        // really is a GElement; otherwise the cast gives null and the field is reported as
        // unknown. The const_cast is there because updateFromElement takes a pointer that is not
        // const.
        auto *newer = dynamic_cast<GElement *>(const_cast<ZWQobject *>(&record));
        if (!field || !newer) {
            errMessage = unknownElement(QStringLiteral("GFeld"), evsub, QString());
            return true;
        }
        QString log;
        const bool taken = field->updateFromElement(newer, &log);
        m_container->update();
        return taken;
    }
    // The record must hold the complete position block before a field is built from its raw bytes.
    if (record.recordSize() < GFeld::PositionBlock + int(sizeof(bc_gpos))) {
        errMessage = unknownElement(QStringLiteral("GFeld"), evsub, QString());
        return false;
    }
    // The toolbar keeps a field of its own; the record stays with its sender.
    auto field = std::make_unique<GFeld>(record.getPackage(), context(), appId());
    prepare(field.get());
    // prepare placed the field before it had this Parlayevnr and this parent, so applyPosition
    // runs a second time once both are set. The number comes from the toolbar's own menu record,
    // not from the field's.
    field->setParlayevnr(readToolbarField<qint32>(m_record.constData(), MenuRecord::Evnr));
    field->setParentWidget(this);
    field->applyPosition();
    field->setIndent(m_gaps.width());
    field->setEnterSends(true);
    GFeld *raw = field.get();
    m_container->addElement(std::move(field));
    // From here the field manager and the focus manager also hold the pointer, while the container
    // owns the field. That is why the destructor clears both managers before it deletes the
    // container.
    m_feldManager->addFeld(raw);
    GKnopf *overflow = m_container->overflowButton();
    m_focusManager->removeElement(static_cast<FrameFocusInterface *>(overflow));
    m_focusManager->addElement(raw, -1);
    m_focusManager->addElement(overflow, -1);
    return true;
}

bool ToolBar::processFieldText(const ZWQobject &record, QString &errMessage)
{
    const qint32 evsub = record.value<qint32>(FieldTextRecord::Element);
    auto *field = static_cast<GFeld *>(findElement(ToolbarFocusWidget::InputFieldType, evsub));
    // As with an update in processField, an unknown field is reported in errMessage while the
    // record counts as processed.
    if (!field) {
        errMessage = unknownElement(QStringLiteral("GFeld"), evsub, QString());
        return true;
    }
    bool focusIt = false;
    // A text that changes the field's size changes the toolbar's layout as well.
    if (field->applyFeldtx(record, &focusIt))
        relayoutContent();
    m_feldManager->trackFieldEcho(evsub);
    m_container->update();
    return true;
}

// ---- events ----

void ToolBar::processFeldEvent(bcallTyp event, bool withText, QString text)
{
    Logger *logger = context() ? context()->getLogger() : nullptr;
    // Only e/2 records are logged, but each event is sent on below. A logger exists only with a
    // context, so the context needs no check of its own in this block.
    if (quint8(event.bytes[EventRecordNumber]) == 2 && logger) {
        const quint8 source = readToolbarField<quint8>(event.bytes, EventRecord::Source);
        QString line = context()->logPrefix(appId());
        line += source == FieldEventSource ? QStringLiteral("feld ") : QStringLiteral("knopf ");
        line += QStringLiteral(" send eevent: evnr = ") + QString::number(readToolbarField<quint32>(event.bytes, EventRecord::Window))
                + QStringLiteral(", evsub = ") + QString::number(readToolbarField<qint32>(event.bytes, EventRecord::Element));
        if (!text.isEmpty())
            line += QStringLiteral(" (") + text + QStringLiteral(") ");
        line += QStringLiteral(", evtyp = ") + QString::number(source) + QStringLiteral(", evfkt = ")
                + QString::number(readToolbarField<quint8>(event.bytes, EventRecord::Kind));
        const QString recordText =
            krsGlobals::readTextField(event.bytes + EventRecord::Text, EventRecord::TextSize);
        // The text inside the record is logged only when the sender asked for it with withText;
        // the text argument is logged whenever it is not empty.
        if (withText && !recordText.isEmpty())
            line += QStringLiteral(", text = '") + recordText + QLatin1Char('\'');
        logger->log(line, krsGlobals::Debug);
    }
    emit sendEvent(event);
}

void ToolBar::processIconUpdate(QString iconName)
{
    // Entries stay in the map after the icon has come, so a later delivery of the same icon
    // reloads its buttons again.
    if (!m_iconWaiting.contains(iconName))
        return;
    const QList<qint32> numbers = m_iconWaiting.values(iconName);
    for (qint32 evsub : numbers) {
        // An entry whose button can no longer be found is passed over.
        if (auto *button = static_cast<GKnopf *>(findElement(ToolbarFocusWidget::ButtonType, evsub)))
            button->loadIconImage();
    }
    m_container->update();
}

void ToolBar::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                                 const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    switch (type) {
    case GlobalContext::ClientConfiguration:
        applyButtonDesigns();
        applyFonts();
        break;
    case GlobalContext::ElementDesign:
        applyElementDesign();
        break;
    case GlobalContext::Colors:
        applyColors();
        break;
    case GlobalContext::Fonts:
        applyFonts();
        break;
    case GlobalContext::Buttons:
        applyButtonDesigns();
        break;
    default:
        break;
    }
    // These four can change the length of elements, so the window around the toolbar has to learn
    // of it. New colours need only a repaint. modelChanged goes out for each type, even one that
    // is not handled above.
    if (type == GlobalContext::ClientConfiguration || type == GlobalContext::ElementDesign
        || type == GlobalContext::Fonts || type == GlobalContext::Buttons)
        emit sizeChanged();
    update();
    emit modelChanged(type);
}

// ---- designs ----

void ToolBar::applyElementDesign()
{
    if (context()) {
        const DesignModel &design = context()->designModel();
        // Exactly zero stands for a gap the record did not give. Once filled, a gap is no longer
        // zero, so a later design leaves it alone until takeGaps reads a new record.
        if (m_gaps.width() == 0.0)
            m_gaps.setWidth(design.value<double>(DesignGapWidth));
        if (m_gaps.height() == 0.0)
            m_gaps.setHeight(design.value<double>(DesignGapHeight));
    }
    for (GElement *element : m_container->elements()) {
        element->updateFrameStyle();
        if (element->recordType() == ToolbarFocusWidget::InputFieldType)
            element->setIndent(m_gaps.width());
    }
    m_container->overflowButton()->updateFrameStyle();
    // Setting the same orientation again is the way to run a new layout after the frames and
    // indents have changed.
    setOrientation(orientation());
    update();
}

void ToolBar::applyButtonDesigns()
{
    // Drops the old hint and length so that sizes measured with the former design do not linger if
    // relayoutContent returns early, as it does without elements or a context.
    storeSizeHint(QSize(0, 0));
    m_shownLength = 0.0;
    for (GElement *element : m_container->elements())
        element->updateDesign();
    m_container->overflowButton()->updateDesign();
    setOrientation(orientation());
    update();
}

void ToolBar::applyColors()
{
    // The palette has to be renewed before the container is given a copy. Colours change no
    // lengths, so no layout follows.
    updatePalette();
    m_container->setPalette(palette());
    for (GElement *element : m_container->elements())
        element->updateColors();
    m_container->overflowButton()->updateColors();
    update();
}

void ToolBar::applyFonts()
{
    if (context()) {
        setFont(context()->font(ToolbarFontIndex, -1));
        m_container->overflowMenu()->setMenuFont(context()->font(OverflowMenuFontIndex, -1));
    }
    m_shownLength = 0.0;
    storeSizeHint(QSize(0, 0));
    // Each element gets its font before its geometry is worked out, and the layout comes last
    // because it adds up the resulting sizes.
    for (GElement *element : m_container->elements()) {
        element->updateFonts();
        element->updateGeometry();
    }
    m_container->overflowButton()->updateFonts();
    m_container->overflowButton()->updateGeometry();
    setOrientation(orientation());
    update();
}

// ---- layout ----

double ToolBar::along(const GElement *element) const
{
    // In millimetres, measured in the direction in which the elements are lined up.
    return m_horizontal ? element->gpos()->width : element->gpos()->height;
}

bool ToolBar::hasOtherThanButtons() const
{
    for (GElement *element : m_container->elements()) {
        if (element->recordType() != ToolbarFocusWidget::ButtonType)
            return true;
    }
    return false;
}

void ToolBar::storeSizeHint(const QSize &size)
{
    // Negative gaps are kept, but a widget has no negative size.
    const QSize hint(qBound(0, size.width(), QWIDGETSIZE_MAX), qBound(0, size.height(), QWIDGETSIZE_MAX));
    // An unchanged hint stops here, so the surrounding layout is not asked to work again for
    // nothing.
    if (hint == m_sizeHint)
        return;
    m_sizeHint = hint;
    updateGeometry();
}

// Measures the elements, sets m_extent and the size hint, and then lets overflowStep place them.
// With gaps of 2 mm across and 1 mm down and buttons 10, 10 and 20 mm wide and 8 mm high, x runs
// 2, 14, 26, 48, so the extent is 48 by 10 mm.
void ToolBar::relayoutContent()
{
    const QList<GElement *> &elements = m_container->elements();
    if (elements.isEmpty() || !context())
        return;
    GlobalContext *g = context();
    m_shownLength = 0.0;
    GKnopf *overflow = m_container->overflowButton();
    overflow->updateGeometry();
    const QSize overflowPixels = overflow->pixelRect().size();
    const QSize firstPixels = elements.first()->pixelRect().size();
    QSize hint;
    if (m_horizontal) {
        double x = m_gaps.width();
        double bottom = 0.0;
        for (GElement *element : elements) {
            if (element->recordType() == ToolbarFocusWidget::ButtonType) {
                // Takes back the common width a vertical layout may have given the buttons, before
                // their widths are added up.
                element->setLogicalWidth(0.0);
                element->updateGeometry();
            }
            // Heights alone: the positions of the last pass must not make the toolbar taller.
            bottom = qMax(bottom, element->gpos()->height);
            x += element->gpos()->width + m_gaps.width();
        }
        m_extent = QSizeF(x, 2 * m_gaps.height() + bottom);
        hint = g->mmToPixelSize(m_extent.width(), m_extent.height());
        // The hint asks only for the first element, the overflow button and three gaps, not for
        // the full extent: hideLast can move each element but the first into the overflow.
        hint.setWidth(pixelSum(elements.first()->pixelRect().width(), overflowPixels.width(),
                               g->mmToPixelX(3 * m_gaps.width())));
    } else {
        double y = m_gaps.height();
        double widestButton = 0.0;
        double widestOther = 0.0;
        for (GElement *element : elements) {
            const double width = element->gpos()->width;
            if (element->recordType() == ToolbarFocusWidget::ButtonType)
                widestButton = qMax(widestButton, width);
            else
                widestOther = qMax(widestOther, width);
            y += element->gpos()->height + m_gaps.height();
        }
        // A second pass is needed because the widest button is known only after the first. Buttons
        // of 10 and 14 mm both become 14, while a field of 30 mm keeps its width; with gaps of 2
        // mm the extent is then 2 * 2 + 30 = 34 mm wide.
        for (GElement *element : elements) {
            if (element->recordType() == ToolbarFocusWidget::ButtonType) {
                element->setLogicalWidth(widestButton);
                element->updateGeometry();
            }
        }
        m_extent = QSizeF(2 * m_gaps.width() + qMax(widestButton, widestOther), y);
        hint = g->mmToPixelSize(m_extent.width(), m_extent.height());
        hint.setHeight(pixelSum(firstPixels.height(), overflowPixels.height(), g->mmToPixelY(3 * m_gaps.height())));
    }
    storeSizeHint(hint);
    overflowStep();
}

// Sets the positions in millimetres, one element after the other. With skipHidden the elements in
// the overflow take up no room, so those behind them close up.
void ToolBar::placeElements(bool skipHidden)
{
    double x = m_gaps.width();
    double y = m_gaps.height();
    for (GElement *element : m_container->elements()) {
        if (skipHidden && ToolbarFocusWidget::inOverflow(element))
            continue;
        const double width = element->gpos()->width;
        const double height = element->gpos()->height;
        if (m_horizontal) {
            // Centres the element across the bar: 8 mm in an extent of 10 mm starts at 1 mm.
            double top = std::fabs(m_extent.height() - height) / 2.0;
            double left = x;
            element->updatePosition(&left, &top);
            x += width + m_gaps.width();
        } else {
            double left = m_gaps.width();
            double top = y;
            element->updatePosition(&left, &top);
            y += height + m_gaps.height();
        }
    }
}

// Starts over: all elements are shown and placed, the counters go back to zero, and fittingStep is
// called only if the bar is too short. The counters must be reset together with the marks, because
// hideLast and showNext only add to them and subtract from them.
void ToolBar::overflowStep()
{
    const QList<GElement *> &elements = m_container->elements();
    GKnopf *overflow = m_container->overflowButton();
    overflow->setHidden(true);
    m_overflowActive = false;
    m_hiddenButtons = 0;
    m_hiddenElements = 0;
    for (GElement *element : elements) {
        const bool hidden = ToolbarFocusWidget::inOverflow(element);
        // A field's overflow mark is cleared even when the field was shown.
        if (hidden || element->recordType() == ToolbarFocusWidget::InputFieldType)
            element->setHidden(false);
        if (hidden)
            element->updateGeometry();
    }
    placeElements(false);
    // Counts one gap before the elements, one after each and one more at the end. With gaps of 2
    // mm and widths of 10, 10 and 20 mm this is 2 + 12 + 12 + 22 + 2 = 50 mm.
    double needed = m_horizontal ? m_gaps.width() : m_gaps.height();
    for (GElement *element : elements)
        needed += along(element) + gapAlong();
    needed += gapAlong();
    const int available = m_horizontal ? m_toolSize.width() : m_toolSize.height();
    GlobalContext *g = context();
    // A bar without a size yet hides nothing. m_shownLength gets the full length here because
    // fittingStep subtracts from it what it hides.
    if (g && available >= 1 && available < g->mmToPixel(needed, m_horizontal)) {
        m_shownLength = needed;
        fittingStep();
    }
    m_container->update();
}

// Moves the last element still shown into the overflow, or the last button if buttonsOnly is set.
// The loop ends at index 1, so the first element always stays in the bar. Returns false when
// nothing more can go.
bool ToolBar::hideLast(bool buttonsOnly)
{
    const QList<GElement *> &elements = m_container->elements();
    for (int i = elements.size() - 1; i >= 1; --i) {
        GElement *element = elements.at(i);
        const bool button = element->recordType() == ToolbarFocusWidget::ButtonType;
        if (ToolbarFocusWidget::inOverflow(element) || (buttonsOnly && !button))
            continue;
        element->setHidden(true);
        m_shownLength -= gapAlong() + along(element);
        m_overflowActive = true;
        ++m_hiddenElements;
        if (button)
            ++m_hiddenButtons;
        return true;
    }
    return false;
}

// Brings one element back if there is room for it, and returns whether it did. When nothing is
// hidden it ends the overflow instead and returns false.
bool ToolBar::showNext(double available, double overflowLength)
{
    if (m_hiddenElements == 0) {
        m_container->overflowButton()->setHidden(true);
        m_overflowActive = false;
        return false;
    }
    const bool onlyButtons = m_hiddenElements == m_hiddenButtons;
    GElement *candidate = nullptr;
    for (GElement *element : m_container->elements()) {
        if (!ToolbarFocusWidget::inOverflow(element))
            continue;
        const bool button = element->recordType() == ToolbarFocusWidget::ButtonType;
        // While a field is hidden, the first hidden element that is no button comes back; buttons
        // follow once only buttons are left. This reverses fittingStep, which hides buttons first.
        if (onlyButtons == button) {
            candidate = element;
            break;
        }
    }
    if (!candidate)
        return false;
    double needed = m_shownLength + gapAlong() + along(candidate);
    // With more than one button hidden, the overflow button must stay and needs its room; the last
    // hidden button may use that room itself. With 24 mm shown, a gap of 2, a button of 10 and an
    // overflow button of 6, this asks for 42 mm in the first case and 36 in the second.
    if (m_hiddenButtons > 1)
        needed += overflowLength;
    // A vertical bar ignores the fraction of a millimetre: 36.8 becomes 36, so 36.5 mm are enough.
    if (!m_horizontal)
        needed = std::trunc(needed);
    if (!(available > needed))
        return false;
    candidate->setHidden(false);
    const bool button = candidate->recordType() == ToolbarFocusWidget::ButtonType;
    --m_hiddenElements;
    if (button)
        --m_hiddenButtons;
    m_shownLength += gapAlong() + along(candidate);
    return true;
}

// Hides or shows elements until the bar fits, then places the overflow button. It works from the
// current marks, counters and m_shownLength, and without a size or a context it changes nothing.
void ToolBar::fittingStep()
{
    const int pixels = m_horizontal ? m_toolSize.width() : m_toolSize.height();
    GlobalContext *g = context();
    if (pixels <= 0 || !g)
        return;
    const double available = g->pixelToMm(pixels, m_horizontal);
    GKnopf *overflow = m_container->overflowButton();
    // The overflow button is taken as square: its width serves as its length in both orientations
    // and as its height when it is centred below.
    const double overflowLength = overflow->gpos()->width;
    const double extra = m_overflowActive ? overflowLength : 0.0;
    const int count = m_container->elements().size();
    if (m_shownLength > available) {
        // With 50 mm needed, 40 available, a gap of 2 and an overflow button of 6, hiding a last
        // button of 20 leaves 50 - 22 = 28; with the reserve that is 34, which fits, and the loop
        // ends.
        for (;;) {
            const bool hid = hideLast(true);
            const double reserve = m_overflowActive ? overflowLength : 0.0;
            // Once only one button is left and the bar has other elements too, these go as well,
            // from the end, until the rest fits or a single element remains.
            if (m_buttonCount - 1 == m_hiddenButtons && hasOtherThanButtons()) {
                while (reserve + m_shownLength > available) {
                    if (m_hiddenElements >= count - 1 || !hideLast(false))
                        break;
                }
                break;
            }
            if (!hid || reserve + m_shownLength <= available)
                break;
        }
    } else if (available > m_shownLength + extra && m_overflowActive) {
        while (showNext(available, overflowLength)) {
            // The last hidden element is back. The second call finds nothing hidden and only
            // clears m_overflowActive, which the placing below depends on.
            if (m_hiddenElements == 0) {
                showNext(available, overflowLength);
                break;
            }
            if (!(available > m_shownLength + overflowLength))
                break;
        }
    }
    overflow->setHidden(!m_overflowActive);
    if (m_overflowActive) {
        // In a vertical bar the overflow button goes below the elements shown. In a horizontal one
        // it sits a gap away from the right edge: 40 mm available, a gap of 2 and a button of 6
        // give x = 32.
        double x = m_gaps.width();
        double y = m_gaps.height() + m_shownLength;
        if (m_horizontal) {
            x = available - m_gaps.width() - overflowLength;
            y = std::fabs(m_extent.height() - overflowLength) / 2.0;
        }
        overflow->updatePosition(&x, &y);
    }
    // Among buttons alone the hidden ones are always the tail, so the others keep their places.
    // With fields in the bar, a button in front of a shown field may be hidden, and the elements
    // behind it have to move up.
    if (hasOtherThanButtons())
        placeElements(true);
    m_container->update();
}
