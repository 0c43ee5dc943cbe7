/*
 * Implements a form's layout element: a widget with an optional frame and header around a scroll
 * area, whose content is an inner layout picked by the record's kind. A placement runs through
 * reorderElements: the inner layout places its elements, updateGeometry turns its size hints into
 * a size, and relayout positions the header, scroll area and content. While a DeferredWidgets
 * scope is open, nested layouts that qualify only collect a WidgetPlan, which is applied when the
 * outermost scope ends. Changes of content travel up as queued notifyGeometryUpdated signals, and
 * layouts coupled for scrolling exchange bar values and bar visibility. applyLayoutPosition must
 * run before a placement because it creates the inner layout, and updateFrameStyle and updateFonts
 * supply the insets, spacing and header height that the placement subtracts.
 */
#include "view/forms/glayout.h"

#include "engine/dynamiczwstyle.h"
#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/zwfontmetrics.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gknopf.h"
#include "view/forms/formcontext.h"
#include "view/forms/gscroll.h"
#include "view/forms/innerabsgridlayout.h"
#include "view/forms/innerbreaklayout.h"
#include "view/forms/innergridlayout.h"
#include "view/forms/innerhozlayout.h"
#include "view/forms/innerlinearlayout.h"
#include "view/forms/innertablayout.h"
#include "view/forms/innervezlayout.h"
#include "view/forms/layoutscrollbar.h"
#include "view/windows/framefocusmanager.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/tabbar.h"
#include "view/windows/tabbaritem.h"
#include "view/windows/zwqeevent.h"

#include <QFontMetrics>
#include <QHash>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTimer>
#include <QToolTip>
#include <QPaintEvent>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>

#include <algorithm>
#include <cstring>

using namespace LayoutRecord;

namespace {

// Open deferral scopes, and the layouts and element widgets whose geometry waits for the
// outermost to end.
int g_deferralDepth = 0;
// Guarded pointers, because a layout may be deleted between being queued and the end of the scope;
// such an entry reads as null and is skipped.
QList<QPointer<GLayout>> g_deferredLayouts;
// Keyed by the widget, so a later geometry replaces an earlier one and each widget moves once per
// flush. The raw key serves only for lookup; the guarded pointer in the value is the one that is
// dereferenced.
QHash<QWidget *, QPair<QPointer<QWidget>, QRect>> g_deferredGeometries;

// Offsets into the design model. DesignOptions begins a run of four bytes; DesignRand and
// DesignAbst begin four doubles each, so the second block follows directly on the first: 464 + 4 *
// 8 = 496.
constexpr int DesignFlag1 = 105;
constexpr int DesignOptions = 106;
constexpr int DesignPattern = 127;
constexpr int DesignRand = 464;
constexpr int DesignAbst = 496;
// A set bit means that the record keeps its own values; updateFrameStyle overwrites the values of
// a clear bit with those of the design.
constexpr quint8 EigenAbst = 0x01;
constexpr quint8 EigenOptions = 0x02;
constexpr quint8 EigenRand = 0x40;
// A set bit takes the frame's inset away from that side; a clear bit leaves it there.
constexpr quint8 RahmenTop = 0x01;
constexpr quint8 RahmenBottom = 0x02;
constexpr quint8 RahmenRight = 0x20;
constexpr quint8 RahmenLeft = 0x40;
constexpr quint8 KopfCentred = 0x01;
constexpr quint8 KopfAtFields = 0x02;
constexpr quint8 ChangeRecord = 0x04;
constexpr quint8 LayoutSourceType = 13;
constexpr quint8 LayoutClickKind = 11;
constexpr quint8 KopfHideMode = 0x04;
constexpr quint8 KopfSubLayouts = 0x08;
constexpr quint8 KopfSearch = 0x10;
// The low four bits of Klapp hold the open or closed state, and the next bit marks the current tab
// page, so the state has to be masked out: 0x12 & 0x0F gives 2, closed, on the current page.
constexpr quint8 KlappMask = 0x0F;
constexpr quint8 KlappOpen = 1;
constexpr quint8 KlappClosed = 2;
constexpr quint8 KlappCurrentPage = 0x10;
// The rotation of a button's symbol doubles as its state: mouseReleaseEvent compares the
// sub-layouts button with OpenAngle to decide whether the next click closes or opens.
constexpr float OpenAngle = 180.0f;
constexpr float ClosedAngle = 90.0f;
constexpr int TextCollapse = 118;
constexpr int TextSubLayouts = 119;
constexpr int TextHideMode = 120;
constexpr int TextSearch = 296;
constexpr quint8 OpenedKind = 1;
constexpr quint8 ClosedKind = 2;
constexpr quint8 SearchKind = 9;
constexpr quint8 TimeoutKind = 18;
constexpr int ActivateElementFunction = 21;
constexpr int LayoutCommandFunction = 8;
constexpr int LayoutCommandCount = 24;
// In milliseconds. Reports from the scrolling partner that arrive within this time are handled
// together.
constexpr int CouplingInterval = 5;

// The kinds that share InnerLinearLayout. Together with 2, 4, 13 and 14, which have classes of
// their own, and the tab kinds 9 and 10, they make up exactly what isKnownKind accepts, so
// applyLayoutPosition finds an inner layout for every known kind. A kind added to one list needs a
// branch there too.
bool isLinearKind(quint8 typ)
{
    return typ == 1 || typ == 3 || typ == 5 || typ == 6 || typ == 7 || typ == 11 || typ == 12;
}

// Rejects 0, 8 and everything above 14; applyLayoutPosition replaces such a kind with 3.
bool isKnownKind(quint8 typ)
{
    return typ >= 1 && typ <= 14 && typ != 8;
}

bool isTabKind(quint8 typ)
{
    return typ == 9 || typ == 10;
}

// The separator or grid lines of the kinds that draw them take the frame's width and colour.
void applyLines(InnerLayoutInterface *inner, const ZWQbcgrahm &frame, quint8 eigen, bool colour)
{
    // Without this bit in Eigen the inner layout keeps whatever lines it has.
    constexpr quint8 EigenLines = 0x20;
    if (!(eigen & EigenLines))
        return;
    const QColor lineColor = RecordColour::rgbAt(frame, FrameRecord::Color1);
    // Other inner layouts match neither cast and are left alone. The colour is optional because
    // updateFrameStyle runs this for the width only and leaves the colour to updateColors, which
    // refreshes the frame's colours first.
    if (auto *grid = dynamic_cast<InnerGridLayout *>(inner)) {
        grid->setGridLineWidth(frame.value<double>(FrameRecord::LineWidth));
        if (colour)
            grid->setGridColor(lineColor);
    } else if (auto *flow = dynamic_cast<InnerBreakLayout *>(inner)) {
        flow->setSeparatorLineWidth(frame.value<double>(FrameRecord::LineWidth));
        if (colour)
            flow->setSeparatorColor(lineColor);
    }
}

} // namespace

GLayout::GLayout(std::unique_ptr<ZWQglayout> record, GlobalContext *context, int appId,
                 QWidget *parent)
    : QWidget(parent), GElement(context, appId), m_record(std::move(record))
{
    // Both records start opaque; updateColors sets the background's opacity to 0 when the record
    // names no background colour.
    m_rect.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);

    m_scrollArea = new QScrollArea(this);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    // Only the form's focus managers move the keyboard focus; a focusable scroll area would take
    // Tab and the window's first focus away from the elements.
    m_scrollArea->setFocusPolicy(Qt::NoFocus);
    // The area takes ownership of a bar it is given and deletes the one it had, so both must be in
    // place before the connections below fetch and connect them.
    m_scrollArea->setHorizontalScrollBar(new LayoutScrollBar(Qt::Horizontal)); // the area's
    m_scrollArea->setVerticalScrollBar(new LayoutScrollBar(Qt::Vertical));     // the area's
    m_scrollArea->setObjectName(QStringLiteral("GlayoutContent ") + QString::number(layevnr()));
    // eventFilter swallows the viewport's layout requests while the area does not resize its
    // content itself.
    m_scrollArea->viewport()->installEventFilter(this);
    setContentsMargins(0, 0, 0, 0);
    setObjectName(QStringLiteral("Glayout ") + krsGlobals::layoutTypeName(kind())
                  + QLatin1Char(' ') + QString::number(layevnr()) + QLatin1Char(',')
                  + QString::number(gpos()->parevnr));

    // The timer repeats by nature: collectConnectedContentChangedSize restarts it with each report
    // and processConnectedContentChangedSize stops it, so a burst of reports leads to a single
    // run.
    m_couplingTimer = new QTimer(this);
    m_couplingTimer->setInterval(CouplingInterval);
    connect(m_couplingTimer, &QTimer::timeout, this, &GLayout::processConnectedContentChangedSize);
    QScrollBar *vertical = m_scrollArea->verticalScrollBar();
    QScrollBar *horizontal = m_scrollArea->horizontalScrollBar();
    connect(vertical, &QScrollBar::valueChanged, this, &GLayout::verticalScrollbarValueChanged);
    connect(vertical, &QScrollBar::rangeChanged, this, &GLayout::verticalScrollbarRangeChanged);
    connect(horizontal, &QScrollBar::valueChanged, this, &GLayout::horizontalScrollbarValueChanged);
    connect(horizontal, &QScrollBar::rangeChanged, this, &GLayout::horizontalScrollbarRangeChanged);

    // Taken from the record once, here; coupleScrolling and the handlers of the partner's reports
    // go by these two members.
    m_coupledWidth = byte(Scroll) & CoupledWidth;
    m_coupledHeight = byte(Scroll) & CoupledHeight;
    if (m_coupledWidth || m_coupledHeight) {
        // evsub names the partner only until applyRecord overwrites it with this layout's own
        // number, so it has to be read now. A parevsub of 0 means that the partner is in the same
        // window, whose number is parevnr.
        m_partnerLayevnr = gpos()->evsub;
        m_partnerWindow = gpos()->parevsub != 0 ? gpos()->parevsub : gpos()->parevnr;
    }
}

GLayout::~GLayout()
{
    // Neither the parent nor the sub-layouts may keep a pointer to a layout that is gone,
    // whichever of them goes first.
    if (m_parentLayout && m_parentLayout->m_inner)
        m_parentLayout->m_inner->removeElement(LayoutElementType, layevnr(), nullptr);
    m_parentLayout = nullptr;
    // Sub-layouts may outlive this object, and their own destructors would otherwise call back
    // into it through m_parentLayout.
    if (auto *base = qobject_cast<InnerLayoutBase *>(m_innerWidget)) {
        for (GElement *element : base->elements()) {
            if (element->recordType() == LayoutElementType) {
                if (auto *sub = dynamic_cast<GLayout *>(element))
                    sub->m_parentLayout = nullptr;
            }
        }
    }
    // Disconnected first, so that nothing the elements send while they are cleared reaches an
    // object that is being destroyed.
    if (m_innerWidget) {
        disconnect(m_innerWidget, nullptr, this, nullptr);
        // The inner layout forgets its elements before the widgets go.
        m_inner->clearElements();
    }
    // The focus managers hold plain pointers to the header buttons. The buttons are members and
    // still alive in the destructor body, so this is the last moment to take them out.
    if (m_formContext) {
        if (m_formContext->elementFocusManager)
            m_formContext->elementFocusManager->removeLayout(layevnr());
        if (FrameFocusManager *header = m_formContext->headerFocusManager) {
            for (GKnopf *button : headerButtons())
                header->removeElement(button);
            header->removeLayout(layevnr());
        }
        // A newer layout may already be registered under the same number; the entry is removed
        // only if it still points here.
        if (m_formContext->layouts.value(layevnr()) == this)
            m_formContext->layouts.remove(layevnr());
    }
}

quint8 GLayout::byte(int offset) const
{
    return m_record->value<quint8>(offset);
}

void GLayout::setByte(int offset, quint8 value)
{
    m_record->setValue<quint8>(offset, value);
}

qint32 GLayout::layevnr() const
{
    return m_record->value<qint32>(Layevnr);
}

quint8 GLayout::kind() const
{
    return byte(Typ);
}

// Points into the record's own bytes: a write through it changes the record, and copying a package
// over the record replaces these values too.
bc_gpos *GLayout::gpos()
{
    return reinterpret_cast<bc_gpos *>(m_record->getPackage() + Gpos);
}

const bc_gpos *GLayout::gpos() const
{
    return reinterpret_cast<const bc_gpos *>(m_record->getPackage() + Gpos);
}

// A tab host or a fixed layout does not scroll by itself. Otherwise the direction's own bit or its
// coupling bit decides, and ArtScrollBoth counts only if Scroll does not name the other direction
// alone. With ScrollVertical and ArtScrollBoth set, for instance, this returns false and
// isVerticallyScrollable returns true.
bool GLayout::isHorizontallyScrollable() const
{
    if (m_fixed || isTabKind(kind()))
        return false;
    const quint8 scroll = byte(Scroll);
    return (scroll & (ScrollHorizontal | CoupledWidth))
        || (!(scroll & ScrollVertical) && (byte(Art) & ArtScrollBoth));
}

bool GLayout::isVerticallyScrollable() const
{
    if (m_fixed || isTabKind(kind()))
        return false;
    const quint8 scroll = byte(Scroll);
    return (scroll & (ScrollVertical | CoupledHeight))
        || (!(scroll & ScrollHorizontal) && (byte(Art) & ArtScrollBoth));
}

// Derives from the record what does not need the design: buttons, title alignment and bar
// policies. The policies are only stored here; applyScrollBarPolicies hands them to the area at
// the end of a placement.
bool GLayout::applyRecord()
{
    // From here on evsub carries the layout's own number, which eventSource reports as the source
    // of an event.
    gpos()->evsub = layevnr();
    if (byte(Art) & ArtHeader)
        makeHeaderButtons();
    if (byte(Art) & ArtHeader) {
        // The first match wins: a title over the fields is always left-aligned within its
        // rectangle, whatever the centring bit or Flag1TitleRight say.
        int alignment = Qt::AlignVCenter;
        if (byte(Kopf) & KopfAtFields)
            alignment |= Qt::AlignLeft;
        else if (byte(Kopf) & KopfCentred)
            alignment |= Qt::AlignHCenter;
        else if (byte(Flag1) & Flag1TitleRight)
            alignment |= Qt::AlignRight;
        else
            alignment |= Qt::AlignLeft;
        m_titleAlignment = alignment;
    }
    // A coupled direction never shows a bar of its own although it scrolls, because the partner's
    // bar moves it. The other scrollable directions get a bar when the content needs one.
    if (isHorizontallyScrollable())
        m_horizontalPolicy =
            (byte(Scroll) & CoupledWidth) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    else
        m_horizontalPolicy = Qt::ScrollBarAlwaysOff;
    if (isVerticallyScrollable())
        m_verticalPolicy =
            (byte(Scroll) & CoupledHeight) ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded;
    else
        m_verticalPolicy = Qt::ScrollBarAlwaysOff;
    return true;
}

// Corrects size modes that the kind cannot carry out and writes the correction into the record.
// Returns TextSizeModes if something was changed, otherwise 0. For kinds 2, 4 and the tab kinds
// the message is filled with the kind's name even when nothing was changed, so the return value
// alone tells whether a correction took place.
int GLayout::checkSizeModes(QString *message)
{
    applyRecord();
    int result = 0;
    const quint8 typ = kind();
    QString text;
    if (typ == 2) {
        text = QLatin1Char(' ') + krsGlobals::layoutTypeName(2) + QLatin1Char('.');
        // Kind 2 with no Spalten given cannot use Grox 2 and falls back to 1. Kind 4 below follows
        // the same rule with Zeilen and Groy.
        if (m_record->value<quint16>(Spalten) == 0 && byte(Grox) == 2) {
            text += QStringLiteral(" bcglayout.spalten = 0/ bcglayout.grox = ")
                + krsGlobals::layoutGrowModeName(2);
            setByte(Grox, 1);
            result = TextSizeModes;
        }
    } else if (typ == 4) {
        text = QLatin1Char(' ') + krsGlobals::layoutTypeName(4) + QLatin1Char('.');
        if (m_record->value<quint16>(Zeilen) == 0 && byte(Groy) == 2) {
            text += QStringLiteral(" bcglayout.zeilen = 0/ bcglayout.groy = ")
                + krsGlobals::layoutGrowModeName(2);
            setByte(Groy, 1);
            result = TextSizeModes;
        }
    } else if (isTabKind(typ)) {
        text = QLatin1Char(' ') + krsGlobals::layoutTypeName(typ) + QLatin1Char('.');
        // A tab host ends with Groy 1 in every case, while Grox changes only from 2. A record with
        // Grox 2 and Groy 3, for example, leaves with 3 and 1.
        if (byte(Grox) == 2) {
            text += QStringLiteral(" bcglayout.grox = ") + krsGlobals::layoutGrowModeName(2);
            setByte(Grox, 3);
            result = TextSizeModes;
        }
        if (byte(Groy) != 1) {
            // The text names the mode found, so it must be built before setByte overwrites it.
            text += QStringLiteral(" bcglayout.groy = ") + krsGlobals::layoutGrowModeName(byte(Groy));
            setByte(Groy, 1);
            result = TextSizeModes;
        }
    }
    if (message && !text.isEmpty())
        *message = text;
    return result;
}

// Creates the inner layout on the first call; later calls only reposition the buttons and the
// element. Returns TextUnknownKind if the kind had to be replaced, otherwise 0. The replacement is
// stored in the record, so a repeated call returns 0.
int GLayout::applyLayoutPosition()
{
    m_kindReplaced = false;
    for (GKnopf *button : headerButtons())
        button->applyPosition();
    if (!m_inner) {
        quint8 typ = kind();
        if (!isKnownKind(typ)) {
            // Must reach the record before the inner layout is constructed, because that
            // constructor is handed the record's package.
            setByte(Typ, 3);
            typ = 3;
            m_kindReplaced = true;
        }
        InnerLayoutBase *base = nullptr;
        if (isLinearKind(typ)) {
            auto *linear = new InnerLinearLayout(context(), appId(), m_record->getPackage(), this);
            // Only these kinds answer with their size through processSendLaybr, and a kind that
            // was merely replaced by 3 does not.
            if (!m_kindReplaced && (typ == 1 || typ == 3 || typ == 6 || typ == 7))
                connect(linear, &InnerLinearLayout::sendLaybr, this, &GLayout::processSendLaybr);
            base = linear;
        } else if (typ == 2) {
            base = new InnerHOZLayout(context(), appId(), m_record->getPackage(), this);
        } else if (typ == 4) {
            base = new InnerVEZLayout(context(), appId(), m_record->getPackage(), this);
        } else if (typ == 13) {
            base = new InnerGridLayout(context(), appId(), m_record->getPackage(), this);
        } else if (typ == 14) {
            base = new InnerAbsGridLayout(context(), appId(), m_record->getPackage(), this);
        }
        if (isTabKind(typ)) {
            auto *tabs = new InnerTabLayout(m_record.get(), context(), appId(), this);
            tabs->setOwnerLayout(this);
            m_inner = tabs;
            m_innerWidget = tabs;
            connect(tabs, &InnerTabLayout::sendEvent, this, &GLayout::sendEvent,
                    Qt::UniqueConnection);
            connect(tabs, &InnerTabLayout::sendZwqObject, this, &GLayout::sendZwqObject);
            connect(tabs, &InnerTabLayout::notifyGeometryUpdated, this,
                    &GLayout::processNotifyGeometryUpdated);
            connect(tabs, &InnerTabLayout::makeEnsureVisible, this,
                    qOverload<QPoint>(&GLayout::processMakeEnsureVisible));
        }
        if (base) {
            base->setOwnerLayout(this);
            m_inner = base;
            m_innerWidget = base;
            connect(base, &InnerLayoutBase::sendEvent, this, &GLayout::sendEvent,
                    Qt::UniqueConnection);
            connect(base, &InnerLayoutBase::sendZwqObject, this, &GLayout::sendZwqObject);
            connect(base, &InnerLayoutBase::notifyGeometryUpdated, this,
                    &GLayout::processNotifyGeometryUpdated);
            connect(base, &InnerLayoutBase::makeEnsureVisible, this,
                    qOverload<QPoint>(&GLayout::processMakeEnsureVisible));
            // updateFrameStyle and updateColors may have run while there was no inner layout to
            // take the lines, so they are passed on here. The same goes for the caption offset and
            // margins below.
            applyLines(m_inner, m_frame, byte(Eigen), true);
        }
        if (m_innerWidget) {
            // The area becomes the owner of the inner widget. Automatic resizing stays off because
            // relayout alone decides the content's size, and eventFilter relies on that as well.
            m_scrollArea->setWidget(m_innerWidget);
            m_scrollArea->setWidgetResizable(false);
            m_scrollArea->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
            if (context() && context()->getStyle())
                m_scrollArea->setStyle(context()->getStyle());
            m_inner->setCaptionOffset(m_captionOffset);
            m_inner->setMargins(*m_record);
        }
    }
    GElement::applyPosition();
    return m_kindReplaced ? TextUnknownKind : 0;
}

void GLayout::applyPosition()
{
    applyLayoutPosition();
}

void GLayout::refreshDesign()
{
    GElement::refreshDesign();
    updateTranslations();
}

// Fills the record with the design's values wherever the record does not claim its own, then
// derives frame, insets, background pattern and margins. The order matters: margins are snapped to
// whole pixels before the inner layout receives them.
void GLayout::updateFrameStyle()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const DesignModel &design = ctx->designModel();
    if (!(byte(Art) & ArtOwnFlag1))
        setByte(Flag1, design.value<quint8>(DesignFlag1));
    if (!(byte(Eigen) & EigenOptions)) {
        for (int i = 0; i < 4; ++i)
            setByte(Option1 + i, design.value<quint8>(DesignOptions + i));
    }
    for (int side = 0; side < 4; ++side) {
        // Each side is one double, hence the step of 8 bytes: side 3 lies 24 bytes behind the
        // first.
        if (!(byte(Eigen) & EigenAbst))
            m_record->setValue<double>(Abst + 8 * side, design.value<double>(DesignAbst + 8 * side));
        if (!(byte(Eigen) & EigenRand))
            m_record->setValue<double>(Rand + 8 * side, design.value<double>(DesignRand + 8 * side));
    }
    if (byte(Art) & ArtFrame) {
        if (byte(Art) & ArtProgramDesign)
            design.setProgramFrameDesign(appId(), m_frame);
        else
            design.setFrameDesign(byte(Elart), m_frame);
    } else {
        m_frame.setValue<quint8>(FrameRecord::Style, 0);
    }
    // A frame without a style must not keep a width either, because applyLines would pass it on to
    // the separator and grid lines.
    if (m_frame.value<quint8>(FrameRecord::Style) == 0)
        m_frame.setValue<double>(FrameRecord::LineWidth, 0.0);

    // Insets are in pixels and start from zero each time, so a frame that was taken away leaves
    // nothing behind. A Rahmen of 0x21, for example, clears the top and right insets and keeps the
    // line width at the bottom and left.
    m_insetLeft = m_insetTop = m_insetRight = m_insetBottom = 0.0;
    if ((byte(Art) & ArtFrame) && m_frame.value<quint8>(FrameRecord::Style) > 0) {
        const double px = ctx->mmToPixel(m_frame.value<double>(FrameRecord::LineWidth), true);
        const quint8 rahmen = byte(Rahmen);
        m_insetTop = (rahmen & RahmenTop) ? 0.0 : px;
        m_insetBottom = (rahmen & RahmenBottom) ? 0.0 : px;
        m_insetLeft = (rahmen & RahmenLeft) ? 0.0 : px;
        m_insetRight = (rahmen & RahmenRight) ? 0.0 : px;
    }
    quint8 pattern = 0;
    // A Muster of 0 means that the design's pattern applies; without ArtPattern the pattern stays
    // 0.
    if (byte(Art) & ArtPattern)
        pattern = byte(Muster) != 0 ? byte(Muster) : design.value<quint8>(DesignPattern);
    m_rect.setValue<quint8>(PatternRecord::Style, pattern);

    // Within each block the first and third double are measured along x, the second and fourth
    // along y, so each is snapped with the resolution of its own direction.
    for (int base : {int(Abst), int(Rand)}) {
        m_record->setValue<double>(base, ctx->snapToPixelX(m_record->value<double>(base)));
        m_record->setValue<double>(base + 8, ctx->snapToPixelY(m_record->value<double>(base + 8)));
        m_record->setValue<double>(base + 16, ctx->snapToPixelX(m_record->value<double>(base + 16)));
        m_record->setValue<double>(base + 24, ctx->snapToPixelY(m_record->value<double>(base + 24)));
    }
    if (m_inner) {
        m_inner->setBackgroundPattern(&m_rect);
        applyLines(m_inner, m_frame, byte(Eigen), false);
        m_inner->setMargins(*m_record);
        m_inner->inheritOptions(*m_record);
        m_inner->updateFrameStyle();
    }
}

// Loads the colours of background, frame and header and hands them to the inner layout and the
// buttons. The background and frame records must be complete first, because the inner layout is
// given the one and applyLines reads its line colour from the other.
void GLayout::updateColors()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    ColorModel &colors = ctx->colorModel();
    int indices[4] = {0, 0, 0, 0};
    ColorModel::layoutColorIndices(byte(Elart), indices);
    const qint8 background = m_record->value<qint8>(Hgfarbe);
    // Indices 1 to 99 are valid background colours. With any other index, and without
    // ArtProgramDesign, the background becomes fully transparent white.
    if ((background >= 1 && background <= 99) || (byte(Art) & ArtProgramDesign)) {
        float rgb[3];
        colors.colorRgbF(background, rgb, appId());
        for (int i = 0; i < 3; ++i)
            m_rect.setValue<float>(PatternRecord::Color + 4 * i, rgb[i]);
    } else {
        for (int i = 0; i < 3; ++i)
            m_rect.setValue<float>(PatternRecord::Color + 4 * i, 1.0f);
        m_rect.setValue<float>(PatternRecord::Opacity, 0.0f);
    }
    // The program's own frame colours are tried first; if there are none, the colours for Elart
    // are used. The condition stops before the call for layouts without ArtProgramDesign.
    if (!(byte(Art) & ArtProgramDesign) || !colors.setProgramFrameColors(m_frame, appId()))
        colors.setFrameColors(byte(Elart), m_frame);
    if (byte(Art) & ArtHeader) {
        m_headerBackground = colors.color(indices[1], -1);
        m_titleColor = colors.color(indices[3], -1);
    }
    QPalette palette = this->palette();
    colors.setPalette(byte(Elart), palette);
    setPalette(palette);
    // The scroll area gets the palette explicitly, as it may carry a style of its own since
    // applyLayoutPosition.
    m_scrollArea->setPalette(palette);
    if (m_inner) {
        m_inner->setBackgroundPattern(&m_rect);
        m_inner->updateColors();
        applyLines(m_inner, m_frame, byte(Eigen), true);
    }
    for (GKnopf *button : headerButtons())
        button->updateColors();
    GElement::updateColors();
}

// Derives from the font the spacing, the caption offset and the header's height. updateGeometry
// and relayout read these values, so a change of font takes effect in the layout only with the
// next placement. Without metrics all of them become 0.
void GLayout::updateFonts()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    ZWFontMetrics *metrics = ctx->fontMetrics(-2, -1);
    const int lineHeight = metrics ? metrics->height() : 0;
    m_spacing = metrics ? metrics->narrowWidth() : 0;
    m_spacingMm = ctx->pixelToMmX(m_spacing);
    // Half a line height, converted to millimetres: a 20 px line gives the millimetres of 10 px.
    m_captionOffset = (byte(Flag1) & Flag1CaptionOffset) ? ctx->pixelToMm(lineHeight / 2.0, true) : 0.0;
    if (byte(Art) & ArtHeader) {
        m_headerFont = ctx->font(-2, -1);
        m_headerRect.setHeight(lineHeight);
        m_titleRect.setHeight(lineHeight);
        // The full width of the title; updateGeometry reserves it and paintEvent compares it with
        // the room left to decide whether to shorten the text.
        m_titleWidth = metrics ? metrics->horizontalAdvance(m_record->text(0)) : 0;
        if (byte(Kopf) & KopfAtFields)
            m_titleRect.setWidth(m_titleWidth);
        // Buttons are square and lower than the header by half the spacing, which leaves a gap
        // when relayout centres them.
        const double side = ctx->pixelToMmY(lineHeight) - m_spacingMm / 2;
        for (GKnopf *button : headerButtons())
            button->setLogicalSize(side, side);
    } else {
        m_headerRect.setHeight(0);
        m_titleWidth = 0;
    }
    if (m_inner) {
        m_inner->setCaptionOffset(m_captionOffset);
        m_inner->updateFonts();
    }
}

void GLayout::updateDesign()
{
    if (m_inner)
        m_inner->updateDesign();
}

// Tool tips are set on existing buttons only; each of the four may be absent, depending on Klapp
// and Kopf.
void GLayout::updateTranslations()
{
    if (m_inner)
        m_inner->updateTranslations();
    if (!(byte(Art) & ArtHeader) || !context())
        return;
    const QList<QPair<GKnopf *, int>> texts = {{m_collapseButton.get(), TextCollapse},
                                               {m_subLayoutsButton.get(), TextSubLayouts},
                                               {m_searchButton.get(), TextSearch},
                                               {m_hideModeButton.get(), TextHideMode}};
    for (const auto &entry : texts) {
        if (entry.first)
            entry.first->setRecordToolTip(context()->trl(entry.second));
    }
}

int GLayout::headerHeight() const
{
    return (byte(Art) & ArtHeader) ? m_headerRect.height() : 0;
}

QSize GLayout::logicalSizePixels() const
{
    return context() ? context()->mmToPixelSizeF(m_logicalSize) : QSize();
}

// Computes two sizes. m_logicalSize is what the content asks for, including frame and header; w
// and h are what the layout takes after its growth mode, the room available and scrolling are
// considered. The second pair goes to gpos, the frame and the background. Returns false without a
// context, leaving all sizes as they were.
bool GLayout::updateGeometry()
{
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    // Truncated in the same way as in reorderElements, so that adding the insets to m_available
    // gives back the outer size.
    const int insetsW = int(m_insetLeft + m_insetRight);
    const int insetsH = int(m_insetTop + m_insetBottom);
    const QSize hint = m_innerWidget ? m_inner->sizeHint() : QSize(0, 0);
    const QSize minimum = m_innerWidget ? m_inner->minimumSizeHint() : QSize(0, 0);
    // Each side counts on its own: a room too low for anything (a tab page below its bar while
    // the window is still 0 px high) still has its width.
    const QSize available(std::max(m_available.width(), 0), std::max(m_available.height(), 0));

    m_logicalSize.setWidth(ctx->pixelToMmX(std::max(hint.width(), 0) + insetsW));
    const int minW = minimum.width();
    const int availW = available.width() + insetsW;
    const double availWmm = ctx->pixelToMmX(availW);
    double w = m_logicalSize.width();
    // With a content of 200 px and room for 300, Grox 1 and 3 both give 300 and other modes give
    // 200. With a content of 400 px, Grox 1 gives 300, while 3 and the others give 400 until the
    // scrolling rule below cuts them.
    if (byte(Grox) == 1 || gpos()->xanchor == 1) {
        w = availWmm;
        if (m_innerWidget && availW >= 0)
            setInnerMaximumWidth(availW);
    } else if (byte(Grox) == 3) {
        w = std::max(m_logicalSize.width(), availWmm);
    }
    // A layout that scrolls can be cut to the room available, but only while its minimum fits. A
    // content of 400 px in 300 px shrinks to 300 with a minimum of 120, and stays at 400 with a
    // minimum of 350.
    if (w > availWmm && !m_fixed && isHorizontallyScrollable() && (minW <= 0 || availW > minW))
        w = availWmm;

    if (byte(Art) & ArtHeader) {
        const double b = buttonPartMm();
        // The header needs the room in front of and behind the title, the title itself and a
        // spacing on either side.
        const double need = b + ctx->pixelToMmX(m_titleWidth) + 2 * m_spacingMm;
        bool titleSet = false;
        if (need > w) {
            // A width bound to the available room cannot grow for the title, so the title's
            // rectangle shrinks and paintEvent shortens the text. In the other cases the layout
            // widens to what the header needs.
            if (byte(Grox) == 1 && available.width() > 0) {
                m_titleRect.setWidth(ctx->mmToPixelX(w - b));
                titleSet = true;
            } else {
                w = need;
            }
            m_logicalSize.setWidth(need);
        }
        if (!titleSet)
            m_titleRect.setWidth((byte(Kopf) & KopfAtFields) ? m_titleWidth : ctx->mmToPixelX(w));
    }

    const bool empty = !m_inner || m_inner->elementCount(false) == 0;
    // A collapsed or empty layout has no content height, so that with a header only the header and
    // the frame remain, without the spacing that otherwise separates header and content.
    int h0 = (m_collapsed || empty) ? 0 : std::max(hint.height(), 0);
    if (byte(Art) & ArtHeader) {
        h0 += headerHeight();
        if (!m_collapsed && !empty)
            h0 += m_spacing;
    }
    m_logicalSize.setHeight(ctx->pixelToMmY(h0 + insetsH));
    const int minH = minimum.height();
    const double availHmm = ctx->pixelToMmY(available.height() + insetsH);
    double h = m_logicalSize.height();
    // The room counts only from 1 px upward: a parent that has no height yet would otherwise
    // squeeze the layout to nothing. Collapsed layouts do not stretch at all.
    if (byte(Groy) == 1 && available.height() >= 1 && !m_collapsed) {
        h = availHmm;
        if (m_innerWidget)
            setInnerMaximumHeight(available.height() + insetsH);
    } else if (byte(Groy) == 3 && !m_collapsed) {
        h = std::max(m_logicalSize.height(), availHmm);
    }
    if (h > availHmm && availHmm > 0 && !m_fixed && isVerticallyScrollable()
        && (available.height() > minH || minH <= 0))
        h = availHmm;

    // gpos, frame and background must carry the same size, as they are placed and drawn
    // separately. relayout starts from pixelRect, so sizeFromGpos has to run before it.
    gpos()->width = w;
    gpos()->height = h;
    m_frame.setValue<double>(FrameRecord::Width, w);
    m_frame.setValue<double>(FrameRecord::Height, h);
    m_rect.setValue<double>(PatternRecord::Width, w);
    m_rect.setValue<double>(PatternRecord::Height, h);
    if (m_inner)
        m_inner->setBackgroundPattern(&m_rect);
    sizeFromGpos();
    return true;
}

// The low byte concerns the left edge and the high byte the top edge; an inset on an edge replaces
// the caller's byte with 1. For example, 0x0203 becomes 0x0201 with a left inset only and 0x0101
// with both. Bytes without an inset pass unchanged.
quint16 GLayout::leadFlags(quint16 callerFlags) const
{
    quint16 flags = callerFlags;
    if (m_insetLeft > 0)
        flags = quint16((flags & 0xFF00) | 1);
    if (m_insetTop > 0)
        flags = quint16((flags & 0x00FF) | 0x0100);
    return flags;
}

// Scopes nest, as a placement runs the placements of its sub-layouts; only the counter tells them
// apart.
GLayout::DeferredWidgets::DeferredWidgets()
{
    ++g_deferralDepth;
}

// Only the outermost scope applies anything. The depth is already 0 by then, so what is applied
// here acts on the widgets directly instead of being queued again.
GLayout::DeferredWidgets::~DeferredWidgets()
{
    if (--g_deferralDepth > 0)
        return;
    // A layout applied here may be sized again by its own widgets' reactions; those come back
    // in new lists.
    while (!g_deferredLayouts.isEmpty() || !g_deferredGeometries.isEmpty()) {
        // Copied and cleared before the loop, since applying a layout can append to the list that
        // would otherwise be iterated.
        const QList<QPointer<GLayout>> layouts = g_deferredLayouts;
        g_deferredLayouts.clear();
        for (const QPointer<GLayout> &layout : layouts) {
            if (layout)
                layout->applyWidgetPlan();
        }
        const auto geometries = g_deferredGeometries;
        g_deferredGeometries.clear();
        for (const auto &entry : geometries) {
            if (entry.first)
                entry.first->setGeometry(entry.second);
        }
    }
}

// Outside a scope the geometry takes effect at once; inside one the last geometry given to a
// widget wins.
void GLayout::DeferredWidgets::setGeometry(QWidget *widget, const QRect &geometry)
{
    if (!widget)
        return;
    if (g_deferralDepth == 0)
        widget->setGeometry(geometry);
    else
        g_deferredGeometries.insert(widget, qMakePair(QPointer<QWidget>(widget), geometry));
}

// Only the widgets of a sub-layout of a flow or linear layout (the kinds that size their
// sub-layouts more than once per placement) whose content is not scrolled wait: a scroll area's
// ranges and values depend on every geometry it is given on the way, and tab pages are sized by
// their own widgets.
bool GLayout::defersWidgets() const
{
    if (g_deferralDepth == 0 || !m_inner || isTabKind(kind()))
        return false;
    if (!m_fixed && (isHorizontallyScrollable() || isVerticallyScrollable()))
        return false;
    QWidget *parent = parentWidget();
    return qobject_cast<InnerBreakLayout *>(parent) || qobject_cast<InnerLinearLayout *>(parent);
}

// The first request in a scope registers the layout for the flush, and later ones amend the same
// plan, so several sizing passes end in one widget update. Call it only while defersWidgets() is
// true: otherwise the plan waits until some later scope ends.
GLayout::WidgetPlan &GLayout::plan()
{
    if (!m_plan.pending) {
        m_plan.pending = true;
        g_deferredLayouts.append(QPointer<GLayout>(this));
    }
    return m_plan;
}

void GLayout::logPlacement(QSize size) const
{
    GlobalContext *ctx = context();
    // Asks the logger first, so that the text is not built on each placement when nobody reads it.
    if (ctx && ctx->getLogger() && ctx->getLogger()->wants(krsGlobals::Debug))
        ctx->getLogger()->log(QStringLiteral("glayoutReorderElements ") + objectName()
                                  + QStringLiteral(" parent:")
                                  + (parentWidget() ? parentWidget()->objectName()
                                                    : QStringLiteral("NULL"))
                                  + QStringLiteral(" w:") + QString::number(size.width())
                                  + QStringLiteral(" h:") + QString::number(size.height()),
                              krsGlobals::Debug, QString(), -1, krsGlobals::NoCode);
}

// Needs an inner widget; callers check for it. In a deferred pass the limit is only noted, and
// relayout takes the noted limit into account when it predicts the content's size.
void GLayout::setInnerMaximumWidth(int width)
{
    if (defersWidgets())
        plan().maximumWidth = width;
    else
        m_innerWidget->setMaximumWidth(width);
}

void GLayout::setInnerMaximumHeight(int height)
{
    if (defersWidgets())
        plan().maximumHeight = height;
    else
        m_innerWidget->setMaximumHeight(height);
}

// The widget geometry of the last deferred placement, in the order a placement applies it.
// The content area never resizes its content widget. A change of that widget's size limits
// (each new maximum width of a placement) posts a layout request to the viewport, which would only
// lay out the bars again from the same ranges and policies; the resizes of the content widget and
// of the area bring the bars up to date themselves.
bool GLayout::eventFilter(QObject *watched, QEvent *event)
{
    // An area that resizes its own content needs these requests, so they are withheld only while
    // that feature is off.
    if (event->type() == QEvent::LayoutRequest && watched == m_scrollArea->viewport()
        && !m_scrollArea->widgetResizable())
        return true;
    return QWidget::eventFilter(watched, event);
}

// Carries out the last plan in one go: limits, frame, scroll area, content, bars and position.
// Fields that no pass has set are left out, so a plan that only moves the layout does not touch
// its size.
void GLayout::applyWidgetPlan()
{
    if (!m_plan.pending)
        return;
    // The plan is taken out and reset first: resizing can trigger another placement, which must
    // start with a new plan and not alter the one being applied.
    const WidgetPlan done = m_plan;
    m_plan = WidgetPlan();
    if (m_innerWidget && done.frame && done.content) {
        // Every size the content widget passes through makes its scroll area lay out its bars
        // again: a content widget about to shrink below its new maximum takes its final size
        // first, so that the maximum no longer moves it on the way. One that grows does so
        // after its area: larger than the area even for a moment, it would give the bars a
        // range, and every change of a range queues another layout of the bars.
        const QSize limit(done.maximumWidth >= 0 ? done.maximumWidth : m_innerWidget->maximumWidth(),
                          done.maximumHeight >= 0 ? done.maximumHeight : m_innerWidget->maximumHeight());
        // This is the size that resize would arrive at anyway: a view of 300 x 200 under a maximum
        // width of 250 gives 250 x 200, raised to the minimum if that is larger.
        const QSize target = done.view.boundedTo(limit).expandedTo(m_innerWidget->minimumSize());
        // Applies only if neither side grows and the present maximum already permits the target;
        // otherwise the resize further down does the work.
        if (target != m_innerWidget->size() && target.boundedTo(m_innerWidget->size()) == target
            && target.boundedTo(m_innerWidget->maximumSize()) == target)
            m_innerWidget->resize(target);
    }
    if (m_innerWidget && done.maximumWidth >= 0)
        m_innerWidget->setMaximumWidth(done.maximumWidth);
    if (m_innerWidget && done.maximumHeight >= 0)
        m_innerWidget->setMaximumHeight(done.maximumHeight);
    if (done.frame) {
        if (done.content) {
            m_scrollArea->setVisible(true);
            m_scrollArea->move(done.areaPosition);
            resize(done.size);
            m_scrollArea->resize(done.view);
            m_innerWidget->resize(done.view);
            applyScrollBarPolicies();
            // Follows the resizes and the policies because a bar clips a value to its current
            // range; set earlier, the old position could be cut off.
            if (done.restoreVertical)
                m_scrollArea->verticalScrollBar()->setValue(done.vertical);
            if (done.restoreHorizontal)
                m_scrollArea->horizontalScrollBar()->setValue(done.horizontal);
        } else {
            resize(done.size);
            m_scrollArea->setVisible(done.areaVisible);
        }
        // The planned size stood in for the widget's real size during calculation; now that the
        // widget has been resized it is withdrawn.
        if (auto *base = dynamic_cast<InnerLayoutBase *>(m_inner))
            base->setPlannedSize(QSize());
        logPlacement(done.logged);
        ++m_widgetPlacements;
    }
    // Kept apart from the frame part, as updatePosition may plan a move without a new size.
    if (done.move)
        move(done.position);
    if (isVisible() && m_innerWidget
        && (done.update || (done.updateWhenPending && m_inner->isRecalculationPending())))
        m_innerWidget->update();
}

// Places the content in the given outer size. callerFlags goes through leadFlags to the inner
// layout, and force is passed on to it. The sequence is fixed: elements first, as their result
// feeds the size hints, then updateGeometry, then relayout, then the sub-layouts. Does nothing
// before the inner layout exists.
void GLayout::reorderElements(QSize available, quint16 callerFlags, bool force)
{
    if (!m_inner)
        return;
    // Line alignment and the sub-layouts' own sizing move elements again after the flow; the
    // widgets of this layout's elements follow once, at the end. A sub-layout placed on its own
    // (hide mode) plans its widgets as well and takes them when this scope ends.
    const DeferredWidgets elementWidgets;
    // Evaluated after the scope above is open, since it is false at depth 0, and kept for the
    // whole pass.
    const bool deferred = defersWidgets();
    GlobalContext *ctx = context();
    QSize size(available.width() - int(m_insetLeft + m_insetRight),
               available.height() - int(m_insetTop + m_insetBottom));
    // m_available holds the room inside the frame, but still with header and reserved bars. With
    // 400 x 300, insets of 1 px on each side, a header of 20 and a reserved bar of 15, it becomes
    // 398 x 298, while the elements get 398 x 263.
    const bool changed = size != m_available;
    m_available = size;
    size.setHeight(size.height() - headerHeight());
    const int extent = ctx ? ctx->scrollBarExtent(true) : 0;
    // The reserves come from the previous relayout, which found that a bar would cover part of the
    // content.
    if (m_reserveHeight)
        size.setHeight(size.height() - extent);
    if (m_reserveWidth)
        size.setWidth(size.width() - extent);
    if (deferred)
        plan().logged = size;
    else
        logPlacement(size);
    m_inner->updateLayoutOptions();
    const quint16 flags = leadFlags(callerFlags);
    const bool placed = m_inner->placeElements(size, flags, force);
    // Nothing moved and the room is the same, so geometry and widgets still hold. If only the room
    // changed, the rest must run even though no element moved.
    if (!placed && !changed) {
        if (deferred)
            plan().updateWhenPending = true;
        else if (isVisible() && m_inner->isRecalculationPending())
            m_innerWidget->update();
        return;
    }
    // Has to precede updateGeometry, which takes the title's left edge as the start of the space
    // the header needs.
    if ((byte(Art) & ArtHeader) && (byte(Kopf) & KopfAtFields) && ctx)
        alignTitleWithFields(placed);
    updateGeometry();
    // Mode 3 may have made the layout larger than the room given, so the elements are placed once
    // more to use the size actually reached.
    if (byte(Grox) == 3 || byte(Groy) == 3) {
        QSize again = size;
        if (byte(Grox) == 3 && pixelRect().width() > again.width())
            again.setWidth(pixelRect().width());
        if (byte(Groy) == 3 && pixelRect().height() > again.height())
            again.setHeight(pixelRect().height());
        // Without a usable height the second pass falls back to the room inside the frame, less
        // header and reserved bar.
        if (again.height() <= 0)
            again.setHeight(m_available.height() - headerHeight() - (m_reserveHeight ? extent : 0));
        if (again != size)
            m_inner->placeElements(again, flags, force);
    }
    relayout();
    m_inner->resizeSubLayouts();
    if (deferred) {
        plan().update = true;
        // Deferred passes count as sizing only; applyWidgetPlan counts the placement of widgets
        // when it happens.
        ++m_sizingPasses;
        return;
    }
    if (isVisible())
        m_innerWidget->update();
    ++m_widgetPlacements;
}

// Skips the placement when the width inside the frame is unchanged: with insets of 2 px in total,
// 300 px against a stored 298 does nothing. reorderElements subtracts the insets again, so the
// unchanged height is passed with its insets added back.
void GLayout::setAvailableWidth(double mm, quint16 flags)
{
    if (!context())
        return;
    const int width = context()->mmToPixelX(mm);
    if (width - int(m_insetLeft + m_insetRight) != m_available.width())
        reorderElements(QSize(width, m_available.height() + int(m_insetTop + m_insetBottom)),
                        flags, false);
}

void GLayout::setAvailableHeight(double mm, quint16 flags)
{
    if (!context())
        return;
    const int height = context()->mmToPixelY(mm);
    if (height - int(m_insetTop + m_insetBottom) != m_available.height())
        reorderElements(QSize(m_available.width() + int(m_insetLeft + m_insetRight), height),
                        flags, false);
}

// Turns the size from updateGeometry into positions of header, title, buttons, scroll area and
// content, and settles which bars need room. It may enlarge the layout by a bar's thickness or
// reserve that room for the next placement. In a deferred pass the results go into the plan
// instead of the widgets.
void GLayout::relayout()
{
    GlobalContext *ctx = context();
    int W = pixelRect().width();
    int H = pixelRect().height();
    int x0 = 0;
    int y0 = 0;
    int w = W;
    int h = H;
    if (byte(Art) & ArtFrame) {
        x0 = int(m_insetLeft);
        y0 = int(m_insetTop);
        w = int(W - (m_insetRight + m_insetLeft));
        h = int(H - (m_insetBottom + m_insetTop));
    }
    if (byte(Art) & ArtHeader) {
        m_headerRect.moveTo(x0, y0);
        m_headerRect.setWidth(w);
        // A centred title spans the whole header. A title over the fields keeps the left edge from
        // alignTitleWithFields, so only its top is set here.
        if (byte(Kopf) & KopfCentred) {
            m_titleRect.setLeft(x0);
            m_titleRect.setWidth(w);
        } else if (!(byte(Kopf) & KopfAtFields)) {
            m_titleRect.setLeft(m_spacing);
            m_titleRect.setRight(x0 + w - 1);
        }
        m_titleRect.moveTop(y0);
        if (ctx) {
            const double headerMm = ctx->pixelToMmY(headerHeight());
            // Works in millimetres like the buttons: a button of 4 mm in a header of 5 mm starts
            // 0.5 mm below the header's top edge.
            auto centre = [&](GKnopf *button) {
                return (headerMm - button->gpos()->height) * 0.5 + ctx->pixelToMmY(y0);
            };
            if (m_collapseButton) {
                double bx = ctx->pixelToMmX(m_spacing + x0);
                double by = centre(m_collapseButton.get());
                m_collapseButton->updatePosition(&bx, &by);
                // The title begins behind the collapse button, except where its position is given
                // by centring or by the fields.
                if (!(byte(Kopf) & (KopfCentred | KopfAtFields))) {
                    m_titleRect.setLeft(ctx->mmToPixelX(bx + m_collapseButton->gpos()->width) + m_spacing);
                    m_titleRect.setRight(x0 + w - 1);
                }
            }
            // These buttons line up from the right edge inward, hide mode outermost; an absent one
            // leaves no gap because the edge moves only for buttons that exist.
            double right = ctx->pixelToMmX(w - m_spacing + x0);
            for (GKnopf *button : {m_hideModeButton.get(), m_subLayoutsButton.get(), m_searchButton.get()}) {
                if (!button)
                    continue;
                double bx = right - button->gpos()->width;
                double by = centre(button);
                button->updatePosition(&bx, &by);
                right = bx - m_spacingMm;
            }
        }
        y0 += headerHeight();
        h -= headerHeight();
    }
    // Read after the header part, which is done in either case: the buttons are painted by this
    // widget and are no widgets themselves.
    const bool deferred = defersWidgets();
    // With no content to show, the size alone matters; bars and reserves keep their state until
    // the layout opens again.
    if (m_collapsed || !m_innerWidget) {
        if (deferred) {
            WidgetPlan &next = plan();
            next.frame = true;
            next.content = false;
            next.size = QSize(W, H);
            next.areaVisible = !m_collapsed && m_innerWidget;
            return;
        }
        resize(W, H);
        m_scrollArea->setVisible(!m_collapsed && m_innerWidget);
        return;
    }
    if (!deferred) {
        m_scrollArea->setVisible(true);
        m_scrollArea->move(x0, y0);
    }
    QSize view(w, h);
    // The reserves are worked out afresh on each run; the old values serve at the end to recognise
    // a reserve that is new.
    const bool hadReserveWidth = m_reserveWidth;
    const bool hadReserveHeight = m_reserveHeight;
    m_reserveWidth = m_reserveHeight = false;
    // Resizing makes the bars change value and range. This flag keeps those changes from being
    // sent to a coupled layout and from using up the saved positions too early.
    m_relayoutRunning = true;

    const bool horizontal = isHorizontallyScrollable();
    const bool vertical = isVerticallyScrollable();
    if (deferred) {
        // What resize makes of the view within the content widget's limits.
        const WidgetPlan &next = plan();
        const QSize limit(next.maximumWidth >= 0 ? next.maximumWidth : m_innerWidget->maximumWidth(),
                          next.maximumHeight >= 0 ? next.maximumHeight : m_innerWidget->maximumHeight());
        if (auto *base = dynamic_cast<InnerLayoutBase *>(m_inner))
            base->setPlannedSize(view.boundedTo(limit).expandedTo(m_innerWidget->minimumSize()));
    } else if (m_fixed || (!horizontal && !vertical)) {
        // Content that does not scroll simply fills the view, within the limits set on its widget.
        m_innerWidget->resize(view);
    } else {
        // Must come before the content is resized: smaller content shortens the bars' ranges and
        // would cut off the current positions.
        saveScrollPositions();
        // The content is never smaller than the view, so the background covers it entirely.
        QSize content = m_inner->sizeHint().expandedTo(view);
        const int e = ctx ? ctx->scrollBarExtent(true) : 0;
        bool overW = false;
        bool overH = false;
        // A partner scrolled in step shows the bar this view lacks: the view gives up the bar's
        // room, so that both reach the same end.
        if (!horizontal)
            content.setWidth(view.width());
        else if (m_coupledWidth && m_appliedVertical)
            view.setWidth(view.width() - e);
        else
            overW = content.width() > view.width() || content.width() > m_available.width();
        if (!vertical)
            content.setHeight(view.height());
        else if (m_coupledHeight && m_appliedHorizontal)
            view.setHeight(view.height() - e);
        else
            overH = content.height() > h;
        // Only the width overflows, so a horizontal bar will take e pixels of height. If the
        // natural height leaves room, the content gives way: with h 200, a natural height of 150
        // and a bar of 15, 200 > 165 holds and the content drops from 200 to 185, which avoids a
        // needless vertical bar.
        if (overW && !overH) {
            if (h > m_inner->sizeHint().height() + e) {
                content.setHeight(content.height() - e);
            } else if (!m_collapsed && (vertical || isAutoSize(false))) {
                // A height tied to the available room cannot grow by the bar, so the room is
                // reserved and the next placement lays out the elements in less height.
                if ((kind() == 4 && m_record->value<quint16>(Zeilen) == 0) || byte(Groy) == 1) {
                    m_reserveHeight = true;
                } else {
                    // Otherwise the layout grows by the bar. The height is held in several places,
                    // and all of them must change together, or frame, background and widget would
                    // drift apart.
                    H += e;
                    view.setHeight(view.height() + e);
                    pixelRectRef().setHeight(pixelRect().height() + e);
                    gpos()->height += ctx ? ctx->pixelToMmY(e) : 0.0;
                    if (m_horizontalPolicy != Qt::ScrollBarAlwaysOff && ctx)
                        m_logicalSize.setHeight(m_logicalSize.height() + ctx->pixelToMmY(e));
                    m_frame.setValue<double>(FrameRecord::Height, gpos()->height);
                    m_rect.setValue<double>(PatternRecord::Height, gpos()->height);
                }
            } else {
                m_reserveHeight = kind() == 4 || byte(Groy) == 1;
            }
        } else if (overH && !overW) {
            if (w > m_inner->sizeHint().width() + e) {
                content.setWidth(content.width() - e);
            } else if (horizontal || isAutoSize(true)) {
                if ((kind() == 2 && m_record->value<quint16>(Spalten) == 0) || byte(Grox) == 1) {
                    m_reserveWidth = true;
                } else {
                    W += e;
                    view.setWidth(view.width() + e);
                    pixelRectRef().setWidth(pixelRect().width() + e);
                    gpos()->width += ctx ? ctx->pixelToMmX(e) : 0.0;
                    if (m_verticalPolicy != Qt::ScrollBarAlwaysOff && ctx)
                        m_logicalSize.setWidth(m_logicalSize.width() + ctx->pixelToMmX(e));
                    m_frame.setValue<double>(FrameRecord::Width, gpos()->width);
                    m_rect.setValue<double>(PatternRecord::Width, gpos()->width);
                }
            } else {
                m_reserveWidth = kind() == 2 || byte(Grox) == 1;
            }
        }
        // Fixing the size keeps the inner widget from being resized by anything but this step.
        m_innerWidget->setFixedSize(content);
        // Tells a coupled partner which bars are showing, so that it can give up the same room.
        emit contentChangedSize(m_scrollArea->verticalScrollBar()->isVisible(),
                                m_scrollArea->horizontalScrollBar()->isVisible());
    }
    if (deferred) {
        WidgetPlan &next = plan();
        next.frame = true;
        next.content = true;
        next.size = QSize(W, H);
        next.areaPosition = QPoint(x0, y0);
        next.view = view;
    } else {
        resize(W, H);
        m_scrollArea->resize(view);
    }
    // The inner layout learns of the reserves before it calculates, and calculates only once its
    // size, real or planned, is settled.
    m_inner->setElementOption(m_reserveWidth, m_reserveHeight);
    m_inner->calculateSize();
    if (deferred) {
        WidgetPlan &next = plan();
        // Saved positions move into the plan, as the bars have their final range only after the
        // plan is applied.
        if (m_hasSavedVertical) {
            next.restoreVertical = true;
            next.vertical = m_savedVertical;
        }
        if (m_hasSavedHorizontal) {
            next.restoreHorizontal = true;
            next.horizontal = m_savedHorizontal;
        }
    } else {
        applyScrollBarPolicies();
        if (m_hasSavedVertical)
            m_scrollArea->verticalScrollBar()->setValue(m_savedVertical);
        if (m_hasSavedHorizontal)
            m_scrollArea->horizontalScrollBar()->setValue(m_savedHorizontal);
    }
    // Marks the saved positions as used, so the next saveOwnScrollPositions stores fresh ones and
    // the range handlers leave the bars alone.
    m_hasSavedVertical = m_hasSavedHorizontal = false;
    m_relayoutRunning = false;
    // Only a reserve that was not there before asks for another placement. One that persists is
    // already included in the sizes, and asking again each time would never come to rest.
    if ((m_reserveWidth && !hadReserveWidth) || (m_reserveHeight && !hadReserveHeight)) {
        m_inner->markSizesDirty();
        if (m_hasWidgets)
            requestGeometryUpdate();
    }
}

// A scroll area lays out its bars again on every policy it is given, even the one it has; each
// resize has already laid them out for the current sizes.
void GLayout::applyScrollBarPolicies()
{
    const auto horizontal = Qt::ScrollBarPolicy(m_horizontalPolicy);
    const auto vertical = Qt::ScrollBarPolicy(m_verticalPolicy);
    if (m_scrollArea->horizontalScrollBarPolicy() != horizontal)
        m_scrollArea->setHorizontalScrollBarPolicy(horizontal);
    if (m_scrollArea->verticalScrollBarPolicy() != vertical)
        m_scrollArea->setVerticalScrollBarPolicy(vertical);
}

// Goes down through the inner layout first, so nested layouts keep their positions as well.
void GLayout::saveScrollPositions()
{
    if (m_inner)
        m_inner->saveScrollPositions();
    saveOwnScrollPositions();
}

// The first value saved stays until it has been restored. Several saves in a row would otherwise
// replace the true position with one that a shrunken range had already clipped.
void GLayout::saveOwnScrollPositions()
{
    if (!m_hasSavedVertical) {
        m_savedVertical = m_scrollArea->verticalScrollBar()->value();
        m_hasSavedVertical = true;
    }
    if (!m_hasSavedHorizontal) {
        m_savedHorizontal = m_scrollArea->horizontalScrollBar()->value();
        m_hasSavedHorizontal = true;
    }
}

// Returns false if this layout is not a tab host. The page record's first text becomes the tab's
// label, and one bit of its Klapp says whether the page is the current one.
bool GLayout::addTabPage(const ZWQglayout &page)
{
    auto *tabs = dynamic_cast<InnerTabLayout *>(m_inner);
    if (!tabs)
        return false;
    tabs->addTabPage(page.value<qint32>(Layevnr), page.text(0),
                     page.value<quint8>(Klapp) & KlappCurrentPage);
    return true;
}

// Enters a tab in the header's focus order, so that the keyboard reaches the tabs in their
// sequence behind the header buttons. Does nothing without a form context, a header focus manager
// or a tab for that content.
void GLayout::registerTabItem(qint32 contentNumber)
{
    auto *tabs = dynamic_cast<InnerTabLayout *>(m_inner);
    FrameFocusManager *header = m_formContext ? m_formContext->headerFocusManager : nullptr;
    TabBarItem *item = tabs ? tabs->tabItemOfContent(contentNumber) : nullptr;
    if (!header || !item)
        return;
    item->setLayoutNumber(layevnr());
    FrameFocusInterface *after = tabs->previousTabItem(contentNumber);
    if (!after) {
        // The first tab follows the header buttons. The list runs opposite to headerButtons(), so
        // the first one present is the last that method yields.
        for (GKnopf *button : {m_hideModeButton.get(), m_subLayoutsButton.get(), m_searchButton.get(),
                               m_collapseButton.get()}) {
            if (button) {
                after = button;
                break;
            }
        }
    }
    const int place = after ? header->elements().indexOf(after) : -1;
    // If there is nothing to follow, place is -1 and the tab goes to position 0.
    header->addElement(static_cast<FrameFocusInterface *>(item), place + 1);
}

// Adds the element to the inner layout and connects it with focus, collapse state and geometry
// updates. Returns false without an inner layout or an element, and also for an element other than
// a sub-layout in a tab host, although the inner layout has received it by then.
bool GLayout::addElement(GElement *element)
{
    if (!m_inner || !element)
        return false;
    // The first element makes sure that the inner layout's events are passed on; repeating the
    // connection does no harm because it is unique.
    if (m_inner->elementCount(false) == 0)
        relaySendEvent(true);
    m_inner->addElement(element);
    if (element->recordType() == LayoutElementType) {
        auto *sub = dynamic_cast<GLayout *>(element);
        if (sub) {
            // The parent link must exist before markHasWidgets and the destructor can walk from
            // the sub-layout to this one.
            sub->setParentLayout(this);
            if (m_formContext && m_formContext->elementFocusManager && sub->innerFocusResponsible())
                m_formContext->elementFocusManager->addLayout(sub->layevnr(),
                                                              sub->innerFocusResponsible());
            // Unique connections, so a sub-layout that is added again does not report twice.
            connect(sub, &GLayout::notifyGeometryUpdated, this,
                    &GLayout::processNotifyGeometryUpdated, Qt::UniqueConnection);
            connect(sub, qOverload<QPoint, int>(&GLayout::makeEnsureVisible), this,
                    qOverload<QPoint, int>(&GLayout::processMakeEnsureVisible),
                    Qt::UniqueConnection);
            if (sub->hasWidgets())
                markHasWidgets();
            if (sub->collapseButton() && (sub->record().value<quint8>(Art) & ArtHeader)) {
                // The number of collapsible sub-layouts and the list of closed ones let
                // childLayoutClosed see when all of them are closed.
                ++m_collapsibleSubLayouts;
                if ((sub->record().value<quint8>(Klapp) & KlappMask) == KlappClosed)
                    m_closedSubLayouts.append(sub->layevnr());
                connect(sub, &GLayout::closed, this, &GLayout::childLayoutClosed,
                        Qt::UniqueConnection);
            }
        }
        return true;
    }
    if (element->recordType() == FieldElementType)
        markHasWidgets();
    if (isTabKind(kind()))
        return false;
    if (m_formContext && m_formContext->elementFocusManager)
        m_formContext->elementFocusManager->addElement(element, -1);
    return true;
}

// Marks the whole chain of parents, because processNotifyGeometryUpdated passes a request on only
// where this flag is set; one unmarked layout in between would stop it.
void GLayout::markHasWidgets()
{
    for (GLayout *layout = this; layout; layout = layout->m_parentLayout)
        layout->m_hasWidgets = true;
}

// The window number stays as it was when the context is taken away, so later events still carry
// it.
void GLayout::setFormContext(FormContext *context)
{
    m_formContext = context;
    if (context)
        m_windowEvnr = context->windowNumber;
    if (context && context->headerFocusManager) {
        for (GKnopf *button : headerButtons())
            context->headerFocusManager->addElement(button, -1);
    }
    if (m_inner)
        m_inner->setFormContext(context);
}

// Positions are added up on the way down. With top 100, y 20 and height 30 the layout ends at 150:
// it lies fully above a bottom of 160 and returns false, while a bottom of 140 sends the search
// inside with a top of 120.
bool GLayout::findLastVisibleElement(double top, double bottom, quint8 *recordType,
                                     qint32 *evsub, qint32 *parlayevnr)
{
    if (top + gpos()->y + gpos()->height <= bottom)
        return false;
    return m_inner
        && m_inner->findLastVisibleElement(top + gpos()->y, bottom, recordType, evsub, parlayevnr);
}

// Opens or closes the content, reports it as an event and resizes the layout at once; the parents
// follow through notifyGeometryUpdated. Has no effect without a header and a collapse button.
void GLayout::setCollapsed(bool collapsed)
{
    if (!m_collapseButton || !(byte(Art) & ArtHeader))
        return;
    m_collapsed = collapsed;
    m_scrollArea->setVisible(!collapsed && m_innerWidget);
    turnButton(m_collapseButton.get(), collapsed ? ClosedAngle : OpenAngle);
    sendLayoutEvent(collapsed ? ClosedKind : OpenedKind);
    // The inner sizes must be marked before the geometry is computed, since the hints feed into
    // it.
    if (m_inner)
        m_inner->markSizesDirty();
    updateGeometry();
    relayout();
    // Parents forward the signal below only if they are marked as having widgets, so this has to
    // come first even for a layout without fields.
    markHasWidgets();
    emit notifyGeometryUpdated();
}

// The button turns even if the layout itself keeps its state; childrenOnly restricts the change to
// the sub-layouts.
void GLayout::setSubLayoutsCollapsed(bool collapsed, bool childrenOnly)
{
    if (m_subLayoutsButton && (byte(Art) & ArtHeader))
        turnButton(m_subLayoutsButton.get(), collapsed ? ClosedAngle : OpenAngle);
    if (!childrenOnly)
        setCollapsed(collapsed);
    if (m_inner)
        m_inner->processSubLayouts(collapsed);
}

// Keeps the sub-layouts button in step with the individual sub-layouts. It shows open when none is
// closed and closed when all are; in between it stays as it is. With three collapsible ones,
// closing the first two changes nothing and closing the third turns it.
void GLayout::childLayoutClosed(int number, bool collapsed)
{
    if (!m_subLayoutsButton || !(byte(Art) & ArtHeader))
        return;
    // A number is listed once at most, otherwise the comparison with the count of collapsible
    // sub-layouts would be wrong.
    if (collapsed && !m_closedSubLayouts.contains(number))
        m_closedSubLayouts.append(number);
    else if (!collapsed)
        m_closedSubLayouts.removeAll(number);
    if (m_closedSubLayouts.isEmpty())
        turnButton(m_subLayoutsButton.get(), OpenAngle);
    else if (m_closedSubLayouts.size() == m_collapsibleSubLayouts)
        turnButton(m_subLayoutsButton.get(), ClosedAngle);
}

void GLayout::sendSearchEvent()
{
    sendLayoutEvent(SearchKind);
}

void GLayout::sendLayoutEvent(quint8 evfkt)
{
    // The receiver owns the record; without one nobody would release it.
    if (receivers(SIGNAL(sendZwqObject(ZWQobject*))) == 0)
        return;
    auto *event = new ZWQeevent;
    bceeventTyp &fields = event->fields();
    fields.evnr = m_windowEvnr;
    fields.evsub = layevnr();
    fields.evtyp = LayoutSourceType;
    fields.evfkt = evfkt;
    emit sendZwqObject(event);
}

// The symbol is an image made for one angle, so it is loaded again after the angle changes and
// before the repaint.
void GLayout::turnButton(GKnopf *button, float angle)
{
    button->setValue<float>(GKnopf::SymbolRotation, angle);
    button->loadSymbolImage();
    update(button->paintRect());
}

// Builds a button from the settings given. If one is present already, it takes over those settings
// and is returned itself, so pointers to it held by the focus managers stay valid; the new one is
// then discarded.
std::unique_ptr<GKnopf> GLayout::headerButton(std::unique_ptr<GKnopf> present, quint8 symbol,
                                              float angle, int toolTipText)
{
    auto button = std::make_unique<GKnopf>(context(), appId());
    button->setValue<quint8>(GKnopf::DisplayFlagsByte, GKnopf::SymbolImage);
    button->setValue<quint8>(GKnopf::SymbolNumberByte, symbol);
    button->setValue<quint8>(GKnopf::SymbolFlagsByte, 3);
    button->setValue<float>(GKnopf::SymbolRotation, angle);
    button->setParlayevnr(layevnr());
    if (context())
        button->setRecordToolTip(context()->trl(toolTipText));
    if (present) {
        present->updateFromElement(button.get(), nullptr);
        return present;
    }
    button->applyRecord();
    return button;
}

void GLayout::makeHeaderButtons()
{
    // Any state other than 0 creates a collapse button, and any other than 1 starts collapsed:
    // 0x12 is masked to 2 and gives a collapsed layout.
    const quint8 klapp = byte(Klapp) & KlappMask;
    if (klapp != 0) {
        m_collapsed = klapp != KlappOpen;
        m_collapseButton = headerButton(std::move(m_collapseButton), 1,
                                        m_collapsed ? ClosedAngle : OpenAngle, TextCollapse);
    }
    if (byte(Kopf) & KopfSearch)
        m_searchButton = headerButton(std::move(m_searchButton), 15, -45.0f, TextSearch);
    if (byte(Kopf) & KopfSubLayouts)
        m_subLayoutsButton = headerButton(std::move(m_subLayoutsButton), 4, OpenAngle, TextSubLayouts);
    if (byte(Kopf) & KopfHideMode)
        m_hideModeButton = headerButton(std::move(m_hideModeButton), 16, 0.0f, TextHideMode);
}

// Lists the existing buttons only, so callers need no null checks. setFormContext registers them
// for focus in this order.
QList<GKnopf *> GLayout::headerButtons() const
{
    QList<GKnopf *> buttons;
    for (GKnopf *button : {m_collapseButton.get(), m_searchButton.get(), m_subLayoutsButton.get(),
                           m_hideModeButton.get()}) {
        if (button)
            buttons.append(button);
    }
    return buttons;
}

// The title stands over the input column, which is known only once the fields are placed; a
// collapse button keeps it from running under the button.
void GLayout::alignTitleWithFields(bool placed)
{
    double x = 0.0;
    // Without a fresh placement the title keeps its place. An empty layout has no fields to
    // follow, so x stays 0 and only the collapse button can push the title right.
    if (!((placed && m_inner->elementPosition(FieldElementType, 0, &x))
          || m_inner->elementCount(false) == 0))
        return;
    if (m_collapseButton)
        x = std::max(x, m_collapseButton->gpos()->x + m_collapseButton->gpos()->width + m_spacingMm);
    m_titleRect.moveLeft(context()->mmToPixelX(x));
}

// The width of the header that the title cannot use, in millimetres: everything left of the title
// plus each button on the right with its spacing. For a title over the fields its left edge
// already includes the collapse button.
double GLayout::buttonPartMm() const
{
    double b = 0.0;
    if (byte(Kopf) & KopfAtFields && context())
        b = context()->pixelToMmX(m_titleRect.left());
    else if (m_collapseButton)
        b = m_collapseButton->gpos()->x + m_collapseButton->gpos()->width + m_spacingMm;
    for (GKnopf *button : {m_hideModeButton.get(), m_subLayoutsButton.get(), m_searchButton.get()}) {
        if (button)
            b += button->gpos()->width + m_spacingMm;
    }
    return b;
}

void GLayout::mouseReleaseEvent(QMouseEvent *event)
{
    // The base class leaves the event ignored, so a release on a blocked layout or one without a
    // header goes on to the parent widget.
    QWidget::mouseReleaseEvent(event);
    if (isBlocked() || isFocusSuspended() || !(byte(Art) & ArtHeader))
        return;
    const QPoint position = event->pos();
    GKnopf *hit = nullptr;
    for (GKnopf *button : headerButtons()) {
        if (button->paintRect().contains(position)) {
            hit = button;
            break;
        }
    }
    if (!hit) {
        event->ignore();
        return;
    }
    if (hit == m_collapseButton.get()) {
        // closed follows the change, so that it carries the new state to the parent's
        // childLayoutClosed.
        setCollapsed(!m_collapsed);
        emit closed(layevnr(), m_collapsed);
    } else if (hit == m_searchButton.get()) {
        sendSearchEvent();
    } else if (hit == m_subLayoutsButton.get()) {
        // The angle is the state: a button that shows open closes the sub-layouts. Only they
        // change, not this layout.
        setSubLayoutsCollapsed(hit->value<float>(GKnopf::SymbolRotation) == OpenAngle, true);
    } else {
        // The switch is followed by a placement in the same outer size, with the insets added back
        // because reorderElements takes them off.
        setDisabled(!m_hideMode);
        reorderElements(QSize(m_available.width() + int(m_insetLeft + m_insetRight),
                              m_available.height() + int(m_insetTop + m_insetBottom)),
                        leadFlags(0), false);
    }
    if (m_formContext && m_formContext->headerFocusManager)
        m_formContext->headerFocusManager->setCurrentElement(hit, 1, true);
    m_currentElement = hit;
    event->accept();
}

// The buttons are painted and not widgets, so Qt cannot show their tool tips itself; the position
// is checked against each button. Where none has a text, a tip still showing is hidden.
bool GLayout::event(QEvent *event)
{
    if (event->type() != QEvent::ToolTip || isFocusSuspended() || !(byte(Art) & ArtHeader))
        return QWidget::event(event);
    auto *help = static_cast<QHelpEvent *>(event);
    for (GKnopf *button : headerButtons()) {
        QString text;
        if (button->hasToolTip() && button->toolTipAt(help->pos(), &text)) {
            QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
    }
    QToolTip::hideText();
    event->ignore();
    return true;
}

// Links two layouts so that they scroll together in the directions this one is coupled in. Values
// run both ways, which does not loop forever because a bar signals only a value that differs from
// its present one.
void GLayout::coupleScrolling(GLayout *partner)
{
    if (!partner || partner == this)
        return;
    if (m_coupledWidth) {
        connect(partner, &GLayout::horizontalScrollbarChanged, this,
                &GLayout::processChangeHorizontalScrollbar, Qt::UniqueConnection);
        connect(this, &GLayout::horizontalScrollbarChanged, partner,
                &GLayout::processChangeHorizontalScrollbar, Qt::UniqueConnection);
    }
    if (m_coupledHeight) {
        connect(partner, &GLayout::verticalScrollbarChanged, this,
                &GLayout::processChangeVerticalScrollbar, Qt::UniqueConnection);
        connect(this, &GLayout::verticalScrollbarChanged, partner,
                &GLayout::processChangeVerticalScrollbar, Qt::UniqueConnection);
    }
    if (!m_coupledWidth && !m_coupledHeight)
        return;
    // Queued, because the partner emits this in the middle of its own relayout; the reaction has
    // to wait until that has finished.
    connect(partner, &GLayout::contentChangedSize, this,
            &GLayout::collectConnectedContentChangedSize,
            Qt::ConnectionType(Qt::QueuedConnection | Qt::UniqueConnection));
    if (m_inner && partner->innerLayout())
        m_inner->connectSizeSignals(partner->innerLayout());
    const QSize content = partner->innerLayout() ? partner->innerLayout()->sizeHint() : QSize();
    const QSize view = partner->scrollArea()->viewport()->size();
    // Reports the present state once, as the partner may have been laid out before the connection
    // existed.
    emit partner->contentChangedSize(content.height() > view.height(), content.width() > view.width());
}

// Movements caused by a running relayout are temporary and are not passed to the partner; its end
// restores the saved position.
void GLayout::horizontalScrollbarValueChanged(int value)
{
    if (!m_relayoutRunning)
        emit horizontalScrollbarChanged(value);
}

void GLayout::verticalScrollbarValueChanged(int value)
{
    if (!m_relayoutRunning)
        emit verticalScrollbarChanged(value);
}

void GLayout::processChangeHorizontalScrollbar(int newValue)
{
    m_scrollArea->horizontalScrollBar()->setValue(newValue);
}

void GLayout::processChangeVerticalScrollbar(int newValue)
{
    m_scrollArea->verticalScrollBar()->setValue(newValue);
}

// Outside a relayout a saved position is restored as soon as the bar has a new range, and then
// given up, so that a later change of range does not pull the user back.
void GLayout::horizontalScrollbarRangeChanged(int min, int max)
{
    Q_UNUSED(min)
    Q_UNUSED(max)
    if (m_relayoutRunning || !m_hasSavedHorizontal)
        return;
    m_scrollArea->horizontalScrollBar()->setValue(m_savedHorizontal);
    m_hasSavedHorizontal = false;
}

void GLayout::verticalScrollbarRangeChanged(int min, int max)
{
    Q_UNUSED(min)
    Q_UNUSED(max)
    if (m_relayoutRunning || !m_hasSavedVertical)
        return;
    m_scrollArea->verticalScrollBar()->setValue(m_savedVertical);
    m_hasSavedVertical = false;
}

void GLayout::collectConnectedContentChangedSize(bool verticalScrollbarIsVisible,
                                                 bool horizontalScrollbarIsVisible)
{
    // The directions cross over on purpose: the partner's horizontal bar takes height, so it
    // matters to a layout coupled in height, and its vertical bar to one coupled in width.
    if (m_coupledHeight)
        m_partnerHorizontal = horizontalScrollbarIsVisible;
    if (m_coupledWidth)
        m_partnerVertical = verticalScrollbarIsVisible;
    m_couplingTimer->start();
}

void GLayout::processConnectedContentChangedSize()
{
    // One application per report; the timer stops until the next one.
    m_couplingTimer->stop();
    bool changed = false;
    // Compared with what was applied last, so repeated reports of the same state cause no new
    // layout; relayout reads the applied values.
    if (m_coupledHeight && m_partnerHorizontal != m_appliedHorizontal) {
        m_appliedHorizontal = m_partnerHorizontal;
        changed = true;
    }
    if (m_coupledWidth && m_partnerVertical != m_appliedVertical) {
        m_appliedVertical = m_partnerVertical;
        changed = true;
    }
    if (!changed)
        return;
    if (m_inner)
        m_inner->markSizesDirty();
    if (m_hasWidgets)
        requestGeometryUpdate();
}

// Commands 1 and 2 scroll by a number of steps, 3 and 4 to a step counted from zero. With a step
// of 20 px and a count of 3, command 2 moves a vertical bar from 50 to 110 and command 4 sets it
// to 60. Other commands are ignored.
void GLayout::scrollByCommand(const ZWQobject &command)
{
    if (!m_inner || !context())
        return;
    const int step = context()->mmToPixelY(m_inner->firstElementValue());
    // 64 bits, so that a large count times the step does not overflow; clamped brings the result
    // into the bar's range before it becomes an int.
    const qint64 count = command.value<qint32>(LayoutCommandCount);
    QScrollBar *horizontal = m_scrollArea->horizontalScrollBar();
    QScrollBar *vertical = m_scrollArea->verticalScrollBar();
    auto clamped = [](QScrollBar *bar, qint64 value) {
        return int(qBound<qint64>(bar->minimum(), value, bar->maximum()));
    };
    switch (command.value<quint8>(LayoutCommandFunction)) {
    case 1:
        horizontal->setValue(clamped(horizontal, horizontal->value() + count * step));
        break;
    case 2:
        vertical->setValue(clamped(vertical, vertical->value() + count * step));
        break;
    case 3:
        horizontal->setValue(clamped(horizontal, count * step));
        break;
    case 4:
        vertical->setValue(clamped(vertical, count * step));
        break;
    default:
        break;
    }
}

// Starts a repeating timer that sends a timeout event, or restarts it with the new interval. Zero
// or a negative time stops it.
void GLayout::setLayoutTimer(int ms)
{
    if (!m_layoutTimer) {
        m_layoutTimer = new QTimer(this);
        connect(m_layoutTimer, &QTimer::timeout, this, &GLayout::sendLayoutTimeoutEvent);
        // The event is built once with the window number known at that moment; later calls change
        // only the interval.
        m_timeoutEvent = std::make_unique<bcallTyp>();
        bceeventTyp event;
        event.evnr = m_windowEvnr;
        event.evsub = layevnr();
        event.evtyp = LayoutSourceType;
        event.evfkt = TimeoutKind;
        std::memcpy(m_timeoutEvent->bytes, &event, sizeof event);
    }
    if (ms <= 0) {
        m_layoutTimer->stop();
        return;
    }
    m_layoutTimer->start(ms);
}

bool GLayout::isLayoutTimerActive() const
{
    return m_layoutTimer && m_layoutTimer->isActive();
}

void GLayout::sendLayoutTimeoutEvent()
{
    if (!m_timeoutEvent)
        return;
    m_timeoutEvent->bytes[offsetof(bceeventTyp, evfkt)] = char(TimeoutKind);
    emit sendEvent(*m_timeoutEvent);
}

// Returns false and creates nothing if the record does not describe a scroll bar.
bool GLayout::createScrollBar(const ZWQbcgscroll &record)
{
    if (!GScroll::makesScrollBar(record))
        return false;
    auto *bar = new GScroll(record, this);
    connect(bar, &GScroll::sendEvent, this, &GLayout::sendEvent);
    return true;
}

FrameFocusResponsibleInterface *GLayout::innerFocusResponsible() const
{
    return m_inner;
}

void GLayout::clearElements()
{
    m_hasWidgets = false;
    if (!m_inner)
        return;
    m_scrollArea->setWidgetResizable(false);
    // What the elements send while they leave does not reach the server.
    relaySendEvent(false);
    // The focus entries go first, while the elements they refer to still exist.
    if (m_formContext && m_formContext->elementFocusManager)
        m_formContext->elementFocusManager->clearLayoutElements(layevnr());
    m_inner->clearElements();
    relaySendEvent(true);
}

// Switches the passing on of the inner layout's events, for whichever of the two inner types is
// present. The unique connection makes switching on twice harmless; a doubled connection would
// send every event twice.
void GLayout::relaySendEvent(bool on)
{
    if (auto *base = qobject_cast<InnerLayoutBase *>(m_innerWidget)) {
        if (on)
            connect(base, &InnerLayoutBase::sendEvent, this, &GLayout::sendEvent,
                    Qt::UniqueConnection);
        else
            disconnect(base, &InnerLayoutBase::sendEvent, this, &GLayout::sendEvent);
    } else if (auto *tabs = qobject_cast<InnerTabLayout *>(m_innerWidget)) {
        if (on)
            connect(tabs, &InnerTabLayout::sendEvent, this, &GLayout::sendEvent,
                    Qt::UniqueConnection);
        else
            disconnect(tabs, &InnerTabLayout::sendEvent, this, &GLayout::sendEvent);
    }
}

void GLayout::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
}

void GLayout::setFocusToWidget()
{
    QWidget::setFocus(Qt::OtherFocusReason);
}

void GLayout::setCurrentElement(FrameFocusInterface *element)
{
    m_currentElement = element;
}

void GLayout::updateElementRect(const QRect &rect)
{
    update(rect);
}

// The keyboard counterpart of a click on a header button or tab. Returns true if the key was used
// up, and false for other functions or for an element that is unknown here.
bool GLayout::processKeyFunction(int function, FrameFocusInterface *element)
{
    if (function != ActivateElementFunction || !element)
        return false;
    if (element == m_collapseButton.get()) {
        setCollapsed(!m_collapsed);
        return true;
    }
    if (element == m_searchButton.get()) {
        sendSearchEvent();
        return true;
    }
    if (element == m_subLayoutsButton.get())
        return true;
    if (element == m_hideModeButton.get()) {
        setDisabled(!m_hideMode);
        return true;
    }
    // Any other element of a tab host is one of its tabs: its page comes to the front.
    if (auto *tabs = dynamic_cast<InnerTabLayout *>(m_inner)) {
        // An element that is no tab gives a null pointer after the cast, and only an index of 0 or
        // more counts as a hit.
        const int index = tabs->tabBar()->indexOfItem(dynamic_cast<TabBarItem *>(element));
        if (index >= 0) {
            tabs->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

bool GLayout::processKeyFunction(int function, bool *sendClick)
{
    return GElement::processKeyFunction(function, sendClick);
}

bool GLayout::isCursorModeActive() const
{
    return m_inner && m_inner->isCursorModeActive();
}

// The header buttons are no widgets, so hiding the layout does not take them out of the focus
// order; they are told separately.
void GLayout::setVisible(bool visible)
{
    QWidget::setVisible(visible);
    for (GKnopf *button : headerButtons())
        button->setFocusable(visible);
}

// The size from the last updateGeometry, not a fresh calculation: the layout determines its own
// size, and the hint merely reports it.
QSize GLayout::sizeHint() const
{
    return pixelRect().size();
}

QSize GLayout::minimumSizeHint() const
{
    return m_innerWidget ? m_innerWidget->minimumSizeHint() : QWidget::minimumSizeHint();
}

// The focused header element is only painted, so it must be told about the loss of focus and its
// area drawn again.
void GLayout::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (m_currentElement) {
        m_currentElement->clearFocus();
        update(m_currentElement->pixelRect());
    }
}

void GLayout::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QPainter painter(this);
    ZWRenderer *renderer = context() ? context()->getRenderer() : nullptr;
    if ((byte(Art) & ArtFrame) && renderer)
        renderer->drawBorder(m_frame, &painter, 15, nullptr);
    if (byte(Art) & ArtHeader) {
        painter.fillRect(m_headerRect, m_headerBackground);
        painter.setFont(m_headerFont);
        painter.setPen(m_titleColor);
        QString title = m_record->text(0);
        // The text is shortened only for drawing; the record keeps the full title. The same font
        // as for m_titleWidth is used, so that both widths are comparable.
        if (m_titleRect.width() < m_titleWidth)
            title = QFontMetrics(m_headerFont).elidedText(title, Qt::ElideRight, m_titleRect.width());
        painter.drawText(m_titleRect, m_titleAlignment, title);
        for (GKnopf *button : headerButtons()) {
            button->clearPattern();
            button->paint(&painter, renderer, false, 0, 0, QString());
        }
    }
}

// Scrolls a position into view and passes it on in the parent's coordinates. addElement connects
// this signal to the parent's handler, so the request climbs through nested layouts and each one
// scrolls its part.
void GLayout::processMakeEnsureVisible(QPoint pos, int number)
{
    Q_UNUSED(number)
    if (m_collapsed) {
        // The position cannot be reached while the content is closed. The layout opens first and
        // hands the request over with saveMakeEnsureVisible instead of scrolling now, as the
        // parents are placed again later.
        setCollapsed(false);
        emit saveMakeEnsureVisible(pos, layevnr());
        return;
    }
    // The header lies above the content, so its height is added; the area then keeps a margin of
    // 50 px around the point.
    pos.ry() += headerHeight();
    m_scrollArea->ensureVisible(pos.x(), pos.y(), 50, 50);
    emit makeEnsureVisible(mapToParent(pos), layevnr());
}

void GLayout::processMakeEnsureVisible(QPoint pos)
{
    processMakeEnsureVisible(pos, 0);
}

// Carries the number of the layout meant; the others ignore the request.
void GLayout::processMakeEnsureVisibleTab(QPoint pos, uint myLayevnr)
{
    if (qint32(myLayevnr) == layevnr())
        processMakeEnsureVisible(pos, 0);
}

void GLayout::processNotifyGeometryUpdated()
{
    if (m_inner)
        m_inner->markSizesDirty();
    if (m_hasWidgets)
        requestGeometryUpdate();
}

// Gathers requests: any number of them before the event loop runs again leads to one signal.
// Because it is queued, a relayout that asks for an update has finished before the parents react.
void GLayout::requestGeometryUpdate()
{
    if (m_geometryUpdatePending)
        return;
    m_geometryUpdatePending = true;
    QMetaObject::invokeMethod(this, "emitPendingGeometryUpdate", Qt::QueuedConnection);
}

void GLayout::emitPendingGeometryUpdate()
{
    // Cleared before the signal, so that a receiver can ask for another update.
    m_geometryUpdatePending = false;
    emit notifyGeometryUpdated();
}

// Completes the inner layout's reply with this layout's size: height as a double at byte 32, width
// in the eight bytes that follow at 40. The reply is a copy, so the sender's record stays
// untouched.
void GLayout::processSendLaybr(const bcrlaybrTyp &rlaybr)
{
    bcrlaybrTyp reply = rlaybr;
    const double height = gpos()->height;
    const double width = gpos()->width;
    std::memcpy(reply.bytes + 32, &height, sizeof height);
    std::memcpy(reply.bytes + 40, &width, sizeof width);
    bcallTyp event;
    std::memcpy(event.bytes, reply.bytes, bcrlaybrTyp::Size);
    emit sendEvent(event);
}

bool GLayout::removeElement(quint8 type, qint32 evsub, QString *log)
{
    if (m_inner)
        return m_inner->removeElement(type, evsub, log);
    // Reached only without an inner layout; the text names what was asked for, so that the request
    // can be traced.
    if (log)
        *log = (context() ? context()->trl(TextNoInnerLayout) : QString())
            + QStringLiteral(" cmd = ") + QChar(type) + QStringLiteral(", evsub = ")
            + QString::number(evsub) + QStringLiteral(", glayout.layevnr = ")
            + QString::number(layevnr()) + QStringLiteral(", wwin.evnr = ")
            + QString::number(gpos()->parevnr);
    return false;
}

// Like the forwarding methods that follow, it gives a neutral result, here false, as long as there
// is no inner layout.
bool GLayout::removeEvsub(qint32 evsub)
{
    return m_inner && m_inner->removeEvsub(evsub);
}

void GLayout::processDeleteCommand(const ZWQobject &command)
{
    if (m_inner)
        m_inner->processDeleteCommand(command);
}

GElement *GLayout::findElement(quint8 type, qint32 evsub) const
{
    return m_inner ? m_inner->findElement(type, evsub) : nullptr;
}

bool GLayout::processCursor(const ZWQobject &cursor, QString *log)
{
    return m_inner && m_inner->processCursor(cursor, log);
}

void GLayout::processLaybr(const ZWQobject &laybr)
{
    if (m_inner)
        m_inner->processLaybr(laybr);
}

void GLayout::processIconUpdate(const QString &name)
{
    if (m_inner)
        m_inner->processIconUpdate(name);
}

void GLayout::processLinearOption()
{
    if (m_inner)
        m_inner->processLinearOption();
}

bool GLayout::findText(quint8 typeFilter, int mode, const QString &text)
{
    return m_inner && m_inner->findText(typeFilter, mode, text, 0);
}

bool GLayout::findAgain(int direction)
{
    return m_inner && m_inner->findAgain(direction);
}

int GLayout::rowCount() const
{
    return m_inner ? m_inner->rowCount() : 0;
}

int GLayout::maxCaptionWidth(bool withSubLayouts) const
{
    return m_inner ? m_inner->maxCaptionWidth(withSubLayouts) : 0;
}

void GLayout::setCaptionOffset(double mm)
{
    if (m_inner)
        m_inner->setCaptionOffset(mm);
}

void GLayout::inheritOptions(const ZWQobject &layoutRecord)
{
    if (m_inner)
        m_inner->inheritOptions(layoutRecord);
}

void GLayout::setLayoutOptionA(bool cursorMode)
{
    if (m_inner)
        m_inner->setLayoutOptionA(cursorMode);
}

bool GLayout::needsRecalculation(bool deep) const
{
    return m_inner && m_inner->needsRecalculation(deep);
}

bool GLayout::childNeedsRelayout() const
{
    return m_inner && m_inner->childNeedsRelayout();
}

QString GLayout::describe() const
{
    return m_record->packageDescription();
}

// placeBlock works out the position and may advance the caller's x and y, so it runs even if the
// widget's move is deferred; only the move itself waits.
void GLayout::updatePosition(double *x, double *y)
{
    placeBlock(x, y);
    if (defersWidgets()) {
        WidgetPlan &deferred = plan();
        deferred.move = true;
        deferred.position = pixelRect().topLeft();
        return;
    }
    move(pixelRect().topLeft());
}

void GLayout::setLayoutCell(int line, int index)
{
    if (m_inner)
        m_inner->setLayoutCell(line, index);
}

void GLayout::setLogicalWidth(double mm)
{
    setAvailableWidth(mm, leadFlags(0));
}

void GLayout::setLogicalHeight(double mm)
{
    setAvailableHeight(mm, leadFlags(0));
}

// Takes the outer size in millimetres, including frame and header, and runs a full placement.
bool GLayout::setLogicalSize(double width, double height)
{
    if (!context())
        return false;
    reorderElements(context()->mmToPixelSizeF(QSizeF(width, height)), leadFlags(0), false);
    return true;
}

void GLayout::setParlayevnr(qint32 parlayevnr)
{
    gpos()->parlayevnr = parlayevnr;
}

// Reports the size the content asks for, not the one taken. Before the first updateGeometry this
// may still be invalid, in which case the size hint stands in. Either pointer may be null.
void GLayout::logicalSize(double *width, double *height, int mode) const
{
    if (!context()) {
        GElement::logicalSize(width, height, mode);
        return;
    }
    QSizeF size = m_logicalSize;
    if (!size.isValid())
        size = context()->pixelToMmSize(sizeHint());
    if (width)
        *width = size.width();
    if (height)
        *height = size.height();
}

// The base class decides whether there is a source at all; the values are then replaced by those
// of the layout. Each pointer may be null.
bool GLayout::eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const
{
    if (!GElement::eventSource(evsub, evtyp, evfkt, parlayevnr))
        return false;
    if (evsub)
        *evsub = gpos()->evsub;
    if (evtyp)
        *evtyp = LayoutSourceType;
    if (evfkt)
        *evfkt = LayoutClickKind;
    if (parlayevnr)
        *parlayevnr = gpos()->parlayevnr;
    return true;
}

bool GLayout::isChangeRecord() const
{
    return byte(Fkt) & ChangeRecord;
}

// Takes over the other layout's record without replacing this object, its elements or its inner
// layout. Returns false if the newer element is not a layout.
bool GLayout::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    auto *other = dynamic_cast<GLayout *>(newer);
    if (!other)
        return false;
    std::memcpy(m_record->getPackage(), other->m_record->getPackage(), Size);
    m_record->setText(0, 0, other->m_record->text(0));
    // The inner layout gets the record before the design is refreshed, as the refresh passes
    // values derived from it. applyRecord also sets evsub again, which the copy has overwritten.
    if (m_inner)
        m_inner->setLayoutRecord(*m_record);
    applyRecord();
    refreshDesign();
    return true;
}

void GLayout::applyLayoutOptions(quint32 options, int width)
{
    if (m_inner)
        m_inner->applyLayoutOptions(options, width);
}

void GLayout::setParentWidget(QWidget *parent)
{
    QWidget::setParent(parent);
}

// Switches hide mode. A collapsed layout is opened for its duration and closed again afterwards,
// which is why the former state is remembered. Returns the inner layout's answer, or false without
// one.
bool GLayout::setDisabled(bool disabled)
{
    if (!m_inner)
        return false;
    if (disabled) {
        m_collapsedBeforeDisabling = m_collapsed;
        if (m_collapsed)
            setCollapsed(false);
    } else if (m_collapsedBeforeDisabling) {
        setCollapsed(true);
    }
    m_hideMode = disabled;
    return m_inner->setDisabled(disabled);
}

// Modes 1 and 3 follow the room available, as updateGeometry does; the others follow the content.
bool GLayout::isAutoSize(bool horizontal) const
{
    const quint8 mode = horizontal ? byte(Grox) : byte(Groy);
    return mode == 1 || mode == 3;
}

// Tells whether the layout can use extra room in a direction. A direction that scrolls can. If
// only the other one is named in Scroll, the growth mode decides: with ScrollVertical alone, the
// width stretches for Grox 1 or 3. A collapsed layout never stretches in height.
bool GLayout::isStretchable(bool horizontal) const
{
    if (!horizontal && m_collapsed)
        return false;
    if (m_fixed || isTabKind(kind()))
        return isAutoSize(horizontal);
    const quint8 scroll = byte(Scroll);
    const quint8 own = horizontal ? (ScrollHorizontal | CoupledWidth) : (ScrollVertical | CoupledHeight);
    const quint8 other = horizontal ? ScrollVertical : ScrollHorizontal;
    bool stretchable;
    if (scroll & own)
        stretchable = true;
    else if (scroll & other)
        stretchable = isAutoSize(horizontal);
    else if (byte(Art) & ArtScrollBoth)
        stretchable = true;
    else
        stretchable = isAutoSize(horizontal);
    if (stretchable && ((!horizontal && kind() == 4 && m_record->value<quint16>(Zeilen) != 0)
                        || (horizontal && kind() == 2 && m_record->value<quint16>(Spalten) != 0)))
        stretchable = isHorizontallyScrollable();
    return stretchable;
}

int GLayout::captionWidth() const
{
    return m_inner ? m_inner->captionColumnPixels() : 0;
}

int GLayout::inputWidth() const
{
    return m_inner ? m_inner->inputColumnPixels() : 0;
}

// A new caption width shifts the input column, so the elements are placed again in the room
// already known; the layout's own size is not recomputed here.
void GLayout::setCaptionWidth(int width)
{
    if (!m_inner)
        return;
    m_inner->setCaptionWidth(width);
    m_inner->placeElements(m_available, leadFlags(0), false);
}

void GLayout::setBlocked(bool blocked)
{
    GElement::setBlocked(blocked);
    if (m_inner)
        m_inner->setMouseSuspended(blocked);
}

void GLayout::setFocusSuspended(bool suspended)
{
    GElement::setFocusSuspended(suspended);
    if (m_inner)
        m_inner->setFocusSuspended(suspended);
}
