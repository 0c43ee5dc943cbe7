/*
 * Builds and runs a window's title bar from raw byte records: a window record supplies the title
 * texts and flags, and a block of fixed-size entries supplies the buttons. Title and buttons share
 * one ordered row keyed by index, with the title at its own index, left buttons counted from 1 and
 * right buttons from just after the title. Layout is computed in millimetres and converted to
 * pixels for painting and hit testing, so a change of size, font, visibility or content has to
 * pass through reorderElements before positions are valid again. Later records change or replace
 * single buttons, found by their evsub. A mouse release over a button that is not disabled is
 * packed into an event record and leaves through notifyHeaderButtonTriggered.
 */
#include "view/interactivewindowheader.h"

#include "model/iconcontainer.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/focusmanager.h"
#include "view/gknopf.h"

#include <QFontMetrics>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPalette>
#include <QToolTip>

#include <cstring>

namespace {

// Window part bc_wwin.
constexpr int WwinNumber = 0;
constexpr int WwinKind = 12;
constexpr int WwinFrameFlags = 7;
constexpr int WwinButtonCount = 13;
// The title field is 128 bytes wide and ends where the tooltip starts (72 + 128 = 200).
constexpr int WwinTitle = 72;
constexpr int WwinTooltip = 200;
constexpr int EntrySize = 200;
constexpr int MaxEntries = 12;

// Header-button entry.
constexpr int EntryFlags = 0;
constexpr int EntryValue = 4;
constexpr int EntryName = 8;
// Despite the name, these 32 bytes are copied into the button's caption when entry flag 0x08 is
// set.
constexpr int EntryImage = 40;
// Becomes the button's tooltip. The field runs up to the key byte, so 127 bytes may be copied (72
// + 127 = 199).
constexpr int EntryText = 72;
constexpr int EntryKey = 199;

// Button record g/2.
constexpr int ButtonState = 10;
constexpr int ButtonDisplay = 14;
constexpr int ButtonSymbol = 17;
constexpr int ButtonSymbolFlags = 18;
constexpr int ButtonKey = 20;
constexpr int ButtonSource = 27;
constexpr int ButtonRotation = 36;
constexpr int ButtonEvsub = 48;
constexpr int ButtonLayout = 56;
constexpr int ButtonIconName = 112;
constexpr int ButtonCaption = 240;
constexpr int ButtonTooltip = 272;
// Bits of the byte at ButtonDisplay. They decide both the width reserved in elementSizeMm and what
// paintEvent draws, so the two methods have to agree on them.
constexpr quint8 DisplayIcon = 0x01;
constexpr quint8 DisplayCaption = 0x02;
constexpr quint8 DisplayFrame = 0x08;
constexpr quint8 DisplaySymbol = 0x10;
// Values of the byte at ButtonState. A disabled button is still laid out and painted but ignores
// clicks; a hidden one gives up its place in the row.
constexpr quint8 StateDisabled = 3;
constexpr quint8 StateHidden = 4;

// Button-state record g/3.
constexpr int StateValue = 8;
constexpr int StateButton = 20;

// Event record e/2.
constexpr int EventSize = 368;
constexpr int EventWindow = 8;
constexpr int EventSub = 12;
constexpr int EventSource = 16;
// A single byte, set to 3 for a click. The text itself lies at EventTextField and fills the record
// to its end (112 + 256 = 368).
constexpr int EventText = 17;
constexpr int EventKind = 18;
constexpr int EventLayout = 28;
constexpr int EventReleaseWindow = 32;
constexpr int EventButton = 36;
constexpr int EventSub2 = 64;
constexpr int EventLayout2 = 68;
constexpr int EventX = 80;
constexpr int EventY = 88;
constexpr int EventTextField = 112;
constexpr quint8 HeaderClickKind = 10;

// Gaps between header elements in millimetres.
const QSizeF ElementGap(1.0, 0.5);

// Copies the bytes instead of casting the pointer, because a char buffer guarantees no alignment
// for T. The value is taken in host byte order, and the caller must ensure that offset + sizeof(T)
// lies inside the buffer.
template <typename T>
T readAt(const char *bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof(T));
    return value;
}

template <typename T>
void writeAt(char *bytes, int offset, T value)
{
    std::memcpy(bytes + offset, &value, sizeof(T));
}

// Copies exactly width bytes and adds no terminator, so both buffers must hold that many. A
// shorter text stays terminated only through the zero bytes already in the field.
void copyText(char *target, const char *source, int width)
{
    std::memcpy(target, source, size_t(width));
}

} // namespace

// Starts hidden and with an empty row: the title element does not exist until clearHeaderElements
// has run once, directly or through setWindowRecord. Code that runs earlier has to look the title
// up instead of assuming it is there.
InteractiveWindowHeader::InteractiveWindowHeader(uint windowNumber, GlobalContext *context,
                                                 bool noOwnButton, QWidget *parent)
    : QFrame(parent), m_windowNumber(windowNumber), m_context(context),
      m_noOwnButton(noOwnButton), m_headerSizeHint(-1, 0), m_headerMinimumSizeHint(-1, 0),
      m_elementGap(ElementGap)
{
    setFrameShape(QFrame::StyledPanel);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setAutoFillBackground(true);
    // An explicit minimum width takes precedence over minimumSizeHint in a layout, so a long title
    // cannot keep the window from becoming narrow. The title is elided instead.
    setMinimumWidth(1);
    setMouseTracking(true);
    m_focusManager = new FocusManager(context, this); // owned by the header
    m_focusManager->setObjectName(QStringLiteral("Header Fokusmanager evnr = ")
                                  + QString::number(windowNumber));
    connect(m_focusManager, &FocusManager::sendEvent, this, &InteractiveWindowHeader::sendEvent);
    if (context)
        connect(context, &GlobalContext::notifyIconReceived, this,
                &InteractiveWindowHeader::processIconUpdate, Qt::UniqueConnection);
    hide();
}

// Defined here because the row owns its buttons through unique_ptr, whose deletion needs the
// complete GKnopf type that the header only declares. The focus manager is a child object and is
// destroyed later by the base class, so it can still be used in this body.
InteractiveWindowHeader::~InteractiveWindowHeader()
{
    clearHeaderElements();
}

QFont InteractiveWindowHeader::titleFont() const
{
    return m_context ? m_context->font(m_titleFontIndex, -1) : font();
}

QFont InteractiveWindowHeader::buttonFont() const
{
    return m_context ? m_context->font(GKnopf::DefaultFontIndex, -1) : font();
}

// Translates a 200-byte header entry into a full button record, so that header buttons are
// ordinary GKnopf objects. The position n in the entry block becomes the evsub, by which clicks
// are reported and later state or replacement records find the button. Fields that are not written
// stay zero.
std::unique_ptr<GKnopf> InteractiveWindowHeader::buildEntryButton(const char *entry, int n) const
{
    char record[ButtonRecordSize] = {};
    writeAt<quint32>(record, 0, ButtonRecordSize);
    record[4] = 'g';
    record[5] = 2;
    // The low byte holds the option bits, the high byte the symbol code. For example 0x4105 means
    // left side (0x01), symbol shown (0x04) and symbol code 0x41.
    const quint16 flags = readAt<quint16>(entry, EntryFlags);
    quint8 display = DisplayFrame;
    if (flags & 0x02) {
        copyText(record + ButtonIconName, entry + EntryName, 32);
        display |= DisplayIcon;
    }
    if (flags & 0x08) {
        copyText(record + ButtonCaption, entry + EntryImage, 32);
        display |= DisplayCaption;
    }
    if (flags & 0x04) {
        writeAt<float>(record, ButtonRotation, readAt<float>(entry, EntryValue));
        record[ButtonSymbol] = char(flags >> 8);
        record[ButtonSymbolFlags] = 3;
        display |= DisplaySymbol;
    }
    record[ButtonDisplay] = char(display);
    copyText(record + ButtonTooltip, entry + EntryText, 127);
    record[ButtonKey] = entry[EntryKey];
    record[ButtonSource] = char(m_eventSourceType);
    writeAt<qint32>(record, ButtonEvsub, n);
    return std::make_unique<GKnopf>(record, m_context, -1);
}

// Rebuilds the whole header. The old row is cleared first, which also recreates the title element,
// and then the entries are sorted into the sides. With three entries where 0 and 2 carry flag 0x01
// and 1 does not, entry 0 gets row index 1, entry 2 gets 2 and entry 1 gets 13. A null window
// record leaves everything as it was; null buttons give a header with the title alone.
void InteractiveWindowHeader::setWindowRecord(const char *wwin, const char *buttons)
{
    if (!wwin)
        return;
    clearHeaderElements();
    setTitelTexts(krsGlobals::readTextFieldUtf8(wwin + WwinTitle, 128),
                  krsGlobals::readTextFieldUtf8(wwin + WwinTooltip, 256));
    m_windowKind = readAt<qint8>(wwin, WwinKind);
    // The block holds twelve entries; a larger count from the wire must not read past them.
    const int count = buttons ? qMin<int>(readAt<quint8>(wwin, WwinButtonCount), MaxEntries) : 0;
    int left = 0;
    // Right-hand buttons are collected first and numbered after the loop. They keep their entry
    // order, and since a higher index lies further right, that is also their order on screen.
    std::vector<std::unique_ptr<GKnopf>> right;
    for (int n = 0; n < count; ++n) {
        const char *entry = buttons + n * EntrySize;
        std::unique_ptr<GKnopf> button = buildEntryButton(entry, n);
        if (readAt<quint16>(entry, EntryFlags) & 0x01) {
            ++left;
            // Maps the evsub to the row index. The two differ, because the evsub counts entries
            // from 0 across both sides while the row index depends on the side.
            m_elementIndexes.insert(n, left);
            m_row[left].button = std::move(button);
        } else {
            right.push_back(std::move(button));
        }
    }
    int index = m_titleIndex;
    for (auto &button : right) {
        ++index;
        m_elementIndexes.insert(button->value<qint32>(ButtonEvsub), index);
        m_row[index].button = std::move(button);
    }
    for (auto &entry : m_row) {
        if (entry.second.button)
            entry.second.hidden = entry.second.button->value<quint8>(ButtonState) == StateHidden;
    }
    const quint8 frameFlags = readAt<quint8>(wwin, WwinFrameFlags);
    Q_UNUSED(WwinNumber)
    reorderElements();
    calculateSizeHint();
    // Without frame flag 0x01 and without buttons the header is shown nowhere. Flags 0x04 with no
    // buttons therefore give 0, while 0x05, or 0x04 with one button, gives both the outside and
    // the inside bit.
    if (!(frameFlags & 0x01) && count == 0)
        m_headerFlags = 0;
    else
        m_headerFlags = ShownOutsideTabs | ((frameFlags & 0x04) ? ShownInsideTabs : 0);
}

// Destroys all buttons, so pointers obtained from buttonAt are invalid afterwards. The focus
// manager is cleared first, while the buttons still exist.
void InteractiveWindowHeader::clearHeaderElements()
{
    if (m_focusManager)
        m_focusManager->clear();
    m_row.clear();
    m_elementIndexes.clear();
    m_titleIndex = DefaultTitleIndex;
    // The subscript alone creates the title element: no button, not hidden, empty rectangle. A
    // null button is what marks the title in the layout and paint code.
    m_row[m_titleIndex];
    if (m_shownTitle.isEmpty())
        hide();
}

QList<int> InteractiveWindowHeader::rowIndexes() const
{
    QList<int> indexes;
    for (const auto &entry : m_row)
        indexes.append(entry.first);
    return indexes;
}

int InteractiveWindowHeader::evsubAt(int index) const
{
    const GKnopf *button = buttonAt(index);
    return button ? button->value<qint32>(ButtonEvsub) : -1;
}

const GKnopf *InteractiveWindowHeader::buttonAt(int index) const
{
    const auto it = m_row.find(index);
    return it == m_row.end() ? nullptr : it->second.button.get();
}

// Gives an empty rectangle for an unknown index or without a context. A hidden element keeps the
// rectangle of its last layout, so callers must check the hidden flag themselves.
QRect InteractiveWindowHeader::elementRect(int index) const
{
    const auto it = m_row.find(index);
    if (it == m_row.end() || !m_context)
        return QRect();
    const QRectF &mm = it->second.rectMm;
    return QRect(m_context->mmToPixelX(mm.x()), m_context->mmToPixelY(mm.y()),
                 m_context->mmToPixelX(mm.width()), m_context->mmToPixelY(mm.height()));
}

// The height comes from the title font for buttons too, so the whole row is equally high. With a 4
// mm font and 0.5 mm gap it is 5 mm.
QSizeF InteractiveWindowHeader::elementSizeMm(const Element &element) const
{
    if (!m_context)
        return QSizeF();
    const QFontMetrics titleMetrics(titleFont());
    const double height = m_context->pixelToMmY(titleMetrics.height()) + 2 * m_elementGap.height();
    if (!element.button)
        return QSizeF(m_context->pixelToMmX(titleMetrics.horizontalAdvance(m_shownTitle)), height);
    const quint8 display = element.button->value<quint8>(ButtonDisplay);
    double width = 0.0;
    // Icon and symbol share one square cell, so the width is added once even if both bits are set;
    // paintEvent draws at most one of them.
    if (display & (DisplayIcon | DisplaySymbol))
        width += height;
    if (display & DisplayCaption) {
        const QFontMetrics metrics(buttonFont());
        // One average character of spare width keeps the caption from filling its cell completely.
        width += m_context->pixelToMmX(metrics.horizontalAdvance(element.button->caption())
                                       + metrics.averageCharWidth());
    }
    // A button is at least square, even with neither image nor caption.
    return QSizeF(qMax(width, height), height);
}

// Places the left buttons from the left edge, the right buttons from the right edge inwards, and
// gives the title what remains. In a 100 mm header with a 5 mm button on each side, the left one
// starts at 1 and the right one at 94. The title then starts at 7 and is 94 - 7 - 1 = 86 mm wide.
// Hidden elements are skipped, so their neighbours close up.
void InteractiveWindowHeader::reorderElements()
{
    if (!m_context)
        return;
    double right = m_context->pixelToMmX(width());
    double left = m_elementGap.width();
    const double y = m_elementGap.height();
    for (auto it = m_row.begin(); it != m_row.end() && it->first < m_titleIndex; ++it) {
        if (it->second.hidden)
            continue;
        const QSizeF size = elementSizeMm(it->second);
        it->second.rectMm = QRectF(QPointF(left, y), size);
        left += m_elementGap.width() + size.width();
    }
    const int smallest = m_row.empty() ? 0 : m_row.begin()->first;
    // Walks backwards from the highest index, which belongs at the outer right edge, and stops at
    // the title.
    for (auto it = m_row.end(); it != m_row.begin();) {
        --it;
        if (it->first <= m_titleIndex || it->first == smallest)
            break;
        if (it->second.hidden)
            continue;
        const QSizeF size = elementSizeMm(it->second);
        right -= m_elementGap.width() + size.width();
        it->second.rectMm = QRectF(QPointF(right, y), size);
    }
    auto title = m_row.find(m_titleIndex);
    if (title != m_row.end() && !title->second.hidden && !m_shownTitle.isEmpty()) {
        const QSizeF size = elementSizeMm(title->second);
        // Clamped to zero, since in a narrow header the two groups of buttons can meet and leave a
        // negative width.
        title->second.rectMm = QRectF(left, y, qMax(0.0, right - left - m_elementGap.width()), size.height());
    }
    update();
}

// Must follow changes of fonts, content or visibility, because the layout system reads only the
// stored hints. A 5 mm row gives a height of 2 * 0.5 + 5 = 6 mm.
void InteractiveWindowHeader::calculateSizeHint()
{
    if (!m_context)
        return;
    double sum = 0.0;
    double maxHeight = 0.0;
    int textWidth = 0;
    for (const auto &entry : m_row) {
        const Element &element = entry.second;
        if (element.hidden)
            continue;
        const QSizeF size = elementSizeMm(element);
        if (!element.button)
            textWidth = m_context->mmToPixelX(size.width());
        else
            sum += m_elementGap.width() + size.width();
        maxHeight = qMax(maxHeight, size.height());
    }
    // A width of -1 states no preference; the expanding size policy lets the header take the
    // available width.
    m_headerSizeHint = QSize(-1, m_context->mmToPixelY(2 * m_elementGap.height() + maxHeight));
    m_headerMinimumSizeHint = QSize(textWidth + m_context->mmToPixelX(sum), m_headerSizeHint.height());
    updateGeometry();
}

// Sets the state of the button with the record's evsub and returns false if there is none, so the
// caller can tell that the record was not meant for this header.
bool InteractiveWindowHeader::processButtonState(const char *gknopfsta)
{
    if (!gknopfsta)
        return false;
    const qint32 evsub = readAt<qint32>(gknopfsta, StateButton);
    for (auto &entry : m_row) {
        Element &element = entry.second;
        if (element.button && element.button->value<qint32>(ButtonEvsub) == evsub) {
            const quint8 state = readAt<quint8>(gknopfsta, StateValue);
            element.button->setValue<quint8>(ButtonState, state);
            const bool hidden = state == StateHidden;
            // The layout depends only on whether the button is hidden. Other state changes, such
            // as disabling, need just a repaint.
            if (hidden != element.hidden) {
                element.hidden = hidden;
                reorderElements();
                calculateSizeHint();
            }
            update();
            return true;
        }
    }
    return false;
}

// Returns true only if a button was replaced. A record for an evsub without a button in this
// header is refused and creates nothing.
bool InteractiveWindowHeader::processHeaderElement(ZWQobject *package, QString &errMessage)
{
    Q_UNUSED(errMessage)
    if (!package || package->cmgr() != 'g')
        return false;
    // Button change records replace the header button of the same evsub.
    if (package->cmd() == 2 && package->value<quint8>(8) == 3) {
        const qint32 evsub = package->value<qint32>(ButtonEvsub);
        const auto index = m_elementIndexes.constFind(evsub);
        if (index == m_elementIndexes.constEnd() || m_row.count(*index) == 0)
            return false;
        Element &element = m_row[*index];
        // The old button is deleted here, which invalidates pointers from buttonAt. The source
        // type belongs to the header and not to the package, so it has to be written again, or
        // later clicks would report the package's value.
        element.button = std::make_unique<GKnopf>(package->getPackage(), m_context, -1);
        element.button->setValue<quint8>(ButtonSource, m_eventSourceType);
        element.hidden = element.button->value<quint8>(ButtonState) == StateHidden;
        reorderElements();
        calculateSizeHint();
        return true;
    }
    return false;
}

void InteractiveWindowHeader::setTitleFont(int fontIndex)
{
    m_titleFontIndex = fontIndex;
    reorderElements();
    calculateSizeHint();
}

// An empty tooltip leaves the previous one in place. Exactly one notifyHeaderTextsChanged is
// emitted either way, from here or from setTitelTooltip.
void InteractiveWindowHeader::setTitelTexts(QString text, QString tooltip)
{
    m_titleText = text;
    m_shownTitle = isVisible() && m_embedded ? QString() : text;
    reorderElements();
    if (!tooltip.isEmpty())
        setTitelTooltip(tooltip);
    else
        emit notifyHeaderTextsChanged(m_windowNumber, text, m_titleTooltip);
}

void InteractiveWindowHeader::setTitelTooltip(QString tooltip)
{
    m_titleTooltip = tooltip;
    emit notifyHeaderTextsChanged(m_windowNumber, m_shownTitle, tooltip);
}

// Keeps the name even when no icon can be fetched, because processIconUpdate compares against it
// and calls this method again once that icon arrives.
void InteractiveWindowHeader::setWindowIcon(QString iconName)
{
    m_iconName = iconName;
    if (iconName.isEmpty() || !m_context || !m_context->getIconContainer()) {
        setIcon(QIcon());
        return;
    }
    setIcon(m_context->getIconContainer()->iconWithContext(
        iconName, QStringLiteral("Windowheader, evnr= ") + QString::number(m_windowNumber)));
}

void InteractiveWindowHeader::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
    emit notyfyHeaderIconChanged();
}

void InteractiveWindowHeader::processIconUpdate(QString iconName)
{
    if (!iconName.isEmpty() && iconName == m_iconName)
        setWindowIcon(iconName);
    // Repaints for other icon names too: paintEvent fetches button icons by name each time, so a
    // repaint is enough to show one that has just arrived.
    update();
}

// Returns the name of the window icon, not the title text; the default applies while no icon name
// is set.
QString InteractiveWindowHeader::tabName(QString defaultName) const
{
    return m_iconName.isEmpty() ? defaultName : m_iconName;
}

void InteractiveWindowHeader::setHeaderMode(int mode)
{
    Q_UNUSED(mode)
}

void InteractiveWindowHeader::updateElementColors()
{
    update();
}

void InteractiveWindowHeader::recalculateElements()
{
    m_elementGap = ElementGap;
    reorderElements();
    calculateSizeHint();
    update();
}

void InteractiveWindowHeader::updateElementFonts()
{
    reorderElements();
    calculateSizeHint();
    update();
}

// Clicks take the source type from the button record, so the existing buttons must be updated
// along with the member that new buttons are built from.
void InteractiveWindowHeader::setEventSourceType(uchar type)
{
    if (type == m_eventSourceType)
        return;
    m_eventSourceType = type;
    for (auto &entry : m_row) {
        if (entry.second.button)
            entry.second.button->setValue<quint8>(ButtonSource, type);
    }
}

// Writes the palette's base colour as three consecutive floats from 0 to 1, at offsets 20, 24 and
// 28 of the pattern record. The frame record stays unchanged.
void InteractiveWindowHeader::adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const
{
    Q_UNUSED(frame)
    const QColor base = palette().color(QPalette::Base);
    constexpr int PatternColor = 20;
    pattern.setValue<float>(PatternColor, float(base.redF()));
    pattern.setValue<float>(PatternColor + 4, float(base.greenF()));
    pattern.setValue<float>(PatternColor + 8, float(base.blueF()));
}

// The shown title is emptied while m_titleText keeps the full text, from which it is restored on
// leaving the embedded state. The test for that needs the old m_embedded, so the member is
// assigned only afterwards.
void InteractiveWindowHeader::setEmbedded(bool embedded)
{
    if (embedded)
        m_shownTitle.clear();
    else if (m_embedded)
        m_shownTitle = m_titleText;
    m_embedded = embedded;
    auto title = m_row.find(m_titleIndex);
    if (title != m_row.end())
        title->second.hidden = embedded;
    reorderElements();
}

// Returns -1 when no visible element lies under the position. No button is stored under -1, so the
// result can go straight to buttonAt, which then returns null.
int InteractiveWindowHeader::elementAt(const QPoint &pos) const
{
    for (const auto &entry : m_row) {
        if (!entry.second.hidden && elementRect(entry.first).contains(pos))
            return entry.first;
    }
    return -1;
}

// Only the release position counts; where the button was pressed is not checked. Releases over the
// title, a gap or a disabled button send nothing.
void InteractiveWindowHeader::mouseReleaseEvent(QMouseEvent *event)
{
    QFrame::mouseReleaseEvent(event);
    const int index = elementAt(event->pos());
    const GKnopf *button = buttonAt(index);
    if (!button || button->value<quint8>(ButtonState) == StateDisabled)
        return;
    bcallTyp record;
    char *bytes = record.bytes;
    record.setHeader(EventSize, 'e', 2);
    const qint32 evsub = button->value<qint32>(ButtonEvsub);
    const qint32 layout = button->value<qint32>(ButtonLayout);
    writeAt<quint32>(bytes, EventWindow, m_windowNumber);
    writeAt<qint32>(bytes, EventSub, evsub);
    writeAt<quint8>(bytes, EventSource, button->value<quint8>(ButtonSource));
    writeAt<quint8>(bytes, EventText, 3);
    writeAt<quint8>(bytes, EventKind, HeaderClickKind);
    writeAt<qint32>(bytes, EventLayout, layout);
    writeAt<quint32>(bytes, EventReleaseWindow, m_windowNumber);
    // Left is 1, right is 2, and other mouse buttons are reported as 3.
    const quint8 mouseButton = event->button() == Qt::LeftButton ? 1
        : event->button() == Qt::RightButton                   ? 2
                                                                : 3;
    writeAt<quint8>(bytes, EventButton, mouseButton);
    writeAt<qint32>(bytes, EventSub2, evsub);
    writeAt<qint32>(bytes, EventLayout2, layout);
    // Screen coordinates, stored as doubles, not positions within the header.
    writeAt<double>(bytes, EventX, event->globalPos().x());
    writeAt<double>(bytes, EventY, event->globalPos().y());
    processFeldEvent(record);
}

void InteractiveWindowHeader::processFeldEvent(bcallTyp event, bool logText, QString idString)
{
    // The offsets read below apply to event records of number 2, so others are passed on without
    // being logged.
    if (quint8(event.bytes[5]) != 2) {
        emit notifyHeaderButtonTriggered(event);
        return;
    }
    const qint32 evsub = readAt<qint32>(event.bytes, EventSub);
    // Evsubs 100 and 102 are left out of the log only; their events are still emitted below.
    if (evsub != 100 && evsub != 102 && m_context && m_context->getLogger()) {
        QString line = QStringLiteral("header-gelement send eevent: evnr = %1, evsub = %2")
                           .arg(readAt<quint32>(event.bytes, EventWindow))
                           .arg(evsub);
        if (!idString.isEmpty())
            line += QStringLiteral(" (") + idString + QStringLiteral(") ");
        line += QStringLiteral(", parlayevnr = %1, evtyp = %2, evfkt = %3")
                    .arg(readAt<qint32>(event.bytes, EventLayout))
                    .arg(readAt<quint8>(event.bytes, EventSource))
                    .arg(readAt<quint8>(event.bytes, EventKind));
        const QString text = krsGlobals::readTextField(event.bytes + EventTextField, 256);
        if (logText && !text.isEmpty())
            line += QStringLiteral(", text = '") + text + QLatin1Char('\'');
        m_context->getLogger()->log(line, krsGlobals::Debug);
    }
    emit notifyHeaderButtonTriggered(event);
}

bool InteractiveWindowHeader::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip)
        return QFrame::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    const int index = elementAt(help->pos());
    QString text;
    if (const GKnopf *button = buttonAt(index))
        text = button->recordToolTip();
    else if (index == m_titleIndex)
        text = m_titleTooltip;
    if (text.isEmpty()) {
        QToolTip::hideText();
        // Ignoring the event lets Qt offer it to the parent widget, which may have a tooltip of
        // its own. Position -1 and elements without text end up here.
        event->ignore();
    } else {
        QToolTip::showText(help->globalPos(), text, this);
    }
    return true;
}

// Child widgets without a cursor of their own inherit the window's, so a shape still set there
// would otherwise show over the header.
void InteractiveWindowHeader::enterEvent(QEvent *event)
{
    if (window())
        window()->unsetCursor();
    QFrame::enterEvent(event);
}

void InteractiveWindowHeader::resizeEvent(QResizeEvent *event)
{
    QFrame::resizeEvent(event);
    // The right-hand buttons and the title width depend on the current width, so their positions
    // are stale after a resize.
    reorderElements();
}

void InteractiveWindowHeader::paintEvent(QPaintEvent *event)
{
    QFrame::paintEvent(event);
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    for (const auto &entry : m_row) {
        if (entry.second.hidden)
            continue;
        const QRect rect = elementRect(entry.first);
        if (!entry.second.button) {
            painter.setFont(titleFont());
            painter.setPen(palette().color(QPalette::WindowText));
            // The size hint does not guarantee room for the whole title, so it is shortened with
            // an ellipsis to the width the layout left over.
            painter.drawText(rect, Qt::AlignLeft | Qt::AlignVCenter,
                             painter.fontMetrics().elidedText(m_shownTitle, Qt::ElideRight, rect.width()));
            continue;
        }
        const GKnopf &button = *entry.second.button;
        const quint8 display = button.value<quint8>(ButtonDisplay);
        const bool disabled = button.value<quint8>(ButtonState) == StateDisabled;
        if (display & DisplayFrame) {
            painter.setPen(palette().color(QPalette::Mid));
            painter.setBrush(palette().color(QPalette::Button));
            // The half-pixel inset centres the one-pixel outline on pixel centres, which keeps it
            // sharp under antialiasing.
            painter.drawRoundedRect(QRectF(rect).adjusted(0.5, 0.5, -0.5, -0.5), 3, 3);
        }
        QRect content = rect.adjusted(2, 2, -2, -2);
        // The image is a square as high as the inset content: a 24 pixel high button leaves 24 - 4
        // = 20 pixels.
        const int side = content.height();
        QRect imageRect(content.topLeft(), QSize(side, side));
        // The icon takes precedence. If its name is empty or there is no icon container, a symbol
        // is drawn instead, provided its display bit is set.
        if ((display & DisplayIcon) && m_context && m_context->getIconContainer()
            && !button.text(0).isEmpty()) {
            m_context->getIconContainer()->icon(button.text(0)).paint(
                &painter, imageRect, Qt::AlignCenter, disabled ? QIcon::Disabled : QIcon::Normal);
            // QRect::right() is the last column inside the rectangle, so the caption area begins
            // one further. Without an image the caption is centred over the full content width.
            content.setLeft(imageRect.right() + 1);
        } else if ((display & DisplaySymbol) && m_context) {
            const QImage symbol = m_context->symbolImage(button.value<quint8>(ButtonSymbol),
                                                         button.value<float>(ButtonRotation), side);
            painter.drawImage(imageRect, symbol);
            content.setLeft(imageRect.right() + 1);
        }
        if (display & DisplayCaption) {
            painter.setFont(buttonFont());
            painter.setPen(palette().color(disabled ? QPalette::Disabled : QPalette::Active,
                                           QPalette::ButtonText));
            painter.drawText(content, Qt::AlignCenter,
                             button.caption());
        }
    }
}
