/*
 * Builds and runs the bar at the top of a window: buttons, text fields and a title described by
 * server records, plus control, menu and search elements it makes itself. Each row element has an
 * integer index in the element widget; indexes below m_titleIndex are laid out from the left,
 * those above from the right, and the title fills the space between. setWindowRecord() rebuilds
 * the row, while processButtonState() and processHeaderElement() change single elements. Events
 * return through processFeldEvent(), which handles the header's own evsubs and passes others on.
 * Elements belong to unique_ptrs here; the widget and managers hold plain pointers to them.
 */
#include "view/windows/interactivewindowheader.h"

#include "engine/dynamiczwstyle.h"
#include "engine/networkapp.h"
#include "model/iconcontainer.h"
#include "records/bcgpos.h"
#include "records/buttonstaterecord.h"
#include "records/eventrecord.h"
#include "records/fieldtextrecord.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/logger.h"
#include "service/network/communicator.h"
#include "service/sounds.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "view/elements/feldmanager.h"
#include "view/elements/gfeld.h"
#include "view/elements/gknopf.h"
#include "view/elements/gtext.h"
#include "view/lists/menu.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/headerfocuswidget.h"
#include "view/windows/layoutrecord.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPalette>
#include <QPixmap>
#include <QToolTip>

#include <cmath>
#include <cstring>

namespace {

// Window part bc_wwin.
constexpr int EntrySize = 200;
constexpr int MaxEntries = 12;

// Header-button entry.
constexpr int EntryFlags = 0;
// Read as a float and used as the rotation of the button's symbol when entry flag 0x04 is set.
constexpr int EntryValue = 4;
constexpr int EntryName = 8;
// Despite its name this is the caption: with flag 0x08 set, buildEntryButton() copies its 32 bytes
// to HeaderButtonCaption.
constexpr int EntryImage = 40;
constexpr int EntryText = 72;
// The text at 72 is copied with 127 bytes and so ends at 198; this one byte at 199 closes the
// 200-byte entry.
constexpr int EntryKey = 199;

// Button record g/2.
constexpr int HeaderButtonEvsub = GKnopf::PositionBlock + GposOffset::Evsub;
constexpr int HeaderButtonIconName = 112;
constexpr int HeaderButtonCaption = 240;
constexpr int HeaderButtonTooltip = 272;

// Field record g/11.
constexpr int HeaderFieldEvsub = GFeld::PositionBlock + GposOffset::Evsub;
constexpr int FieldShortText = 364;

// Event record e/2.
constexpr quint8 HelpEventKind = 15;
// The program whose connection carries the main window's help requests.
constexpr uint FirstProgram = 1;
// The one event kind of the search field that is passed on as searchPatternChanged.
constexpr quint8 PatternChanged = 3;

// Element types.
using LayoutRecord::FieldElementType;
// Compared with recordType() before a GElement pointer is cast down to GKnopf, so the test has to
// come before the cast.
constexpr quint8 ButtonType = 2;
constexpr quint8 TextType = 10;

// Serves twice when a new field is placed: as the anchor of a field that names none, and as the
// highest evsub that still counts when looking for the place after the existing elements.
constexpr qint32 FieldAnchorDefault = 99;
constexpr int HeaderMenuFontIndex = -6;
// Key-function numbers. They go into the shortcut byte of a button record or are set on the menu
// entry that does the same job.
constexpr int CloseKeyFunction = 47;
constexpr int SearchKeyFunction = 44;
constexpr int FindNextKeyFunction = 45;
constexpr int FindPreviousKeyFunction = 46;
constexpr uchar WindowIconSymbol = 21;

// Goes through memcpy because an offset into a record need not be aligned for T. There is no
// length check: the caller guarantees offset + sizeof(T) readable bytes.
template <typename T>
T readHeaderField(const char *bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

// Name T at the call, because it decides how many bytes are overwritten: writeHeaderField<qint32>
// writes four, whatever the type of the argument was.
template <typename T>
void writeHeaderField(char *bytes, int offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Copies exactly width bytes, including whatever follows a terminator, and adds no terminator
// itself. Both buffers must hold that many bytes.
void copyText(char *target, const char *source, int width)
{
    std::memcpy(target, source, size_t(width));
}

// Gives a blank g/2 record: length in the first four bytes, then 'g' and 2. The buffer must be
// ButtonRecordSize bytes long. Callers fill in their fields afterwards, since this wipes the whole
// record.
void emptyButtonRecord(char *record)
{
    std::memset(record, 0, InteractiveWindowHeader::ButtonRecordSize);
    writeHeaderField<quint32>(record, 0, InteractiveWindowHeader::ButtonRecordSize);
    record[4] = 'g';
    record[5] = 2;
}

// Brings a new element into line with its record before it joins the row. Call it after the record
// bytes are written; later changes to the bytes need applyRecord() again, as showSearchField()
// does.
void prepareHeaderElement(GElement *element)
{
    element->applyRecord();
    element->refreshDesign();
    element->applyPosition();
}

} // namespace

// The header starts hidden and without a title in its row; clearHeaderElements() puts the title
// there. A null context is tolerated, with fixed gaps, empty texts and no layout. Both size hints
// start with width -1, meaning no wish, and height 0 until calculateSizeHint() runs.
InteractiveWindowHeader::InteractiveWindowHeader(uint windowNumber, GlobalContext *context,
                                                 bool noOwnButton, QWidget *parent)
    : QFrame(parent), m_windowNumber(windowNumber), m_context(context),
      m_noOwnButton(noOwnButton), m_headerSizeHint(-1, 0), m_headerMinimumSizeHint(-1, 0)
{
    setFrameShape(QFrame::StyledPanel);
    // setStyle() does not take ownership, so the style must live longer than this header.
    if (DynamicZWStyle *style = context ? context->getStyle() : nullptr)
        setStyle(style);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    // Horizontal and vertical gap in millimetres; reorderElements() adds them to widths converted
    // from pixels.
    m_elementGap = context ? context->headerElementGap() : QSizeF(1.0, 0.5);
    // In a layout an explicit minimum takes precedence over the minimum size hint, so the window
    // can be made narrower than the row of elements.
    setMinimumWidth(1);
    hide();

    // Without an own button m_ownButton stays null, which is why its users test it. Otherwise it
    // starts hidden and disabled: setOwnButtonVisible() brings it into the row and
    // buildWindowMenu() makes it clickable.
    if (!noOwnButton) {
        char record[ButtonRecordSize];
        emptyButtonRecord(record);
        record[GKnopf::DisplayFlagsByte] = char(GKnopf::IconImage | GKnopf::Frame);
        writeHeaderField<qint32>(record, HeaderButtonEvsub, OwnButtonEvsub);
        m_ownButton = buttonFromRecord(record);
        m_ownButton->setState(GKnopf::Disabled);
        m_ownButton->setHidden(true);
    }

    m_focusManager = new FrameFocusManager(context, this); // owned by the header
    // Events of the focus manager leave the header directly as sendEvent and do not pass through
    // processFeldEvent().
    connect(m_focusManager, &FocusManager::sendEvent, this, &InteractiveWindowHeader::sendEvent);
    m_focusManager->setObjectName(QStringLiteral("Header Fokusmanager evnr = ")
                                  + QString::number(windowNumber));

    m_layout = new QHBoxLayout(this); // owned by the header
    m_layout->setContentsMargins(0, 0, 0, 0);
    setContentsMargins(0, 0, 0, 0);
    m_elementWidget = new HeaderFocusWidget(windowNumber, context, this); // owned by the header
    m_layout->addWidget(m_elementWidget);
    // Has to be repeated after the focus manager is emptied; clearHeaderElements() does so.
    m_focusManager->addLayout(0, m_elementWidget);
    connect(m_elementWidget, &HeaderFocusWidget::sendEvent, this,
            qOverload<bcallTyp>(&InteractiveWindowHeader::processFeldEvent));

    // The title is made once and kept across window records. Its bytes are set before
    // applyRecord() so that the element takes them over.
    m_titleElement = std::make_unique<GText>(context, -1);
    m_titleElement->setValue<quint8>(GText::AlignmentByte, 1);
    m_titleElement->setValue<qint8>(GText::FontIndexByte, -8);
    m_titleElement->setValue<qint8>(GText::TextColorByte, -7);
    m_titleElement->applyPosition();
    m_titleElement->applyRecord();
    m_titleElement->refreshDesign();

    m_feldManager = new FeldManager(this); // owned by the header
    connect(m_feldManager, qOverload<const bcallTyp &>(&FeldManager::sendEvent), this,
            [this](const bcallTyp &event) { processFeldEvent(event); });
    connect(m_feldManager, qOverload<const bcallTyp &, bool, const QString &>(&FeldManager::sendEvent),
            this, [this](const bcallTyp &event, bool logText, const QString &label) {
                processFeldEvent(event, logText, label);
            });
    connect(m_feldManager, &FeldManager::focusNext, m_focusManager,
            qOverload<FocusInterface::SearchParameters>(&FrameFocusManager::focusNext));
    // Queued, so the focus manager reacts from the event loop, after the field has finished the
    // handling that raised the event.
    connect(m_feldManager, &FeldManager::sendCompleterEvent, m_focusManager,
            &FrameFocusManager::processCompleterEvent, Qt::QueuedConnection);

    if (context) {
        connect(context, &GlobalContext::notifyIconReceived, this,
                &InteractiveWindowHeader::processIconUpdate, Qt::UniqueConnection);
        // Naming this as the receiver ends the connection together with the header, so the lambda
        // cannot run on a destroyed object.
        connect(context, &GlobalContext::notifyModelReceived, this,
                [this](GlobalContext::ContextModelType type, GlobalContext::ContextChangeType change,
                       const QString &name) { processModelUpdate(type, change, name); });
    }
}

// Null until buildWindowMenu(true) has run. The menu stays the header's property.
Menu *InteractiveWindowHeader::windowMenu() const
{
    return m_windowMenu;
}

// Do not keep this pointer: each showSearchMenu() deletes the previous menu and builds another.
Menu *InteractiveWindowHeader::searchMenu() const
{
    return m_searchMenu;
}

// The unique_ptr members die right after this body, but the child widgets only later, in the base
// class destructor. Without these calls the children would hold pointers to released elements in
// between.
InteractiveWindowHeader::~InteractiveWindowHeader()
{
    // The element widget and the managers forget the elements before they are released.
    m_focusManager->clear();
    m_elementWidget->clearElements();
    m_feldManager->clear();
}

// Looks a text up by number. Without a context the result is empty, so labels stay blank.
QString InteractiveWindowHeader::text(int number) const
{
    return m_context ? m_context->tr(number) : QString();
}

// A second wording under the same number as text(); the menus use text() as the label and this as
// the tooltip.
QString InteractiveWindowHeader::longText(int number) const
{
    return m_context ? m_context->trl(number) : QString();
}

FocusManager *InteractiveWindowHeader::focusManager() const
{
    return m_focusManager;
}

// The event source byte is written before the record is applied, so a button built after
// setEventSourceType() already carries the current type. The caller owns the result and must keep
// it alive while it is in the row.
std::unique_ptr<GKnopf> InteractiveWindowHeader::buttonFromRecord(const char *record, int appId) const
{
    auto button = std::make_unique<GKnopf>(record, m_context, appId);
    button->setValue<quint8>(GKnopf::SourceTypeByte, m_eventSourceType);
    prepareHeaderElement(button.get());
    return button;
}

// Translates one 200-byte entry into a button record. Flag 0x02 brings an icon name, 0x08 a
// caption, 0x04 a symbol and 0x10 the menu marker; several can be set together. Flag 0x01, the
// side of the title, is read by setWindowRecord().
std::unique_ptr<GKnopf> InteractiveWindowHeader::buildEntryButton(const char *entry, int n) const
{
    char record[ButtonRecordSize];
    emptyButtonRecord(record);
    const quint16 flags = readHeaderField<quint16>(entry, EntryFlags);
    quint8 display = GKnopf::Frame;
    if (flags & 0x02) {
        copyText(record + HeaderButtonIconName, entry + EntryName, 32);
        display |= GKnopf::IconImage;
    }
    if (flags & 0x08) {
        copyText(record + HeaderButtonCaption, entry + EntryImage, 32);
        display |= GKnopf::Caption;
    }
    if (flags & 0x04) {
        writeHeaderField<float>(record, GKnopf::SymbolRotation, readHeaderField<float>(entry, EntryValue));
        // The symbol number is the upper byte of the flags word: flags 0x0504 mean "has a symbol"
        // through the lower byte 0x04 and symbol 5 through the upper byte.
        record[GKnopf::SymbolNumberByte] = char(flags >> 8);
        record[GKnopf::SymbolFlagsByte] = 3;
        display |= GKnopf::SymbolImage;
    }
    record[GKnopf::DisplayFlagsByte] = char(display);
    // Stops at 127 bytes because the entry's next byte, 72 + 127 = 199, is the shortcut key.
    copyText(record + HeaderButtonTooltip, entry + EntryText, 127);
    record[GKnopf::ShortcutByte] = entry[EntryKey];
    record[GKnopf::SourceTypeByte] = char(m_eventSourceType);
    // The entry's position becomes its evsub. setWindowRecord() stores the same n in
    // m_elementIndexes, and button state records and clicks name the button by it.
    writeHeaderField<qint32>(record, HeaderButtonEvsub, n);
    // The server's buttons look up their own colours under the window number.
    auto button = buttonFromRecord(record, int(m_windowNumber));
    if (flags & 0x10) {
        // The marker takes room of its own beside the caption.
        button->setMenuIndicator(true);
        button->updateGeometry();
    }
    return button;
}

// Makes a button from a symbol, not an icon name, so it needs no place in m_iconUsers. tooltip is
// a text number that is resolved here once; applyControlTexts() has to set the text again when the
// language changes. A key of 0 leaves the shortcut byte empty.
std::unique_ptr<GKnopf> InteractiveWindowHeader::buildControlButton(quint8 symbol, float rotation,
                                                                    qint32 evsub, int tooltip,
                                                                    quint8 key) const
{
    char record[ButtonRecordSize];
    emptyButtonRecord(record);
    record[GKnopf::DisplayFlagsByte] = char(GKnopf::SymbolImage | GKnopf::Frame);
    record[GKnopf::SymbolNumberByte] = char(symbol);
    // Bit 0x01 starts out set. On the maximise button toggleButtonSymbols() tests that bit and
    // swaps the values 3 and 2.
    record[GKnopf::SymbolFlagsByte] = 3;
    record[GKnopf::ShortcutByte] = char(key);
    writeHeaderField<float>(record, GKnopf::SymbolRotation, rotation);
    writeHeaderField<qint32>(record, HeaderButtonEvsub, evsub);
    auto button = buttonFromRecord(record);
    button->setRecordToolTip(text(tooltip));
    return button;
}

// Enters an element in both places that must know it: the element widget, where index decides its
// position, and the focus manager. Neither takes ownership, so the element must already be held by
// a member. Fields also need the widget's event filters. Callers pass focus place -1 for elements
// other than the server's entry buttons.
void InteractiveWindowHeader::placeInRow(int index, GElement *element, int focusPlace)
{
    m_elementWidget->addElement(index, element);
    if (element->recordType() == FieldElementType)
        static_cast<GFeld *>(element)->installEventFilters(m_elementWidget);
    m_focusManager->addElement(element, focusPlace);
}

// Undoes placeInRow() without releasing the element. An index with no element is ignored. The
// pointer is fetched first because the widget no longer finds it after the removal.
void InteractiveWindowHeader::removeFromRow(int index)
{
    GElement *element = m_elementWidget->element(index);
    if (!element)
        return;
    m_elementWidget->removeElement(index);
    m_focusManager->removeElement(static_cast<FrameFocusInterface *>(element));
}

// Rebuilds the whole row from a window record; a null record leaves the old row as it is, and null
// buttons count as no entries. Example without own button: if entries 0 and 2 carry flag 0x01 and
// entry 1 does not, entry 0 gets index 1, entry 2 gets index 2 and entry 1 goes to m_titleIndex +
// 1.
void InteractiveWindowHeader::setWindowRecord(const char *wwin, const char *buttons)
{
    if (!wwin)
        return;
    clearHeaderElements();
    setTitelTexts(krsGlobals::readTextFieldUtf8(wwin + ContentWindowBase::WwinTitle, 128),
                  krsGlobals::readTextFieldUtf8(wwin + ContentWindowBase::WwinTooltip, 256));
    m_windowKind = readHeaderField<qint8>(wwin, ContentWindowBase::WwinKind);
    // Counted up before use, so the first left entry gets index 2 beside the own button and index
    // 1 without it.
    int left = m_ownButtonShown ? 1 : 0;
    // The search elements are not among the server's elements and survive a new record, but
    // clearHeaderElements() has emptied the row, so they are put back.
    if (m_searchButton)
        placeInRow(SearchButtonIndex, m_searchButton.get(), -1);
    if (m_searchField)
        placeInRow(SearchFieldIndex, m_searchField.get(), -1);
    // The block holds twelve entries; a larger count from the wire must not read past them.
    const int count =
        buttons ? qMin<int>(readHeaderField<quint8>(wwin, ContentWindowBase::WwinButtonCount), MaxEntries) : 0;
    // Buttons for the right side wait until the left ones are placed. They then count up from the
    // title, and since the highest index is laid out nearest the right edge, they keep the order
    // of their entries from left to right.
    std::vector<GKnopf *> right;
    for (int n = 0; n < count; ++n) {
        const char *entry = buttons + n * EntrySize;
        const quint16 flags = readHeaderField<quint16>(entry, EntryFlags);
        m_serverElements.push_back(buildEntryButton(entry, n));
        // The plain pointer stays valid when the vector grows: only the unique_ptrs move, not the
        // buttons.
        auto *button = static_cast<GKnopf *>(m_serverElements.back().get());
        // Lets processIconUpdate() find the button when its icon arrives later.
        if (flags & 0x02)
            m_iconUsers.insert(button->iconName(0), button);
        if (flags & 0x01) {
            ++left;
            m_elementIndexes.insert(n, left);
            placeInRow(left, button, left);
        } else {
            right.push_back(button);
        }
    }
    int index = m_titleIndex;
    for (GKnopf *button : right) {
        ++index;
        // The loop variable n is gone here, so the entry number is read back from the record,
        // where buildEntryButton() stored it as evsub.
        m_elementIndexes.insert(button->value<qint32>(HeaderButtonEvsub), index);
        placeInRow(index, button, index);
    }
    // Window number 0 is the main window, and its control flags count here: 0x10 minimise, 0x08
    // maximise, 0x04 close, 0x01 the built-in symbol as window icon. A value of 0x1C gives the
    // three buttons and takes the icon from the name in the record.
    if (readHeaderField<quint32>(wwin, ContentWindowBase::WwinNumber) == 0) {
        const quint8 controls = readHeaderField<quint8>(wwin, ContentWindowBase::WwinControlFlags);
        if (controls & 0x10) {
            // Built once and reused for later records. If a later record lacks the flag, the
            // button goes on existing but is not in the row.
            if (!m_minimiseButton)
                m_minimiseButton = buildControlButton(2, 90.0f, MinimiseEvsub, 127, 0);
            placeInRow(MinimiseIndex, m_minimiseButton.get(), -1);
        }
        if (controls & 0x08) {
            if (!m_maximiseButton)
                m_maximiseButton = buildControlButton(3, 0.0f, MaximiseEvsub, 128, 0);
            placeInRow(MaximiseIndex, m_maximiseButton.get(), -1);
        }
        if (controls & 0x04) {
            if (!m_closeButton)
                m_closeButton = buildControlButton(11, 45.0f, CloseEvsub, 180, CloseKeyFunction);
            placeInRow(CloseIndex, m_closeButton.get(), -1);
        }
        if (controls & 0x01) {
            // If the button is already shown, clearHeaderElements() has put it back in the row,
            // and adding it again would be a duplicate.
            if (!m_ownButtonShown)
                setOwnButtonVisible(true);
            if (m_context) {
                const QImage symbol = m_context->symbolImageColored(WindowIconSymbol, 0.0f, 1.0f,
                                                                    QColor(), QColor());
                // Sets the picture directly and leaves m_iconName alone, so tabName() does not
                // change through the built-in symbol.
                setIcon(QIcon(QPixmap::fromImage(symbol)));
            }
        } else {
            // An empty name does not bring up the own button, and setWindowIcon() then clears the
            // icon.
            const QString icon = krsGlobals::readTextField(wwin + ContentWindowBase::WwinIconName, 32);
            if (!icon.isEmpty() && !m_ownButtonShown)
                setOwnButtonVisible(true);
            setWindowIcon(icon);
        }
    }
    // Runs after the last element is in the row, since the title gets the width that the others
    // leave over.
    reorderElements();
    calculateSizeHint();
    const quint8 frameFlags = readHeaderField<quint8>(wwin, ContentWindowBase::WwinFrameFlags);
    // The header is suppressed when frame bit 0x01 is clear and there are no entries. Frame flags
    // 0x00 with two entries still give ShownOutsideTabs; 0x04 adds ShownInsideTabs, but does not
    // show the header without entries when 0x01 is clear.
    if (!(frameFlags & 0x01) && count == 0)
        m_headerFlags = 0;
    else
        m_headerFlags = ShownOutsideTabs | ((frameFlags & 0x04) ? ShownInsideTabs : 0);
}

// Empties the row and releases the server's elements, in that order, so that neither the widget
// nor the focus manager holds a pointer to a released one. The title and a shown own button are
// put back at once; search and control buttons are left to setWindowRecord().
void InteractiveWindowHeader::clearHeaderElements()
{
    m_focusManager->clearElements();
    m_focusManager->addLayout(0, m_elementWidget);
    m_elementWidget->clearElements();
    m_elementIndexes.clear();
    // The entry buttons and the server's fields are no longer used: released here.
    for (const auto &element : m_serverElements) {
        // The field manager knows fields by evsub, and that is read from the element, so this must
        // happen before m_serverElements is cleared.
        if (element->recordType() == FieldElementType)
            m_feldManager->removeFeld(element->gpos()->evsub);
    }
    m_serverElements.clear();
    // processHeaderElement() moves the title up by one for each field it inserts at or before it;
    // a new row starts from the default again.
    m_titleIndex = DefaultTitleIndex;
    m_elementWidget->addElement(m_titleIndex, m_titleElement.get());
    // Holds plain pointers, some of them to the buttons just released. It is refilled with the two
    // buttons that outlive the row.
    m_iconUsers.clear();
    if (!m_iconName.isEmpty() && m_ownButton)
        m_iconUsers.insert(m_iconName, m_ownButton.get());
    if (m_searchButton)
        m_iconUsers.insert(m_searchButton->iconName(0), m_searchButton.get());
    if (m_ownButtonShown && m_ownButton) {
        m_elementWidget->addElement(OwnButtonIndex, m_ownButton.get());
        m_focusManager->addElement(m_ownButton.get(), 0);
    }
    // Looks at the title of the previous record, because setWindowRecord() sets the new one after
    // this call.
    if (m_titleElement->textContent().isEmpty())
        hide();
}

QString InteractiveWindowHeader::shownTitle() const
{
    return m_titleElement->textContent();
}

// In ascending order, as the keys of a QMap, which is also the order from left to right.
QList<int> InteractiveWindowHeader::rowIndexes() const
{
    return m_elementWidget->elements().keys();
}

GElement *InteractiveWindowHeader::elementAt(int index) const
{
    return m_elementWidget->element(index);
}

// Gives -1 both for an empty index and for the title, which no click or record addresses by evsub.
int InteractiveWindowHeader::evsubAt(int index) const
{
    const GElement *element = elementAt(index);
    if (!element || element == m_titleElement.get())
        return -1;
    return element->gpos()->evsub;
}

const GKnopf *InteractiveWindowHeader::buttonAt(int index) const
{
    const GElement *element = elementAt(index);
    return element && element->recordType() == ButtonType ? static_cast<const GKnopf *>(element)
                                                          : nullptr;
}

// Element rectangles are relative to the element widget; the shift turns them into coordinates of
// the header.
QRect InteractiveWindowHeader::elementRect(int index) const
{
    const GElement *element = elementAt(index);
    if (!element)
        return QRect();
    return element->pixelRect().translated(m_elementWidget->pos());
}

// Finds an element of the row by evsub and type together, so a field and a button with the same
// evsub are not confused. Callers rely on the type for their static_cast. Elements that exist but
// are not in the row are not found, and the result is then null.
GElement *InteractiveWindowHeader::rowElement(qint32 evsub, quint8 type) const
{
    const QMap<int, GElement *> row = m_elementWidget->elements();
    for (GElement *element : row) {
        if (element->recordType() == type && element != m_titleElement.get()
            && element->gpos()->evsub == evsub) {
            return element;
        }
    }
    return nullptr;
}

// Converts back from the pixel width so that the sums in reorderElements() stay in one unit.
double InteractiveWindowHeader::elementWidthMm(const GElement *element) const
{
    return m_context ? m_context->pixelToMmX(element->pixelRect().width()) : 0.0;
}

double InteractiveWindowHeader::elementHeightMm(const GElement *element) const
{
    return m_context ? m_context->pixelToMmY(element->pixelRect().height()) : 0.0;
}

// Places the left elements, then the right ones from the edge inwards, then the title between
// them. Example with 100 mm width, gap 1, a left button of 8 and a right one of 6: the left button
// stands at 1, the right one at 100 - 1 - 6 = 93, and the title starts at 1 + 1 + 8 = 10 with
// width 93 - 10 - 1 = 82. Hidden elements take no room.
void InteractiveWindowHeader::reorderElements()
{
    if (!m_context)
        return;
    const QMap<int, GElement *> row = m_elementWidget->elements();
    // Before the first layout the element widget has no width of its own yet; the header's inner
    // width stands in for it.
    double right = m_context->pixelToMmX(m_elementWidget->width() > 0 ? m_elementWidget->width()
                                                                      : contentsRect().width());
    double left = m_elementGap.width();
    const double y = m_elementGap.height();
    for (auto it = row.cbegin(); it != row.cend() && it.key() < m_titleIndex; ++it) {
        if (it.value()->isElementHidden())
            continue;
        // Copies, because updatePosition() takes pointers and the running left edge must not
        // change through them.
        double x = left;
        double top = y;
        it.value()->updatePosition(&x, &top);
        left += m_elementGap.width() + elementWidthMm(it.value());
    }
    // The smallest index always lies left of the title.
    for (auto it = row.cend(); it != row.cbegin();) {
        --it;
        if (it.key() <= m_titleIndex || it == row.cbegin())
            break;
        if (it.value()->isElementHidden())
            continue;
        // The width comes off first, since x is the left edge of the element.
        right -= m_elementGap.width() + elementWidthMm(it.value());
        double x = right;
        double top = y;
        it.value()->updatePosition(&x, &top);
    }
    GText *title = m_titleElement.get();
    if (!title->isElementHidden() && !title->textContent().isEmpty()) {
        // In a narrow window the two sides can meet: left 50, right 48 and gap 1 would give -3, so
        // the width is held at 0.
        title->setLogicalWidth(qMax(0.0, right - left - m_elementGap.width()));
        title->updateGeometry();
        double x = left;
        double top = y;
        title->updatePosition(&x, &top);
    }
    m_elementWidget->update();
}

// The width in pixels at which the title is shown whole. It measures m_titleText, not the shown
// text, so the result also holds while the title is blanked in a tab. Example: two buttons of 20,
// gap 4, text 100 and side margin 3 give 2 * 24 + 2 * 4 + 100 + 2 * 3 = 162.
int InteractiveWindowHeader::titleFittingWidth() const
{
    if (!m_context)
        return 0;
    // In whole pixels, each gap rounded up: the sum in millimetres loses a pixel here and there.
    const int gap = int(std::ceil(m_elementGap.width() * m_context->mmToPixelX(100.0) / 100.0));
    int buttons = 0;
    for (GElement *element : m_elementWidget->elements()) {
        if (!element->isElementHidden() && element->recordType() != TextType)
            buttons += gap + element->pixelRect().width();
    }
    // The title's own margins and the gap that parts it from the buttons on its right.
    const GText *title = m_titleElement.get();
    const QFontMetrics metrics(title->font());
    return buttons + 2 * gap + metrics.horizontalAdvance(m_titleText) + 2 * title->sideMargin();
}

// The height is the tallest visible element plus the vertical gap above and below: 7 mm with a gap
// of 0.5 gives 8 mm. The minimum width adds the title's present width to the other elements and
// their gaps. It works from current pixel rectangles, so element geometry must be up to date
// before the call.
void InteractiveWindowHeader::calculateSizeHint()
{
    if (!m_context)
        return;
    double sum = 0.0;
    double maxHeight = 0.0;
    int textWidth = 0;
    const QMap<int, GElement *> row = m_elementWidget->elements();
    for (GElement *element : row) {
        if (element->isElementHidden())
            continue;
        // The title is taken in pixels as it is; the others are summed in millimetres and
        // converted once at the end.
        if (element->recordType() == TextType)
            textWidth = element->pixelRect().width();
        else
            sum += m_elementGap.width() + elementWidthMm(element);
        maxHeight = qMax(maxHeight, elementHeightMm(element));
    }
    m_headerSizeHint = QSize(-1, m_context->mmToPixelY(2 * m_elementGap.height() + maxHeight));
    m_headerMinimumSizeHint = QSize(textWidth + m_context->mmToPixelX(sum), m_headerSizeHint.height());
    // Tells the parent layout that the hints changed; without it the old height would stay in use.
    updateGeometry();
}

// Applies a button state record to the button it names by evsub. Returns false for a null record
// or a button that is not in the row, and then changes nothing.
bool InteractiveWindowHeader::processButtonState(const char *gknopfsta)
{
    if (!gknopfsta)
        return false;
    const qint32 evsub = readHeaderField<qint32>(gknopfsta, ButtonStateRecord::Button);
    // The type passed to rowElement() makes the cast valid, and a null result stays null through
    // it.
    auto *button = static_cast<GKnopf *>(rowElement(evsub, ButtonType));
    if (!button)
        return false;
    button->setState(readHeaderField<quint8>(gknopfsta, ButtonStateRecord::State));
    button->applyStateStyle();
    reorderElements();
    calculateSizeHint();
    update();
    return true;
}

// Takes the server's records for single elements: a field to add or change, a button to change, or
// new content for a field. errMessage is filled when the addressed field is not in the row; other
// refusals return false without a message.
bool InteractiveWindowHeader::processHeaderElement(ZWQobject *package, QString &errMessage)
{
    if (!package || package->cmgr() != 'g')
        return false;
    const QString noField = m_context ? m_context->msgNoMainWindow(QStringLiteral("Titelzeile"),
                                                                   m_windowNumber,
                                                                   QStringLiteral("gfeld"))
                                      : QString();
    switch (package->cmd()) {
    case FieldElementType: {
        auto *newer = dynamic_cast<GFeld *>(package);
        // Function 2 changes a field already in the row; with any other value the record describes
        // a new field.
        if (package->value<quint8>(GFeld::FunctionByte) == 2) {
            GElement *field = rowElement(package->value<qint32>(HeaderFieldEvsub), FieldElementType);
            if (!field || !newer) {
                errMessage = noField;
                return false;
            }
            QString log;
            if (field->updateFromElement(newer, &log))
                reorderElements();
            update();
            return true;
        }
        // The header keeps a copy of its own; the record stays with its sender.
        auto field = std::make_unique<GFeld>(package->getPackage(), m_context, m_appId);
        prepareHeaderElement(field.get());
        field->setIndent(m_elementGap.width());
        field->setParentWidget(m_elementWidget);
        // The anchor is the evsub of the element whose place the new field takes. A record that is
        // not positioned as a child names none and keeps the default.
        qint32 anchor = FieldAnchorDefault;
        const bc_gpos *block = field->gpos();
        if (block->pos == bc_gpos::ChildPosition)
            anchor = block->layind;
        int index = -1;
        const QMap<int, GElement *> row = m_elementWidget->elements();
        const auto anchored = m_elementIndexes.constFind(anchor);
        if (anchored != m_elementIndexes.constEnd() && row.contains(*anchored)) {
            // Everything from the anchor on moves one place to the right.
            index = *anchored;
            // Runs from the highest index down so that the next place is already free. With
            // indexes 2, 3 and 5 and the anchor at 3, 5 moves to 6 and 3 to 4, which frees 3 for
            // the field. The loop walks a copy of the row, so the removals do not disturb the
            // iterator.
            for (auto it = row.cend(); it != row.cbegin();) {
                --it;
                if (it.key() < index)
                    break;
                m_elementWidget->removeElement(it.key());
                m_elementWidget->addElement(it.key() + 1, it.value());
                if (it.value() != m_titleElement.get()) {
                    const qint32 evsub = it.value()->gpos()->evsub;
                    // The map follows only where it pointed at the moved place. Search and control
                    // elements are not entered in it, and -100 stands for an evsub that is
                    // missing.
                    if (m_elementIndexes.value(evsub, -100) == it.key())
                        m_elementIndexes[evsub] = it.key() + 1;
                }
            }
            // The title moved up in the loop as well. If m_titleIndex did not follow,
            // reorderElements() would divide the row at the wrong place.
            if (index <= m_titleIndex)
                ++m_titleIndex;
        } else {
            // After the highest evsub up to 99; without one, after the last left element.
            int highest = -1;
            for (auto it = m_elementIndexes.cbegin(); it != m_elementIndexes.cend(); ++it) {
                if (it.key() <= FieldAnchorDefault)
                    highest = it.value();
            }
            // No entry up to evsub 99 exists. With nothing left of the title either, highest stays
            // 0 and the field gets index 1.
            if (highest < 0) {
                highest = 0;
                for (auto it = row.cbegin(); it != row.cend() && it.key() < m_titleIndex; ++it)
                    highest = qMax(highest, it.key());
            }
            index = highest + 1;
            // A taken index is not overwritten: the next free one above it.
            while (m_elementWidget->element(index))
                ++index;
            // The title's index stays reserved even while the title is not in the row, as is the
            // case before clearHeaderElements() first runs.
            if (index == m_titleIndex) {
                ++index;
                while (m_elementWidget->element(index))
                    ++index;
            }
        }
        m_elementIndexes.insert(field->gpos()->evsub, index);
        // Taken before std::move() empties the unique_ptr; the calls below need the pointer.
        GFeld *raw = field.get();
        m_serverElements.push_back(std::move(field));
        placeInRow(index, raw, -1);
        reorderElements();
        update();
        m_feldManager->addFeld(raw);
        return true;
    }
    case ButtonType: {
        // Buttons are changed here, never added: they come with the window record. Anything but a
        // change record for a button in the row is refused.
        auto *newer = dynamic_cast<GElement *>(package);
        if (!newer || !newer->isChangeRecord())
            return false;
        GElement *button = rowElement(package->value<qint32>(HeaderButtonEvsub), ButtonType);
        if (!button)
            return false;
        QString log;
        // The server's change carries the event source its clicks are to name.
        const bool changed = button->updateFromElement(newer, &log);
        reorderElements();
        calculateSizeHint();
        update();
        return changed;
    }
    // Puts new content into the field named by evsub. The row is laid out again when applyFeldtx()
    // returns true.
    case 12: {
        const qint32 evsub = package->value<qint32>(FieldTextRecord::Element);
        auto *field = static_cast<GFeld *>(rowElement(evsub, FieldElementType));
        if (!field) {
            errMessage = noField;
            return false;
        }
        bool focusIt = false;
        if (field->applyFeldtx(*package, &focusIt))
            reorderElements();
        m_feldManager->trackFieldEcho(field->gpos()->evsub);
        update();
        return true;
    }
    default:
        return false;
    }
}

// The index is stored in one signed byte and so must lie between -128 and 127. Text geometry is
// renewed before the hint, which reads the title's pixel size.
void InteractiveWindowHeader::setTitleFont(int fontIndex)
{
    m_titleElement->setValue<qint8>(GText::FontIndexByte, qint8(fontIndex));
    m_titleElement->updateFonts();
    m_titleElement->updateGeometry();
    calculateSizeHint();
}

// Blanks the title while the header is visible in an embedded window. m_titleText keeps the real
// text, from which setEmbedded(false) restores it.
void InteractiveWindowHeader::applyTitleText()
{
    m_titleElement->setTextContent(isVisible() && m_embedded ? QString() : m_titleText);
    m_titleElement->updateGeometry();
}

// Announces the change once: through setTitelTooltip() when there is a new tooltip, directly
// otherwise. An empty tooltip leaves the old one in place instead of clearing it.
void InteractiveWindowHeader::setTitelTexts(QString text, QString tooltip)
{
    m_titleText = text;
    applyTitleText();
    reorderElements();
    update();
    if (!tooltip.isEmpty())
        setTitelTooltip(tooltip);
    else
        emit notifyHeaderTextsChanged(m_windowNumber, text, titelTooltip());
}

void InteractiveWindowHeader::setTitelTooltip(QString tooltip)
{
    m_titleElement->setToolTip(tooltip);
    emit notifyHeaderTextsChanged(m_windowNumber, m_titleElement->textContent(), tooltip);
}

QString InteractiveWindowHeader::titelTooltip() const
{
    return m_titleElement->toolTipText();
}

// Keeps the name even when no picture can be had, because tabName() returns it. An empty name or a
// missing icon container clears the picture.
void InteractiveWindowHeader::setWindowIcon(QString iconName)
{
    m_iconName = iconName;
    if (m_ownButton)
        m_ownButton->setIconName(0, iconName);
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (iconName.isEmpty() || !icons) {
        setIcon(QIcon());
        return;
    }
    // The map allows several users per name; the test keeps repeated calls with the same name from
    // entering the button twice.
    if (m_ownButton && !m_iconUsers.contains(iconName, m_ownButton.get()))
        m_iconUsers.insert(iconName, m_ownButton.get());
    setIcon(icons->iconWithContext(iconName, QStringLiteral("Windowheader, evnr= ")
                                                 + QString::number(m_windowNumber)));
}

// Emits the signal also without an own button, so that others showing this icon can follow. QIcon
// may deliver a smaller pixmap than the 256 asked for.
void InteractiveWindowHeader::setIcon(const QIcon &icon)
{
    m_icon = icon;
    if (m_ownButton) {
        m_ownButton->setImage(icon.pixmap(256, 256).toImage());
        update();
    }
    emit notyfyHeaderIconChanged();
}

// Called when an icon arrives. The own button goes through setIcon(), so the change is announced
// outside too; the others just reload their image. values() returns a copy, so a slot reached by
// that signal may change m_iconUsers without upsetting the loop.
void InteractiveWindowHeader::processIconUpdate(QString iconName)
{
    const QList<GKnopf *> users = m_iconUsers.values(iconName);
    for (GKnopf *button : users) {
        if (button == m_ownButton.get()) {
            IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
            if (icons)
                setIcon(icons->iconWithContext(iconName, QStringLiteral("Windowheader, evnr= ")
                                                             + QString::number(m_windowNumber)));
        } else {
            button->loadIconImage();
        }
    }
    m_elementWidget->update();
}

// Returns the icon name last set by setWindowIcon(), not the title; the default applies while that
// name is empty.
QString InteractiveWindowHeader::tabName(QString defaultName) const
{
    return m_iconName.isEmpty() ? defaultName : m_iconName;
}

void InteractiveWindowHeader::setHeaderMode(int mode)
{
    Q_UNUSED(mode)
}

// Colours do not alter sizes, so a repaint is enough and the row is not laid out again.
void InteractiveWindowHeader::updateElementColors()
{
    const QMap<int, GElement *> row = m_elementWidget->elements();
    for (GElement *element : row)
        element->updateColors();
    m_elementWidget->update();
}

// Sizes are renewed first, then the gap is fetched, and only then is the row laid out, because
// reorderElements() adds up the elements' pixel widths.
void InteractiveWindowHeader::recalculateElements()
{
    const QMap<int, GElement *> row = m_elementWidget->elements();
    for (GElement *element : row) {
        element->updateFrameStyle();
        element->updateGeometry();
    }
    if (m_context)
        m_elementGap = m_context->headerElementGap();
    reorderElements();
    calculateSizeHint();
    m_elementWidget->update();
}

// The window menu is kept and so needs the new font here; the search menu takes its font afresh
// each time it is opened.
void InteractiveWindowHeader::updateElementFonts()
{
    const QMap<int, GElement *> row = m_elementWidget->elements();
    for (GElement *element : row) {
        element->updateFonts();
        element->updateGeometry();
    }
    if (m_windowMenu && m_context)
        m_windowMenu->setMenuFont(m_context->font(HeaderMenuFontIndex, -1));
    calculateSizeHint();
    reorderElements();
    m_elementWidget->update();
}

// Patches the buttons now in the row; buttons built later get the type from m_eventSourceType in
// buttonFromRecord().
void InteractiveWindowHeader::setEventSourceType(uchar type)
{
    if (type == m_eventSourceType)
        return;
    m_eventSourceType = type;
    const QMap<int, GElement *> row = m_elementWidget->elements();
    for (GElement *element : row) {
        if (element->recordType() == ButtonType)
            static_cast<GKnopf *>(element)->setValue<quint8>(GKnopf::SourceTypeByte, type);
    }
}

// Writes the palette's base colour into the pattern record and leaves the frame record as it came.
void InteractiveWindowHeader::adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const
{
    Q_UNUSED(frame)
    const QColor base = palette().color(QPalette::Base);
    RecordColour::setRgb(pattern, PatternRecord::Color, base);
}

// While embedded, the title is emptied and it and the window controls are hidden; the own button
// is not touched. m_embedded is set after the texts because the branch above needs the old value:
// false on a window that was not embedded leaves the text alone.
void InteractiveWindowHeader::setEmbedded(bool embedded)
{
    if (embedded)
        m_titleElement->setTextContent(QString());
    else if (m_embedded)
        m_titleElement->setTextContent(m_titleText);
    m_titleElement->updateGeometry();
    m_embedded = embedded;
    // The casts give the braced list one common type. Control buttons that were never built are
    // null and skipped.
    for (GElement *element : {static_cast<GElement *>(m_titleElement.get()),
                              static_cast<GElement *>(m_minimiseButton.get()),
                              static_cast<GElement *>(m_maximiseButton.get()),
                              static_cast<GElement *>(m_closeButton.get())}) {
        if (element)
            element->setHidden(embedded);
    }
    reorderElements();
}

void InteractiveWindowHeader::setWindowNumber(uint windowNumber)
{
    m_windowNumber = windowNumber;
    m_elementWidget->setWindowNumber(windowNumber);
}

// Both must agree, since the focus manager and the element widget each handle focus for the same
// elements.
void InteractiveWindowHeader::setFocusSuspended(bool suspended)
{
    m_focusManager->setSuspended(suspended);
    m_elementWidget->setFocusSuspended(suspended);
}

// Does nothing when the state is already right, so the button is not entered in the row twice. It
// does not lay out the row: the caller runs reorderElements() afterwards, as setWindowRecord()
// does.
void InteractiveWindowHeader::setOwnButtonVisible(bool visible)
{
    if (!m_ownButton || visible == m_ownButtonShown)
        return;
    m_ownButtonShown = visible;
    if (visible) {
        m_ownButton->setHidden(false);
        m_elementWidget->addElement(OwnButtonIndex, m_ownButton.get());
        m_focusManager->addElement(m_ownButton.get(), 0);
    } else {
        m_ownButton->setHidden(true);
        m_elementWidget->removeElement(OwnButtonIndex);
        m_focusManager->removeElement(static_cast<FrameFocusInterface *>(m_ownButton.get()));
    }
}

// Before buildWindowMenu(true) there is no menu, and the action is then not added.
void InteractiveWindowHeader::addWindowMenuAction(QAction *action)
{
    if (m_windowMenu)
        m_windowMenu->addActionSorted(action, false);
}

// Adds a menu entry for each control button that exists, with the button's picture. m_windowMenu
// must not be null. Without a parent widget the entries appear but are connected to nothing.
void InteractiveWindowHeader::fillControlEntries(bool withShortcut)
{
    QWidget *receiver = parentWidget();
    const struct
    {
        GKnopf *button;
        int text;
        // Resolved by name when connecting. All three are slots of QWidget, so any parent widget
        // has them.
        const char *slot;
    } controls[] = {{m_minimiseButton.get(), 127, SLOT(showMinimized())},
                    {m_maximiseButton.get(), 128, SLOT(showMaximized())},
                    {m_closeButton.get(), 180, SLOT(close())}};
    for (const auto &control : controls) {
        if (!control.button)
            continue;
        auto *action = new QAction(control.button->imageIcon(), text(control.text), m_windowMenu); // owned by the menu
        if (receiver)
            connect(action, SIGNAL(triggered()), receiver, control.slot);
        m_windowMenu->addActionSorted(action, false);
        if (withShortcut && control.button == m_closeButton.get())
            m_windowMenu->setShortcutIndex(m_windowMenu->actions().size() - 1, CloseKeyFunction);
    }
}

// With true, builds the menu and turns the own button into its opener; with false, makes the
// button a flat, disabled picture and keeps an existing menu. Call it after the control buttons
// exist, or their entries are missing, and with true only once, because each such call adds the
// entries again.
void InteractiveWindowHeader::buildWindowMenu(bool create)
{
    if (create) {
        if (!m_windowMenu) {
            m_windowMenu = new Menu(m_context, this); // owned by the header
            if (m_context)
                m_windowMenu->setMenuFont(m_context->font(HeaderMenuFontIndex, -1));
        }
        fillControlEntries(true);
        // These actions are children of the header, not of the menu, so QMenu::clear() takes them
        // out without deleting them and the member pointers stay valid. The control entries belong
        // to the menu and are deleted by it.
        const struct
        {
            QAction **action;
            int text;
            const char *icon;
            void (InteractiveWindowHeader::*slot)();
        } entries[] = {
            {&m_screenshotAction, 197, "ansicht", &InteractiveWindowHeader::processHardcopy},
            {&m_manualAction, 198, "hilfe", &InteractiveWindowHeader::processHelp3},
            {&m_tipsAction, 199, "info", &InteractiveWindowHeader::processHelp4},
            {&m_changesAction, 200, "aenderungen", &InteractiveWindowHeader::processHelp8},
        };
        for (const auto &entry : entries) {
            *entry.action = new QAction(IconContainer::builtInIcon(QString::fromLatin1(entry.icon)), text(entry.text), this); // owned by the header
            (*entry.action)->setToolTip(longText(entry.text));
            connect(*entry.action, &QAction::triggered, this, entry.slot);
            m_windowMenu->addActionSorted(*entry.action, false);
        }
        if (m_ownButton) {
            m_ownButton->setMenuIndicator(true);
            m_ownButton->setFlat(false);
            m_ownButton->setRecordToolTip(text(65));
            m_ownButton->setState(GKnopf::Normal);
        }
    } else if (m_ownButton) {
        m_ownButton->setFlat(true);
        m_ownButton->setMenuIndicator(false);
        m_ownButton->setRecordToolTip(QString());
        m_ownButton->setState(GKnopf::Disabled);
    }
    refreshOwnButtonLook();
}

// The menu marker and the flat look change the button's width, so the neighbours have to be placed
// again.
void InteractiveWindowHeader::refreshOwnButtonLook()
{
    if (!m_ownButton)
        return;
    m_ownButton->applyStateStyle();
    m_ownButton->updateGeometry();
    reorderElements();
}

// pos is in global coordinates. exec() runs its own event loop and returns when the menu closes,
// so other events can be handled in between.
void InteractiveWindowHeader::showWindowMenu(QPoint pos)
{
    if (!m_windowMenu)
        return;
    m_windowMenu->move(pos);
    m_windowMenu->exec(pos);
}

// Sends an e/2 event whose element field carries the kind of help. For a numbered window it leaves
// as sendEvent with the program's name as text; for window 0 the text is "krs" and the record goes
// straight to a program's connection. If there is none, the user gets a warning and nothing is
// sent.
void InteractiveWindowHeader::sendHelpRequest(uint kind)
{
    bcallTyp record;
    std::memset(record.bytes, 0, EventRecord::Size);
    record.setHeader(EventRecord::Size, 'e', 2);
    writeHeaderField<quint32>(record.bytes, EventRecord::Window, m_windowNumber);
    writeHeaderField<quint32>(record.bytes, EventRecord::Element, kind);
    record.bytes[EventRecord::Kind] = char(HelpEventKind);
    if (m_windowNumber != 0) {
        krsGlobals::writeTextField(m_context ? m_context->getAppName(int(m_windowNumber)) : QString(),
                                   record.bytes + EventRecord::Text, 256);
        emit sendEvent(record);
        return;
    }
    krsGlobals::writeTextField(QStringLiteral("krs"), record.bytes + EventRecord::Text, 256);
    // The connection of the header's own program: another program's may be closed or foreign.
    // The main window belongs to no program; its help goes over the first program's connection.
    const uint program = m_appId > 0 ? uint(m_appId) : FirstProgram;
    NetworkApp *app = m_context ? m_context->networkApp(program) : nullptr;
    Communicator *connection = app ? app->communicator() : nullptr;
    if (!connection) {
        if (m_context)
            emit m_context->showIssue(InteractionModel(201, krsGlobals::Warning));
        return;
    }
    // The connection can differ from one request to the next. Without this a record would also
    // reach every earlier one, or the same one several times.
    disconnect(this, &InteractiveWindowHeader::sendPackage, nullptr, nullptr);
    // Queued, so the record is copied and handled in the communicator's own event loop.
    connect(this, &InteractiveWindowHeader::sendPackage, connection,
            qOverload<bcallTyp>(&Communicator::sendPackage), Qt::QueuedConnection);
    emit sendPackage(record);
}

// Puts a picture of the whole window, or of the header if it has no parent, on the clipboard with
// its margin cut off. With m = 10, a grab of 800 x 600 becomes 779 x 579. A sound that fails to
// play does not stop it.
void InteractiveWindowHeader::processHardcopy()
{
    QString error;
    playSound(QStringLiteral("camera-shutter"), error);
    const int m = m_context ? m_context->mmToPixelX(m_context->screenshotMargin() + 1.0) : 0;
    QWidget *target = parentWidget() ? parentWidget() : this;
    const QPixmap whole = target->grab();
    const QPixmap cropped = whole.copy(m, m, whole.width() - 2 * m - 1, whole.height() - 2 * m - 1);
    QApplication::clipboard()->setPixmap(cropped);
}

// Switches the maximise button between its two looks, flag byte 3 with text 128 and 2 with text
// 129. It flips the stored look and does not ask the window for its state, so it must run once per
// change. The image is reloaded after the byte is set.
void InteractiveWindowHeader::toggleButtonSymbols(uint evsub)
{
    if (!m_maximiseButton || evsub != MaximiseEvsub)
        return;
    if (m_maximiseButton->value<quint8>(GKnopf::SymbolFlagsByte) & 0x01) {
        m_maximiseButton->setValue<quint8>(GKnopf::SymbolFlagsByte, 2);
        m_maximiseButton->setRecordToolTip(text(129));
    } else {
        m_maximiseButton->setValue<quint8>(GKnopf::SymbolFlagsByte, 3);
        m_maximiseButton->setRecordToolTip(text(128));
    }
    m_maximiseButton->loadIconImage();
    m_elementWidget->update();
}

void InteractiveWindowHeader::processModelUpdate(GlobalContext::ContextModelType modelType,
                                                 GlobalContext::ContextChangeType changeType,
                                                 QString dataName)
{
    Q_UNUSED(dataName)
    processModelUpdate(modelType, changeType);
}

void InteractiveWindowHeader::processModelUpdate(GlobalContext::ContextModelType modelType,
                                                 GlobalContext::ContextChangeType changeType)
{
    Q_UNUSED(changeType)
    // Model 9 is the text tables: the texts of the window controls follow the language.
    if (int(modelType) == 9)
        applyControlTexts();
}

// Tooltips and menu labels are stored as finished strings, so they are looked up again here.
// Reached by the text-table model and by the toolkit's language change.
void InteractiveWindowHeader::applyControlTexts()
{
    if (m_minimiseButton)
        m_minimiseButton->setRecordToolTip(text(127));
    if (m_maximiseButton)
        m_maximiseButton->setRecordToolTip(text(128));
    if (m_closeButton)
        m_closeButton->setRecordToolTip(text(180));
    if (m_ownButton && m_windowMenu) {
        m_windowMenu->clear();
        fillControlEntries(false);
        m_ownButton->setRecordToolTip(text(65));
    }
}

// Every event of the row's elements arrives here. Search elements and the own button are dealt
// with in the header and go no further; window controls and all other evsubs are passed on by
// notifyHeaderButtonTriggered. Records whose byte 5 is not 2 are passed on unread, as their fields
// cannot be taken for those of an event.
void InteractiveWindowHeader::processFeldEvent(bcallTyp event, bool logText, QString idString)
{
    if (quint8(event.bytes[5]) != 2) {
        emit notifyHeaderButtonTriggered(event);
        return;
    }
    const qint32 evsub = readHeaderField<qint32>(event.bytes, EventRecord::Element);
    // The coordinates travel as doubles and lose their fraction here. They become the menu
    // position, so they have to be global.
    const QPoint at(int(readHeaderField<double>(event.bytes, EventRecord::X1)),
                    int(readHeaderField<double>(event.bytes, EventRecord::Y1)));
    switch (evsub) {
    case SearchButtonEvsub:
        // Pressed means the search is already on, and a click then opens its menu; otherwise the
        // click switches the search on.
        if (m_searchButton && m_searchButton->state() == GKnopf::Pressed)
            showSearchMenu(at);
        else if (m_searchButton)
            showSearchField(true);
        return;
    case SearchFieldEvsub:
        if (quint8(event.bytes[EventRecord::Kind]) == PatternChanged)
            emit searchPatternChanged(krsGlobals::readTextField(event.bytes + EventRecord::Text, 256));
        return;
    case MinimiseEvsub:
    case CloseEvsub:
        emit notifyHeaderButtonTriggered(event);
        return;
    case MaximiseEvsub:
        // The look changes first, so receivers of the signal already find the new state.
        toggleButtonSymbols(MaximiseEvsub);
        emit notifyHeaderButtonTriggered(event);
        return;
    case OwnButtonEvsub:
        showWindowMenu(at);
        return;
    default:
        break;
    }
    if (m_context && m_context->getLogger()) {
        QString line = QStringLiteral("header-gelement send eevent: evnr = %1, evsub = %2")
                           .arg(readHeaderField<quint32>(event.bytes, EventRecord::Window))
                           .arg(evsub);
        if (!idString.isEmpty())
            line += QStringLiteral(" (") + idString + QStringLiteral(") ");
        line += QStringLiteral(", parlayevnr = %1, evtyp = %2, evfkt = %3")
                    .arg(readHeaderField<qint32>(event.bytes, EventRecord::Layout))
                    .arg(readHeaderField<quint8>(event.bytes, EventRecord::Source))
                    .arg(readHeaderField<quint8>(event.bytes, EventRecord::Kind));
        const QString text = krsGlobals::readTextField(event.bytes + EventRecord::Text, 256);
        // The content of a field is written to the log only if the sender allows it through
        // logText.
        if (logText && !text.isEmpty())
            line += QStringLiteral(", text = '") + text + QLatin1Char('\'');
        m_context->getLogger()->log(line, krsGlobals::Debug);
    }
    emit notifyHeaderButtonTriggered(event);
}

// Uses one icon name for the record, the first image and m_iconUsers, so a later delivery of that
// icon replaces the picture.
void InteractiveWindowHeader::buildSearchButton()
{
    char record[ButtonRecordSize];
    emptyButtonRecord(record);
    record[GKnopf::DisplayFlagsByte] = char(GKnopf::IconImage | GKnopf::Frame);
    record[GKnopf::ShortcutByte] = char(SearchKeyFunction);
    writeHeaderField<qint32>(record, HeaderButtonEvsub, SearchButtonEvsub);
    const QString name = QStringLiteral("suchen_filtern_lokal");
    krsGlobals::writeTextField(name, record + HeaderButtonIconName, 32);
    m_searchButton = buttonFromRecord(record);
    m_searchButton->setRecordToolTip(text(320));
    if (IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr)
        m_searchButton->setImage(icons->icon(name).pixmap(64, 64).toImage());
    m_iconUsers.insert(name, m_searchButton.get());
}

void InteractiveWindowHeader::buildSearchField()
{
    m_searchField = std::make_unique<GFeld>(m_context, m_appId);
    // This is the field's own buffer, so the bytes below change the field directly;
    // prepareHeaderElement() then makes it take them over.
    char *record = m_searchField->getPackage();
    record[9] = 4;
    record[10] = 2;
    record[11] = 1;
    record[13] = 16;
    record[15] = 1;
    record[22] = 15;
    // The field starts hidden: showSearchField() writes 0 to this byte to show it and 1 to hide
    // it.
    record[23] = 1;
    record[204] = 'X';
    writeHeaderField<qint32>(record, HeaderFieldEvsub, SearchFieldEvsub);
    krsGlobals::writeTextField(text(319), record + FieldShortText, 64);
    m_searchField->setText(5, 0, text(319));
    prepareHeaderElement(m_searchField.get());
    m_searchField->setIndent(m_elementGap.width());
    m_searchField->setParentWidget(m_elementWidget);
}

// Can be called again without harm, because button and field are each made only if missing. The
// field is not shown yet; that is up to showSearchField().
void InteractiveWindowHeader::createSearchField()
{
    if (!m_searchButton) {
        buildSearchButton();
        placeInRow(SearchButtonIndex, m_searchButton.get(), -1);
    }
    if (m_searchField)
        return;
    buildSearchField();
    placeInRow(SearchFieldIndex, m_searchField.get(), -1);
    m_feldManager->addFeld(m_searchField.get());
    // processSearchSettings() may have run before the field existed; the text it stored is entered
    // now.
    if (!m_searchText.isEmpty())
        processSearchPatternChanged(m_searchText);
    reorderElements();
}

// Switches the search on or off; without a search button it does nothing. Hiding leaves the typed
// text in the field, so switching on again sends the same pattern.
void InteractiveWindowHeader::showSearchField(bool show)
{
    if (!m_searchButton)
        return;
    if (show) {
        if (m_searchField) {
            m_searchField->setValue<quint8>(23, 0);
            m_searchField->applyRecord();
            m_searchField->setHidden(false);
            m_searchField->updateGeometry();
        }
        m_searchButton->setState(GKnopf::Pressed);
        m_searchButton->setMenuIndicator(true);
        m_searchButton->updateGeometry();
        // The order matters to receivers: first that the search is on, then whether it filters or
        // searches, and last the pattern, which is left out when empty.
        emit searchStateChanged(SearchInterface::SearchOn);
        emit searchModeChanged(m_filterMode ? SearchInterface::Filter : SearchInterface::Search);
        if (m_searchField && !m_searchField->inputText().isEmpty())
            emit searchPatternChanged(m_searchField->inputText());
    } else {
        if (m_searchField) {
            m_searchField->setValue<quint8>(23, 1);
            m_searchField->setHidden(true);
        }
        m_searchButton->setMenuIndicator(false);
        m_searchButton->updateGeometry();
        m_searchButton->setState(GKnopf::Normal);
        emit searchStateChanged(SearchInterface::SearchOff);
    }
    // The field and the menu marker change the room needed, so the row is laid out after both.
    m_searchButton->applyStateStyle();
    reorderElements();
    m_elementWidget->update();
}

// Built anew at each opening, so check marks, columns, language and font are current. Each entry
// carries a number that processSearchAction() evaluates: 0 to 4 are fixed, and columns follow from
// 5.
void InteractiveWindowHeader::showSearchMenu(QPoint pos)
{
    delete m_searchMenu;
    m_searchMenu = new Menu(m_context, this); // owned by the header
    if (m_context)
        m_searchMenu->setMenuFont(m_context->font(HeaderMenuFontIndex, -1));
    connect(m_searchMenu, &QMenu::triggered, this, &InteractiveWindowHeader::processSearchAction);
    const auto add = [this](const QString &label, const QString &tip, int data, bool checkable,
                            bool checked, int shortcut) {
        auto *action = new QAction(label, m_searchMenu); // owned by the menu
        action->setToolTip(tip);
        action->setData(data);
        action->setCheckable(checkable);
        action->setChecked(checked);
        m_searchMenu->addActionSorted(action, false);
        if (shortcut)
            m_searchMenu->setShortcutIndex(m_searchMenu->actions().size() - 1, shortcut);
    };
    add(text(324), longText(324), 4, false, false, 0);
    add(text(321), longText(321), 0, true, m_filterMode, 0);
    add(text(326), longText(326), 1, true, m_searchFlags & 0x02, 0);
    add(text(322), longText(322), 2, false, false, FindNextKeyFunction);
    add(text(323), longText(323), 3, false, false, FindPreviousKeyFunction);
    for (int i = 0; i < m_searchColumns.size(); ++i) {
        const QString column = QLatin1Char('\'') + m_searchColumns.at(i) + QStringLiteral("' ");
        // Columns count from 0 here but from 1 in m_searchSection: the second column, i = 1, has
        // number 6 and is checked when the section is 2.
        add(column + text(325), column + longText(325), 5 + i, true,
            m_searchSection == uint(i + 1), 0);
    }
    m_searchMenu->move(pos);
    m_searchMenu->exec(pos);
}

// Entry 4 shows or hides the field and ends here. The others are sent out by number.
void InteractiveWindowHeader::processSearchAction(QAction *action)
{
    if (!action)
        return;
    const int data = action->data().toInt();
    if (data == 4) {
        showSearchField(!(m_searchField && !m_searchField->isElementHidden()
                          && m_searchButton && m_searchButton->state() == GKnopf::Pressed));
        return;
    }
    // The mode is flipped here as well as reported, so that the next menu and showSearchField()
    // agree with the receiver.
    if (data == 0)
        m_filterMode = !m_filterMode;
    emit searchActionTriggered(data);
}

// Packs the text into a field text record, so it enters the field by the same path as content from
// the server.
void InteractiveWindowHeader::processSearchPatternChanged(QString value)
{
    if (!m_searchField)
        return;
    ZWQbcgfeldtx record;
    record.setValue<qint32>(FieldTextRecord::Element, SearchFieldEvsub);
    record.setText(FieldTextRecord::Content, 0, value);
    bool focusIt = false;
    m_searchField->applyFeldtx(record, &focusIt);
}

// Stores the settings even while no field exists; createSearchField() picks the text up later.
// Flag 0x01 is filter mode, 0x02 the check mark of entry 1, and 0x04 opens the search at once:
// 0x05 opens it in filter mode. Everything is stored first because showSearchField() announces the
// mode.
void InteractiveWindowHeader::processSearchSettings(QStringList columns, uint flag, uint nr,
                                                    QString searchText)
{
    m_searchColumns = columns;
    m_searchFlags = flag;
    m_filterMode = flag & 0x01;
    m_searchSection = nr;
    m_searchText = searchText;
    if (m_searchField)
        processSearchPatternChanged(searchText);
    if (flag & 0x04)
        showSearchField(true);
}

// Sections arrive counted from 0 and are stored plus one, so that 0 can mean none: section 2
// becomes 3.
void InteractiveWindowHeader::sectionSelectedForSearch(int section, bool selected)
{
    m_searchSection = selected ? uint(section + 1) : 0;
}

bool InteractiveWindowHeader::event(QEvent *event)
{
    // The toolkit tells every widget when the program's language changed.
    if (event->type() == QEvent::LanguageChange)
        applyControlTexts();
    if (event->type() != QEvent::ToolTip)
        return QFrame::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    // The event's position is relative to the header, while elements expect that of the element
    // widget.
    const QPoint inside = help->pos() - m_elementWidget->pos();
    const QMap<int, GElement *> row = m_elementWidget->elements();
    // While the window is a tab its title, window controls and own button give no tooltip; a
    // hidden element keeps its last place, where it must not answer for what is drawn there now.
    const QList<GElement *> outsideTabsOnly = {m_titleElement.get(), m_minimiseButton.get(),
                                               m_maximiseButton.get(), m_closeButton.get(),
                                               m_ownButton.get()};
    for (GElement *element : row) {
        if (element->isElementHidden() || (m_embedded && outsideTabsOnly.contains(element)))
            continue;
        QString tip;
        if (element->hasToolTip() && element->toolTipAt(inside, &tip)) {
            QToolTip::showText(help->globalPos(), tip, this);
            return true;
        }
    }
    // No element answered: a tooltip still on screen is taken away, and the ignored event goes on
    // to the parent widget.
    QToolTip::hideText();
    event->ignore();
    return true;
}

// A widget without a cursor of its own shows that of its window, so a cursor still set there would
// remain visible over the header.
void InteractiveWindowHeader::enterEvent(QEvent *event)
{
    if (window())
        window()->unsetCursor();
    QFrame::enterEvent(event);
}

// Does the same as a click on the maximise button, and therefore nothing more than the base class
// when there is none. The look changes before the signal goes out.
void InteractiveWindowHeader::mouseDoubleClickEvent(QMouseEvent *event)
{
    QFrame::mouseDoubleClickEvent(event);
    if (!m_maximiseButton)
        return;
    toggleButtonSymbols(MaximiseEvsub);
    emit notifyHeaderDoubleClicked();
}

// Elements on the right hang on the right edge and the title fills the rest, so each new width
// needs a new layout.
void InteractiveWindowHeader::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    reorderElements();
}
