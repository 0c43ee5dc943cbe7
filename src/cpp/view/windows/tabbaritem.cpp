/*
 * Draws one tab of a tab bar and turns mouse, keyboard and drag input on it into signals. Font and
 * design settings feed updateGeometryAndOutline(), which fixes the size, the content rectangles
 * and the outline that paintEvent() clips to. Members hold pixels for layout and hit tests, while
 * the render records hold millimetres. The focus, key and paint methods share m_focusPart: -1 for
 * none, 0 for the tab, 1 for its close button. Reordering passes a tab's index through drag data
 * and leaves the move itself to the receiver of the signals.
 */
#include "view/windows/tabbaritem.h"

#include "engine/zwrenderer.h"
#include "model/zwfontmetrics.h"
#include "records/bcgpos.h"
#include "records/recordcolour.h"
#include "records/shaperecords.h"
#include "service/globalcontext.h"
#include "view/windows/focusmanager.h"

#include <QApplication>
#include <QDrag>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolTip>

#include <algorithm>
#include <cmath>

namespace {

constexpr quint8 CloseSymbol = 11;
constexpr int TabFrameKind = 13;

using RecordColour::rgbAt;
using RecordColour::setRgb;

} // namespace

const QString TabBarItem::MimeItemIndex = QStringLiteral("application/itemindex");

// Works in degrees. A gap of 4 and a radius of 4 give a ratio of 0.5 and so 30 degrees; no gap
// gives 0, and a gap of 8 or more gives 90. The negated test also sends a NaN radius to 90.
double TabBarItem::footAngle(double gapWidth, double radius)
{
    if (!(radius > 0.0))
        return 90.0;
    // A gap wider than both corners would take asin past 1: the foot then gives way wholly.
    const double ratio = std::clamp(gapWidth / (2.0 * radius), -1.0, 1.0);
    return std::asin(ratio) * 180.0 / 3.14159265358979323846;
}

TabBarItem::TabBarItem(GlobalContext *context, const QString &text, const QString &tooltip,
                       const QIcon &icon, bool closable, QWidget *parent)
    : QWidget(parent), m_context(context), m_text(text), m_closable(closable)
{
    if (!icon.isNull()) {
        m_icon = icon;
        m_hasIcon = true;
    }
    setUp(tooltip);
}

TabBarItem::TabBarItem(GlobalContext *context, const QString &text, const QString &tooltip,
                       bool closable, QWidget *parent)
    : QWidget(parent), m_context(context), m_text(text), m_closable(closable)
{
    setUp(tooltip);
}

TabBarItem::~TabBarItem() = default;

// Shared by both constructors, and dependent on order: applyColors() picks the border colour by
// the frame style that applyDesign() reads, and the layout needs the sizes from font and design.
// m_geometryReady is raised only after those are in, so the layout runs once here rather than
// after each step.
void TabBarItem::setUp(const QString &tooltip)
{
    m_focusManager = new FocusManager(m_context, this); // owned by the tab
    m_focusManager->setObjectName(QStringLiteral("TabBarItem-FocusManager"));
    setObjectName(QStringLiteral("TabBarItem(") + m_text + QStringLiteral(")"));
    setAttribute(Qt::WA_MouseTracking);
    setAcceptDrops(true);
    setToolTip(tooltip);
    setFocusPolicy(Qt::ClickFocus);
    m_pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
    m_frame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_closeSymbol.setValue<float>(SymbolRecord::Opacity, 1.0f);
    m_closeSymbol.setValue<quint8>(SymbolRecord::Number, CloseSymbol);
    m_closeSymbol.setValue<quint8>(SymbolRecord::Flags, 3);
    m_closeSymbol.setValue<float>(SymbolRecord::Angle, 45.0f);
    m_closeFrame.setValue<float>(FrameRecord::Opacity, 1.0f);
    m_closeFrame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
    applyFont();
    applyDesign();
    applyColors();
    applyTexts();
    m_geometryReady = true;
    updateGeometryAndOutline();
}

void TabBarItem::applyFont()
{
    if (m_context) {
        m_font = m_context->font(-4);
        if (ZWFontMetrics *metrics = m_context->fontMetrics(-4)) {
            m_narrowWidth = metrics->narrowWidth();
            m_rowHeight = metrics->rowHeight();
        }
    } else {
        m_font = QApplication::font();
    }
    const QFontMetrics fontMetrics(m_font);
    if (!m_context)
        m_rowHeight = fontMetrics.height() + 2;
    m_textWidth = fontMetrics.horizontalAdvance(m_text);
    m_shortText = m_text;
    m_shortTextWidth = m_textWidth;
    if (m_maxChars < m_text.length()) {
        const int wide = m_context && m_context->fontMetrics(-4)
                             ? m_context->fontMetrics(-4)->wideWidth()
                             : fontMetrics.horizontalAdvance(QLatin1Char('W'));
        // A text is shortened only if it has more than m_maxChars characters and is also wider
        // than that many wide letters. With 10 characters at 12 pixels the limit is 120: a text of
        // 200 pixels is elided, one of 110 stays whole. The short width is then the limit itself,
        // not the measured width of the elided text.
        const int limit = m_maxChars * wide;
        if (limit < m_textWidth) {
            m_shortText = fontMetrics.elidedText(m_text, Qt::ElideRight, limit);
            m_shortTextWidth = limit;
            // Eliding cuts the end of the text, so a closing asterisk is put back after the
            // ellipsis and its width added.
            if (m_text.endsWith(QLatin1Char('*'))) {
                m_shortText += QLatin1Char('*');
                m_shortTextWidth += m_context && m_context->fontMetrics(-4)
                                        ? m_context->fontMetrics(-4)->averageWidth()
                                        : fontMetrics.averageCharWidth();
            }
        }
    }
    if (m_closable) {
        const QFont closeFont = m_context ? m_context->font(-13) : m_font;
        m_closeSize = std::max(m_rowHeight, QFontMetrics(closeFont).height());
    }
    if (m_geometryReady)
        updateGeometryAndOutline();
}

// Keeps the design's sizes twice: as pixels in members for the layout, and as millimetres in the
// render records. Without a context the members keep the values they had. The border colour is not
// refreshed here, so a change of frame style also needs applyColors().
void TabBarItem::applyDesign()
{
    if (m_context) {
        const DesignModel &design = m_context->designModel();
        m_gap = m_context->mmToPixelSize(design.value<double>(392), design.value<double>(400));
        const int maxChars = design.value<quint8>(110);
        if (maxChars > 0)
            m_maxChars = maxChars;
        double iconMm = design.value<double>(440);
        if (!(iconMm > 0))
            iconMm = design.value<double>(328);
        // A design without these sizes asks for tabs without an icon, corners or frame.
        m_iconSize = iconMm > 0 ? int(m_context->krsCon().symbolScaleFactor() * m_context->mmToPixelX(iconMm)) : 0;
        const double radius = design.value<double>(424);
        const double frame = design.value<double>(432);
        m_radius = m_context->mmToPixelX(radius);
        m_frameWidth = m_context->mmToPixelX(frame);
        m_frameStyle = design.value<quint8>(116);
        m_patternCurrent = design.value<quint8>(125);
        m_patternOther = design.value<quint8>(126);
        // A design whose lenc() is 0 gets 1 for the frame style and both patterns, whatever was
        // just read.
        if (design.lenc() == 0) {
            m_frameStyle = 1;
            m_patternCurrent = 1;
            m_patternOther = 1;
        }
        m_pattern.setValue<double>(PatternRecord::Radius, radius);
        m_pattern.setValue<double>(PatternRecord::X, frame);
        m_pattern.setValue<double>(PatternRecord::Y, frame);
        m_frame.setValue<double>(FrameRecord::Radius, radius);
        m_frame.setValue<double>(FrameRecord::LineWidth, frame);
    }
    m_frame.setValue<quint8>(FrameRecord::Style, m_frameStyle);
    if (m_geometryReady)
        updateGeometryAndOutline();
}

void TabBarItem::applyColors()
{
    auto colour = [this](int index, const QColor &fallback) {
        if (!m_context)
            return fallback;
        const QColor c = m_context->colorModel().color(index, -1);
        return c.isValid() ? c : fallback;
    };
    m_bodyCurrent = colour(-85, QColor(250, 250, 250));
    m_bodyNormal = colour(-12, QColor(215, 215, 215));
    m_bodyHover = colour(-92, QColor(230, 230, 240));
    m_textNormal = colour(-15, QColor(60, 60, 60));
    m_textCurrent = colour(-13, QColor(0, 0, 0));
    m_textHover = colour(-14, QColor(20, 20, 90));
    const QColor focus = colour(-121, QColor(40, 90, 200));
    // The order matters: setFrameColors() fills the record, the border colour is read out of it,
    // and only then does the focus colour overwrite Color2. Read after that, the border would take
    // the focus colour for every style but 2.
    if (m_context)
        m_context->colorModel().setFrameColors(TabFrameKind, m_frame);
    // The outline is drawn in the frame colour that faces outwards for the style.
    m_borderColor = m_context ? rgbAt(m_frame, m_frameStyle == 2 ? FrameRecord::Color1 : FrameRecord::Color2)
                              : QColor(120, 120, 120);
    setRgb(m_frame, FrameRecord::Color2, focus);
    setRgb(m_closeFrame, FrameRecord::Color2, focus);
    setRgb(m_closeSymbol, SymbolRecord::Outline, colour(-69, QColor(90, 90, 90)));
    setRgb(m_closeSymbol, SymbolRecord::Fill, colour(-70, QColor(200, 60, 60)));
    update();
}

void TabBarItem::applyTexts()
{
    if (m_closable)
        m_closeTooltip = m_text + QStringLiteral(": ")
                         + (m_context ? m_context->trl(122) : QStringLiteral("Close display"));
}

// Lays icon, text and close square out from left to right. Take a narrow width of 4, row height
// 16, radius 4, frame 1, icon 24, text 50 and close square 16: y0 is 3 and x is 9, so the icon
// starts at (9, 3), the text at (37, 7) and the close square at (91, 7). The width is 28 + 20 + 18
// + 50 = 116, which leaves 9 pixels at either end, and the height is 24 + 3 + 10 = 37.
void TabBarItem::updateGeometryAndOutline()
{
    const int n = m_narrowWidth;
    const int h = m_rowHeight;
    const int y0 = int(m_radius * 0.5 + m_frameWidth);
    const double x = m_radius + m_frameWidth + n;
    int content = h;
    int iconPart = 0;
    int textX = int(x);
    if (m_hasIcon) {
        const int s = m_iconSize;
        m_iconRect = h < s ? QRect(int(x), y0, s, s) : QRect(int(x), int((h - s) * 0.5 + y0), s, s);
        content = std::max(h, s);
        iconPart = s + n;
        textX = int(x + s + n);
    }
    const int textTop = h >= content ? y0 : int((content - h) * 0.5 + y0);
    m_textRect = QRect(textX, textTop, m_textWidth, h);
    int closePart = 0;
    if (m_closable) {
        const int t = m_closeSize;
        m_closeRect = QRect(m_textRect.right() + 1 + n, int((content - t) * 0.5) + y0, t, t);
        closePart = n + t;
    }
    const int allowance = int((n + m_radius + m_frameWidth) * 2);
    m_fullWidth = iconPart + closePart + allowance + m_textWidth;
    m_shortWidth = iconPart + closePart + allowance + m_shortTextWidth;
    int height = int(content + int(0.2 * h) + 2 * (m_radius + m_frameWidth));
    // A close square taller than the content starts above y0 by half the excess: 20 against 16
    // gives y0 - 2, and the tab grows by 4.
    if (m_closable && content < m_closeSize)
        height += m_closeSize - content;
    // Must come before the next two calls, which read the widget's size back.
    setFixedSize(m_fullWidth, height);
    placeRenderRecords(y0, content);
    buildOutline();
    update();
}

// Writes the pixel layout into the render records in millimetres. Only a context can convert, and
// without one paintEvent() has no renderer to use them.
void TabBarItem::placeRenderRecords(int contentTop, int contentHeight)
{
    if (!m_context)
        return;
    const auto mmX = [this](double pixels) { return m_context->pixelToMmX(pixels); };
    const auto mmY = [this](double pixels) { return m_context->pixelToMmY(pixels); };
    m_pattern.setValue<double>(PatternRecord::Width, mmX(width()));
    m_pattern.setValue<double>(PatternRecord::Height, mmY(height()));
    m_frame.setValue<double>(FrameRecord::X, mmX(m_radius));
    m_frame.setValue<double>(FrameRecord::Y, mmY(contentTop));
    m_frame.setValue<double>(FrameRecord::Width, mmX(width() - 2 * m_radius));
    m_frame.setValue<double>(FrameRecord::Height, mmY(contentHeight));
    if (m_closable) {
        const QRect symbol = m_closeRect;
        for (ZWQobject *record : {static_cast<ZWQobject *>(&m_closeSymbol), static_cast<ZWQobject *>(&m_closeFrame)}) {
            // One loop fills both records, relying on X, Y, width and height being consecutive
            // doubles, 8 bytes apart, in each of them.
            const int at = record == &m_closeSymbol ? SymbolRecord::X : FrameRecord::X;
            record->setValue<double>(at, mmX(symbol.x()));
            record->setValue<double>(at + 8, mmY(symbol.y()));
            record->setValue<double>(at + 16, mmX(symbol.width()));
            record->setValue<double>(at + 24, mmY(symbol.height()));
        }
    }
}

// QPainterPath measures angles counter-clockwise from three o'clock, so a negative sweep turns
// clockwise. With radius 4, content 16, width 100 and no current neighbour, the left foot rises
// from (0, 20) to (4, 16), the side goes up to (4, 4), the corner ends at (8, 0), and the right
// side mirrors this down to (100, 20). A radius under 1 truncates to 0 and leaves a plain
// rectangle.
void TabBarItem::buildOutline()
{
    const int b = int(m_radius);
    const int d = m_hasIcon ? std::max(m_rowHeight, m_iconSize) : m_rowHeight;
    const int w = width();
    double alpha = 90.0;
    double beta = 90.0;
    if (b != 0 && m_leftNeighbourCurrent)
        alpha = footAngle(m_gap.width(), m_radius);
    else if (b != 0 && m_rightNeighbourCurrent)
        beta = 90.0 - footAngle(m_gap.width(), m_radius);
    QPainterPath path;
    path.moveTo(b, b + d);
    if (m_leftNeighbourCurrent)
        path.arcTo(0, d - b, 2 * b, 2 * b, -90.0, -alpha);
    path.arcTo(-b, d - b, 2 * b, 2 * b, -alpha, alpha);
    path.lineTo(b, b);
    path.arcTo(b, 0, 2 * b, 2 * b, 180.0, -90.0);
    path.lineTo(w - 2 * b, 0);
    path.arcTo(w - 3 * b, 0, 2 * b, 2 * b, 90.0, -90.0);
    path.lineTo(w - b, d);
    path.arcTo(w - b, d - b, 2 * b, 2 * b, 180.0, beta);
    if (m_rightNeighbourCurrent)
        path.arcTo(w - b, d - b, 2 * b, 2 * b, 0.0, -beta);
    path.lineTo(b, b + d);
    m_outline = path;
}

void TabBarItem::setCurrent(bool current)
{
    m_current = current;
    update();
}

void TabBarItem::setLeftNeighbourCurrent(bool current)
{
    if (m_leftNeighbourCurrent == current)
        return;
    m_leftNeighbourCurrent = current;
    buildOutline();
    update();
}

void TabBarItem::setRightNeighbourCurrent(bool current)
{
    if (m_rightNeighbourCurrent == current)
        return;
    m_rightNeighbourCurrent = current;
    buildOutline();
    update();
}

void TabBarItem::moveToX(int x)
{
    // The outline is drawn in the tab's own coordinates: moving does not change it, and a bar
    // that places every tab again mostly puts them where they are.
    if (pos() != QPoint(x, 0))
        move(x, 0);
}

// Neighbouring tabs overlap by their feet. A tab at 4 that is 116 wide, with radius 4 and no gap,
// puts the next at 112: its body starts at 116, exactly where this one's ends. A gap pushes it on
// by that many pixels.
int TabBarItem::nextX() const
{
    return x() + width() - 2 * int(m_radius) + m_gap.width();
}

// applyFont() measures again and resizes the tab; tabs placed after it by nextX() are not shifted
// here.
void TabBarItem::setText(const QString &text)
{
    if (text == m_text)
        return;
    m_text = text;
    applyFont();
    applyTexts();
}

void TabBarItem::setIcon(const QIcon &icon)
{
    m_icon = icon;
    update();
}

void TabBarItem::setBlocked(bool blocked)
{
    m_blocked = blocked;
    update();
}

// One request covers one paint: paintEvent() draws the marker and drops the request. A later paint
// without a new request empties the marker's rectangle, so a press no longer finds it.
void TabBarItem::requestDragMarker()
{
    m_dragMarkerRequested = true;
    update();
}

// Adding a page also switches on behaviour elsewhere: with a non-empty focus manager the tab can
// be dragged to a new place and drops its focus marks when it loses the focus.
void TabBarItem::addPageFocus(FocusInterface *pageFocus)
{
    if (pageFocus)
        m_focusManager->addElement(pageFocus);
}

void TabBarItem::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(m_outline);
    ZWRenderer *renderer = m_context ? m_context->getRenderer() : nullptr;
    const QColor body = m_current ? m_bodyCurrent : (m_hovered ? m_bodyHover : m_bodyNormal);
    if (renderer) {
        setRgb(m_pattern, PatternRecord::Color, body);
        m_pattern.setValue<quint8>(PatternRecord::Style, m_current ? m_patternCurrent : m_patternOther);
        renderer->drawMuster(m_pattern, &painter);
    } else {
        painter.fillPath(m_outline, body);
    }
    if (m_frameWidth > 0 && m_frameStyle != 0)
        painter.strokePath(m_outline, QPen(m_borderColor, m_frameWidth));
    if (m_hasIcon && !m_icon.isNull())
        painter.drawPixmap(m_iconRect, m_icon.pixmap(m_iconSize, QIcon::Normal, QIcon::Off));
    painter.setFont(m_font);
    painter.setPen(m_current ? m_textCurrent : (m_hovered ? m_textHover : m_textNormal));
    painter.drawText(m_textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, m_text);
    // The close symbol and the focus frames exist only as render records, so without a renderer
    // neither is drawn.
    if (renderer) {
        if (m_closable)
            renderer->drawSymbol(m_closeSymbol, &painter);
        if (m_focused && m_focusPart == 0) {
            // The record's style is borrowed for the focus frame and must be put back to the tab's
            // own style afterwards.
            m_frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
            renderer->drawBorder(m_frame, &painter, ZWRenderer::AllSides, nullptr);
            m_frame.setValue<quint8>(FrameRecord::Style, m_frameStyle);
        } else if (m_focused && m_focusPart == 1 && m_closable) {
            renderer->drawBorder(m_closeFrame, &painter, ZWRenderer::AllSides, nullptr);
        }
    }
    if (m_dragMarkerRequested && m_blocked) {
        const QString label = m_context && m_context->allModelsReady() ? m_context->tr(124)
                                                                       : QStringLiteral("Drag");
        // A width of 100, row height 16 and radius 4 give the centre (49, 9) and a square from
        // (39, -1). The square can reach past the outline, so clipping is off while it is drawn.
        const QPoint centre = QRect(0, 0, width(), m_rowHeight + int(m_radius)).center();
        const QRect square(centre.x() - 10, centre.y() - 10, 21, 21);
        painter.setClipping(false);
        painter.setPen(QPen(Qt::white, 1));
        painter.setBrush(QBrush(QColor(80, 200, 80, 100), Qt::Dense4Pattern));
        painter.drawEllipse(square);
        painter.setPen(QPen(QBrush(Qt::white), 5.0, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter.drawText(square, Qt::AlignCenter | Qt::TextWordWrap, label.left(1));
        m_dragMarkerRect = square;
        m_dragMarkerRequested = false;
    } else {
        m_dragMarkerRect = QRect();
    }
}

// Picks the focus part by the direction of arrival. When all elements are focusable, Backtab into
// a closable tab goes from -1 to 1, the close button, and a further Backtab to 0; Tab goes from -1
// to 0 and leaves a 1 set by moveFocusPart() alone. Otherwise the part is 0. The signal is sent
// for the tab itself, not for its close button.
bool TabBarItem::takeFocus(Qt::FocusReason reason)
{
    QWidget::setFocus(reason);
    m_focused = true;
    const bool allFocusable = m_context && m_context->krsCon().allElementsFocusable();
    if (allFocusable) {
        if (reason == Qt::BacktabFocusReason && m_closable)
            m_focusPart = m_focusPart < 0 ? 1 : 0;
        else if (m_focusPart < 0 || !m_closable)
            m_focusPart = 0;
    } else {
        m_focusPart = 0;
    }
    // The focus frame shows at once, wherever the focus came from.
    update();
    if (m_focusPart == 0)
        emit itemFocused(this);
    return true;
}

bool TabBarItem::focusInside(FocusInterface::SearchParameters params)
{
    return m_focusManager->setFocus(params);
}

void TabBarItem::installFocusFilter(QObject *filter)
{
    if (filter)
        installEventFilter(filter);
}

bc_gpos TabBarItem::positionBlock() const
{
    bc_gpos block;
    block.parlayevnr = m_layoutNumber;
    return block;
}

// Drops the focus marks and repaints; the keyboard focus that Qt gave the widget is left as it is.
void TabBarItem::clearFocus()
{
    m_focusPart = -1;
    m_focused = false;
    update();
}

// The given manager only becomes an event filter; m_focusManager, which holds the page's elements,
// stays in place.
void TabBarItem::setFocusManager(QObject *manager)
{
    if (manager)
        installEventFilter(manager);
}

bool TabBarItem::focusIntoChildren(int direction)
{
    return focusInside(FocusInterface::SearchParameters(quint32(direction)));
}

bool TabBarItem::processKeyFunction(int function, bool *sendClick)
{
    if (sendClick)
        *sendClick = false;
    return function == 21;
}

// Steps between the tab and its close button. False, at either end or with no part focused, lets
// TabbarFocusManager go on to another element. After a step it calls takeFocus(), which keeps the
// new part: 1 after Tab, 0 after Backtab.
bool TabBarItem::moveFocusPart(int flag)
{
    if (!m_closable)
        return false;
    if ((flag & FocusInterface::SearchForward) && m_focusPart == 0) {
        m_focusPart = 1;
        update();
        return true;
    }
    if ((flag & FocusInterface::SearchBackward) && m_focusPart == 1) {
        m_focusPart = 0;
        update();
        return true;
    }
    return false;
}

void TabBarItem::processShortCut() {}

bool TabBarItem::event(QEvent *event)
{
    if (event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        // Returning true here keeps the base class from showing the tab's general tooltip in place
        // of this one.
        if (m_closable && m_closeRect.contains(help->pos())) {
            QToolTip::showText(help->globalPos(), m_closeTooltip, this);
            return true;
        }
    }
    return QWidget::event(event);
}

void TabBarItem::enterEvent(QEvent *event)
{
    m_hovered = true;
    update();
    QWidget::enterEvent(event);
}

void TabBarItem::leaveEvent(QEvent *event)
{
    m_hovered = false;
    update();
    QWidget::leaveEvent(event);
}

void TabBarItem::focusOutEvent(QFocusEvent *event)
{
    QWidget::focusOutEvent(event);
    if (m_focusManager->count() > 0) {
        m_focused = false;
        m_focusPart = -1;
        update();
    }
}

// QWidget's handler ignores the event, so the accept() at the end keeps the key from travelling on
// to the parent. Function 21 closes only while the close button holds the focus part; otherwise
// the key acts like a click.
void TabBarItem::keyPressEvent(QKeyEvent *event)
{
    QWidget::keyPressEvent(event);
    const int function = m_context ? m_context->keyCode(event) : 0;
    if (function == 21 && m_closable && m_focusPart == 1) {
        emit closeButtonClicked(this);
    } else {
        emit itemClicked(this);
        if (FocusManager *parentManager = m_focusManager->parentManager())
            parentManager->setCurrentMember(this);
    }
    event->accept();
}

// A press only prepares; selecting waits for the release. While blocked, a press on the drag
// marker asks for a page drag; otherwise the press point is kept for reordering. A locked tab does
// neither.
void TabBarItem::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    if (event->button() == Qt::LeftButton && !m_locked) {
        if (m_blocked) {
            if (m_dragMarkerRect.contains(event->pos()))
                emit notifyStartDrag(event, this);
        } else {
            // Only a tab whose page takes part in the focus chain can be reordered.
            if (m_focusManager->count() > 0) {
                m_pressPos = event->pos();
                m_moveDrag = true;
            }
        }
    }
    event->accept();
}

void TabBarItem::mouseMoveEvent(QMouseEvent *event)
{
    // Compares the sum of horizontal and vertical movement with Qt's threshold: at a distance of
    // 10, a move of 6 and 4 pixels starts the drag.
    if (m_moveDrag && !m_locked && (event->buttons() & Qt::LeftButton)
        && (event->pos() - m_pressPos).manhattanLength() >= QApplication::startDragDistance()) {
        QPixmap picture(size());
        picture.fill(Qt::transparent);
        render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        hide();
        auto *drag = new QDrag(this); // deleted by Qt once the drag ends
        drag->setPixmap(picture);
        drag->setHotSpot(event->pos());
        auto *data = new QMimeData; // owned by the drag
        data->setData(MimeItemIndex, QByteArray::number(m_index));
        drag->setMimeData(data);
        // exec() blocks until the drag ends. dropEvent() sets MoveAction, so a drop it accepts
        // returns that, and any other outcome is reported as a cancelled move.
        if (drag->exec(Qt::MoveAction) != Qt::MoveAction)
            emit itemMoveCanceled(m_index);
        show();
        // The release that ends a drag goes to the drag, not to mouseReleaseEvent(), so the flag
        // is cleared here; left set, a later move could start a second drag.
        m_moveDrag = false;
    }
    QWidget::mouseMoveEvent(event);
}

void TabBarItem::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    m_moveDrag = false;
    // The close square is tested first and returns early, so closing does not also select the tab.
    // ignore() lets the release go on to the parent widget.
    if (m_closable && m_closeRect.contains(event->pos())) {
        emit closeButtonClicked(this);
        event->ignore();
        return;
    }
    if (FocusManager *parentManager = m_focusManager->parentManager())
        parentManager->setCurrentMember(this);
    emit itemClicked(this);
    event->accept();
}

// Refuses a tab's drop on itself, and drags that offer no move or carry no tab index.
bool TabBarItem::acceptsItemDrag(const QDropEvent *event) const
{
    return event->source() != this && (event->possibleActions() & Qt::MoveAction)
           && event->mimeData()->hasFormat(MimeItemIndex);
}

// The left half of the tab stands for the place before it, the right half for the place after. For
// index 2 and width 100, x = 50 gives 2 and x = 51 gives 3, so the result can be one past the last
// tab.
int TabBarItem::dropTargetIndex(const QPoint &pos) const
{
    return m_index + (pos.x() > width() / 2 ? 1 : 0);
}

void TabBarItem::dragEnterEvent(QDragEnterEvent *event)
{
    if (acceptsItemDrag(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TabBarItem::dragMoveEvent(QDragMoveEvent *event)
{
    if (!acceptsItemDrag(event))
        return;
    event->acceptProposedAction();
    // Sent for each accepted move over the tab, with the dragged index and the place it would
    // take; nothing is moved here.
    emit itemIsMoving(event->mimeData()->data(MimeItemIndex).toInt(), dropTargetIndex(event->pos()));
}

void TabBarItem::dropEvent(QDropEvent *event)
{
    if (!acceptsItemDrag(event))
        return;
    // Fixes the action to a move, because the dragged tab's mouseMoveEvent() treats any other
    // result as cancelled.
    event->setDropAction(Qt::MoveAction);
    event->accept();
    emit itemMoved(event->mimeData()->data(MimeItemIndex).toInt(), dropTargetIndex(event->pos()));
}
