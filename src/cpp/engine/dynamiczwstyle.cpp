/*
 * Paints Qt controls from design, button and colour data instead of the default look, with
 * geometry in millimetres. A drawing routine fills a pattern record for the area, a frame record
 * for the outline and, where needed, a symbol record, converts the option's pixel rectangle, and
 * hands the records to the renderer in that order, so that later parts lie on earlier ones. The
 * drawing overrides sort the requests and call these routines; what has no design of its own, or
 * cannot be cast to the option type it needs, goes to QProxyStyle. Renderer and models have to be
 * set first, as the shared helpers use them unchecked. The size and sub-rectangle overrides belong
 * to the painting: they give layout and mouse handling the geometry that the routines draw.
 */
#include "engine/dynamiczwstyle.h"

#include "engine/branchicons.h"
#include "engine/headersearchsection.h"
#include "engine/liniarlayout.h"
#include "engine/menukeycolumn.h"
#include "engine/zwrenderer.h"
#include "engine/zwrenderinterface.h"
#include "model/buttonmodel.h"
#include "model/colormodel.h"
#include "model/designmodel.h"
#include "model/iconcontainer.h"
#include "records/designrecords.h"
#include "records/shaperecords.h"
#include "records/zwqrecords.h"
#include "utilitys/readablecolor.h"

#include <QAbstractScrollArea>
#include <QAction>
#include <QColor>
#include <QDebug>
#include <QFontMetrics>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QSplitter>
#include <QSplitterHandle>
#include <QStyleOption>
#include <QTextEdit>
#include <QTextOption>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// The usual minimum contrast of a control's parts against their surroundings.
constexpr double ThumbContrast = 3.0;

// Offsets of the element-design record (s/2) the style reads.
constexpr int DesignSplitterVertical = 112;
constexpr int DesignSplitterHorizontal = 113;
constexpr int DesignTabFrameStyle = 116;
constexpr int DesignHeaderPattern = 119;
constexpr int DesignTabPattern = 126;
constexpr int DesignMenuPattern = 129;
constexpr int DesignFocusFrameStyle = 133;
constexpr int DesignMenuFrameStyle = 138;
constexpr int DesignHeaderFrameStyle = 142;
// The offsets from here on are read as doubles, those above as single bytes. The constants do not
// carry the type, so a caller has to name the matching one in value<>().
constexpr int DesignSpinRadius = 144;
constexpr int DesignMenuRadius = 176;
constexpr int DesignHeaderRadius = 208;
constexpr int DesignMenuFrameWidth = 264;
constexpr int DesignHeaderFrameWidth = 296;
constexpr int DesignScrollBarExtent = 312;
constexpr int DesignTabWidgetRadius = 416;
constexpr int DesignTabRadius = 424;
constexpr int DesignSelectedTabFrameWidth = 432;

// Offsets of the button record (s/5).
constexpr int ButtonPatternKind = 120;
// This is ButtonPatternKind + 1, and ButtonSpinFrameStyle is ButtonFrameStyle + 1 likewise, so a
// push button in state 1 reads the same two bytes as the buttons of spin and combo boxes.
constexpr int ButtonSpinPatternKind = 121;
constexpr int ButtonFrameStyle = 128;
constexpr int ButtonSpinFrameStyle = 129;
constexpr int ButtonRadius = 136;
constexpr int ButtonFrameWidth = 152;

// Element kinds and symbols of the style.
constexpr int KindToolBar = 2;
constexpr int KindHeader = 3;
constexpr int KindInput = 5;
constexpr int KindButton = 8;
constexpr int KindFrames = 13;
constexpr int SymbolTriangle = 1;
constexpr int SymbolCheck = 7;
constexpr int SymbolDisc = 12;
constexpr int SymbolGlass = 15;
constexpr int AllSides = 15;
// AllSides plus one more bit, 15 + 16 = 31. drawFrame uses it for a widget that has the focus.
constexpr int AllSidesWithBackground = 31;

// One of these bits is enough for an enabled menu entry to be painted as hot.
constexpr QStyle::State HoverStates =
    QStyle::State_MouseOver | QStyle::State_Selected | QStyle::State_Sunken;

// Looks at the option only. Routines that cannot rely on the flag being set, such as drawFrame and
// drawSlider, ask the widget as well.
bool hasFocus(const QStyleOption *option)
{
    return option->state & QStyle::State_HasFocus;
}

} // namespace

DynamicZWStyle::DynamicZWStyle() = default;

DynamicZWStyle::~DynamicZWStyle() = default;

void DynamicZWStyle::setRenderer(ZWRenderer *renderer)
{
    m_renderer = renderer;
    // The inset in millimetres depends on the renderer, so the stored pixel value is converted
    // again. This lets the renderer and the inset be set in either order.
    setNarrowCharWidth(m_headerInset);
}

// The new factor is used the next time pixelMetric is asked for the small icon size. Nothing is
// repainted or laid out again from here.
void DynamicZWStyle::setFactors(double fontFactor, double symbolFactor)
{
    Q_UNUSED(fontFactor)
    m_symbolFactor = symbolFactor;
}

// The inset is kept in two units: pixels for the text rectangle in drawHeaderLabel, millimetres
// for the symbols in drawHeaderSection. Without a renderer the second value stays as it was until
// setRenderer calls this again.
void DynamicZWStyle::setNarrowCharWidth(int pixels)
{
    m_headerInset = pixels;
    if (m_renderer)
        m_headerInsetMm = float(m_renderer->pixelsToMm(pixels, true));
}

// The guard for the painting helpers: toMm, setColor and the paint functions dereference the
// renderer or the colour model without a test, so a new caller has to stand behind this check. The
// icon container is not part of it; drawBranchIcon tests that itself.
bool DynamicZWStyle::canPaint() const
{
    return m_renderer && m_designModel && m_colorModel && m_buttonModel;
}

// Fills in style and colours for an element kind but leaves the rectangle and the opacity to the
// caller. Callers put their own colours, styles and radii in afterwards, since this call would
// write over them. With a model missing, both records stay untouched.
void DynamicZWStyle::fillRenderRecords(int kind, ZWQobject &frame, ZWQobject &pattern,
                                       bool variant, int state) const
{
    if (!m_designModel || !m_colorModel || !m_buttonModel)
        return;
    if (kind == KindButton) {
        // The state selects a byte behind the base offset: state 0 reads the pattern style at 120
        // and the frame style at 128, state 1 reads 121 and 129. A negative state reads as 0 here,
        // while the colour model below still gets it unchanged. From state 8 on, the frame style
        // would be read out of the radius at 136.
        const int index = std::max(0, state);
        frame.setValue<quint8>(FrameRecord::Style,
                               m_buttonModel->value<quint8>(ButtonFrameStyle + index));
        frame.setValue<double>(FrameRecord::LineWidth, m_buttonModel->value<double>(ButtonFrameWidth));
        // Area and outline get the same radius; with different ones the fill would show outside
        // the frame's corners or leave gaps inside them.
        const double radius = m_buttonModel->value<double>(ButtonRadius);
        frame.setValue<double>(FrameRecord::Radius, radius);
        pattern.setValue<double>(PatternRecord::Radius, radius);
        pattern.setValue<quint8>(PatternRecord::Style,
                                 m_buttonModel->value<quint8>(ButtonPatternKind + index));
    } else {
        m_designModel->setPatternDesign(kind, pattern, variant);
        m_designModel->setFrameDesign(kind, frame);
    }
    m_colorModel->setElementColors(kind, pattern, frame, variant, state);
}

void DynamicZWStyle::initFrame(ZWQobject &frame)
{
    frame.setValue<float>(FrameRecord::Opacity, 1.0f);
}

// Full opacity is the starting point; drawTabShape lowers it again for tabs that are not selected.
void DynamicZWStyle::initPattern(ZWQobject &pattern)
{
    pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
}

// Prepares a symbol but not its place, so the caller must still set the block's rectangle. The
// angle is in degrees: the triangle stands at 0 for the upper spin button and is turned by 180 for
// the lower one, for drop-down arrows and for SortDown.
void DynamicZWStyle::initSymbol(ZWQobject &symbol, int kind, float rotation) const
{
    symbol.setValue<quint8>(SymbolRecord::Number, quint8(kind));
    symbol.setValue<quint8>(SymbolRecord::Flags, 3);
    symbol.setValue<float>(SymbolRecord::Opacity, 1.0f);
    symbol.setValue<float>(SymbolRecord::Angle, rotation);
    setColor(symbol, SymbolRecord::Outline, -69);
    setColor(symbol, SymbolRecord::Fill, -70);
}

// The flag tells the renderer which axis to convert, because the two resolutions of a device can
// differ. Width and height are converted as lengths, so right() of the result is x plus width,
// without the one-pixel offset of QRect::right().
QRectF DynamicZWStyle::toMm(const QRect &rect) const
{
    return QRectF(m_renderer->pixelsToMm(rect.x(), true), m_renderer->pixelsToMm(rect.y(), false),
                  m_renderer->pixelsToMm(rect.width(), true),
                  m_renderer->pixelsToMm(rect.height(), false));
}

void DynamicZWStyle::setMmRect(ZWQobject &record, int block, const QRect &rect) const
{
    setMmRect(record, block, toMm(rect));
}

// Taken directly when a rectangle was computed in millimetres, as for insets, symbols and slider
// parts, so that it is not rounded to pixels on the way.
void DynamicZWStyle::setMmRect(ZWQobject &record, int block, const QRectF &mmRect) const
{
    ShapeRecord::setPosition(record, block, mmRect.x(), mmRect.y());
    ShapeRecord::setSize(record, block, mmRect.width(), mmRect.height());
}

// A colour takes three consecutive floats in the record, red at the offset, green 4 bytes on and
// blue 8 bytes on. The offset passed must be that of the red part.
void DynamicZWStyle::setColor(ZWQobject &record, int offset, int colorNumber) const
{
    float rgb[3];
    m_colorModel->colorRgbF(colorNumber, rgb);
    for (int i = 0; i < 3; ++i)
        record.setValue<float>(offset + 4 * i, rgb[i]);
}

// Alpha is dropped, since the three floats hold no room for it; a record's opacity is a field of
// its own.
void DynamicZWStyle::setColor(ZWQobject &record, int offset, const QColor &color)
{
    record.setValue<float>(offset, float(color.redF()));
    record.setValue<float>(offset + 4, float(color.greenF()));
    record.setValue<float>(offset + 8, float(color.blueF()));
}

// A failed drawing call is logged and nothing more, so painting goes on with the next part. The
// line is handed in by the caller because __LINE__ here would name this function; __FILE__ is
// taken here, so the pair is right for callers in this source file.
void DynamicZWStyle::report(int code, int line, const char *prefix) const
{
    if (code == ZWRenderer::Ok)
        return;
    if (prefix)
        qDebug().noquote() << prefix << code << ZWRenderer::errorText(code) << __FILE__ << line;
    else
        qDebug().noquote() << "ZWRenderer errorno" << code << ZWRenderer::errorText(code)
                           << __FILE__ << line;
}

void DynamicZWStyle::paintPattern(const ZWQobject &pattern, QPainter *painter, int line,
                                  const char *prefix) const
{
    report(m_renderer->drawMuster(pattern, painter), line, prefix);
}

// An invalid QColor stands for no background of its own. drawFrame is the caller that passes a
// real one, and it does so when the side mask contains BackgroundPart.
void DynamicZWStyle::paintFrame(const ZWQobject &frame, QPainter *painter, int sides,
                                const QColor &background, int line, const char *prefix) const
{
    report(m_renderer->drawBorder(frame, painter, sides, &background), line, prefix);
}

void DynamicZWStyle::paintSymbol(const ZWQobject &symbol, QPainter *painter, int line,
                                 const char *prefix) const
{
    // The painter's state is put back after the symbol, so that a turned symbol or a changed pen
    // cannot affect what is drawn next with the same painter.
    painter->save();
    report(m_renderer->drawSymbol(symbol, painter), line, prefix);
    painter->restore();
}

// In the switch, return means the element is finished, while break leads to the default drawing at
// the end. A new case that paints its element completely must return, or the default look is drawn
// over it.
void DynamicZWStyle::drawPrimitive(PrimitiveElement element, const QStyleOption *option,
                                   QPainter *painter, const QWidget *widget) const
{
    if (!canPaint() || !option || !painter) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    // Both records start out with the option's whole rectangle and full opacity, so the cases
    // below add just style, radius and colours. drawFrame and drawBranch do not use them and work
    // from the option.
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    setMmRect(frame, FrameRecord::Block, option->rect);
    setMmRect(pattern, PatternRecord::Block, option->rect);
    switch (element) {
    case PE_Frame:
        if (!drawFrame(option, painter, widget))
            QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    // An area without an outline. Its colour number is the one drawTabShape gives the selected
    // tab, so tab and page are painted in the same colour where they meet.
    case PE_FrameTabWidget:
        pattern.setValue<quint8>(PatternRecord::Style, 1);
        setColor(pattern, PatternRecord::Color, -1);
        pattern.setValue<double>(PatternRecord::Radius,
                                 m_designModel->value<double>(DesignTabWidgetRadius));
        paintPattern(pattern, painter, __LINE__);
        return;
    // The strip behind the tabs shares pattern style, frame style and radius with drawTabShape but
    // has another colour, which sets the tabs apart from it.
    case PE_FrameTabBarBase: {
        const double radius = m_designModel->value<double>(DesignTabRadius);
        pattern.setValue<quint8>(PatternRecord::Style, m_designModel->value<quint8>(DesignTabPattern));
        setColor(pattern, PatternRecord::Color, -12);
        pattern.setValue<double>(PatternRecord::Radius, radius);
        frame.setValue<quint8>(FrameRecord::Style, m_designModel->value<quint8>(DesignTabFrameStyle));
        frame.setValue<double>(FrameRecord::LineWidth, 0.0);
        frame.setValue<double>(FrameRecord::Radius, radius);
        m_colorModel->setFrameColors(KindFrames, frame);
        paintPattern(pattern, painter, __LINE__);
        paintFrame(frame, painter, AllSides, QColor(), __LINE__);
        return;
    }
    case PE_PanelToolBar:
        // The kind's own background colour (entry 22) as every other kind-2 panel has it.
        fillRenderRecords(KindToolBar, frame, pattern, false, 0);
        // Has to come after fillRenderRecords, which passes the pattern to the colour model and
        // would replace this colour.
        setColor(pattern, PatternRecord::Color, -23);
        paintPattern(pattern, painter, __LINE__);
        paintFrame(frame, painter, AllSides, QColor(), __LINE__);
        return;
    case PE_PanelLineEdit: {
        fillRenderRecords(KindInput, frame, pattern, false, 0);
        const auto *frameOption = qstyleoption_cast<const QStyleOptionFrame *>(option);
        // The palette's base colour takes precedence over the design's, so a colour set on a
        // single field shows.
        if (frameOption && frameOption->version >= 3)
            setColor(pattern, PatternRecord::Color, option->palette.color(QPalette::Base));
        if (hasFocus(option)) {
            // With m_focusFramesForAll set, a focused read-only field gets the fixed focus style.
            // Other focused fields take the style byte of the design, and fields without focus
            // keep the frame from fillRenderRecords.
            const bool focusStyle = m_focusFramesForAll && (option->state & State_ReadOnly);
            frame.setValue<quint8>(FrameRecord::Style,
                                   focusStyle ? quint8(FrameRecord::FocusStyle)
                                              : m_designModel->value<quint8>(DesignFocusFrameStyle));
        }
        // The default panel is painted first so that the design's area and frame lie on top;
        // painted last, it would cover them.
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        paintPattern(pattern, painter, __LINE__);
        paintFrame(frame, painter, AllSides, QColor(), __LINE__);
        return;
    }
    case PE_PanelMenu: {
        // The panel is styled for real QMenu widgets. With another widget or none, the cast gives
        // null and the default panel is drawn.
        if (!qobject_cast<const QMenu *>(widget))
            break;
        const double radius = m_designModel->value<double>(DesignMenuRadius);
        pattern.setValue<quint8>(PatternRecord::Style, m_designModel->value<quint8>(DesignMenuPattern));
        setColor(pattern, PatternRecord::Color, -23);
        pattern.setValue<double>(PatternRecord::Radius, radius);
        frame.setValue<double>(FrameRecord::Radius, radius);
        frame.setValue<double>(FrameRecord::LineWidth,
                               m_designModel->value<double>(DesignMenuFrameWidth));
        // The menu borrows the tool bar's frame colours, and its area has the same colour number
        // as the tool bar panel above.
        m_colorModel->setFrameColors(KindToolBar, frame);
        frame.setValue<quint8>(FrameRecord::Style, m_designModel->value<quint8>(DesignMenuFrameStyle));
        paintPattern(pattern, painter, __LINE__);
        paintFrame(frame, painter, AllSides, QColor(), __LINE__);
        return;
    }
    case PE_IndicatorButtonDropDown: {
        ZWQbcgsym symbol;
        initSymbol(symbol, SymbolTriangle, 180.0f);
        setMmRect(symbol, SymbolRecord::Block, option->rect);
        paintSymbol(symbol, painter, __LINE__);
        return;
    }
    case PE_IndicatorBranch:
        drawBranch(option, painter, widget);
        return;
    // Nothing is painted here because drawHeaderSection places the sort triangle itself; an arrow
    // from here would be a second one.
    case PE_IndicatorHeaderArrow:
        return;
    default:
        break;
    }
    QProxyStyle::drawPrimitive(element, option, painter, widget);
}

// The frame of a widget: from its own answers when it implements the render interface, from
// the input-field design for text edits, none for any other widget. False when the default
// style is to paint it.
bool DynamicZWStyle::drawFrame(const QStyleOption *option, QPainter *painter,
                               const QWidget *widget) const
{
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    setMmRect(frame, FrameRecord::Block, option->rect);
    setMmRect(pattern, PatternRecord::Block, option->rect);

    if (const auto *render = dynamic_cast<const ZWRenderInterface *>(widget)) {
        // Preset to all sides for a widget that leaves the value alone; renderBorderSides gets it
        // by reference and may narrow it.
        int sides = AllSides;
        render->renderBorderSides(sides);
        fillRenderRecords(render->renderElementKind(), frame, pattern, render->renderVariant(),
                          render->renderPosition());
        // The widget corrects the records after the design has filled them, so its values win. The
        // focus settings further down are written later still and override its second frame colour
        // and its frame style.
        render->adjustRenderRecords(frame, pattern);
        bool draw = render->renderBorder();
        if (render->renderHasFocus()) {
            // Focus shows even on a widget that has no border of its own or one on some sides: the
            // frame is forced on and goes all the way round.
            draw = true;
            sides = AllSidesWithBackground;
            setColor(frame, FrameRecord::Color2, FrameRecord::FocusColor);
            frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
        }
        // An application view paints its own background.
        if (render->renderBackground() && !widget->inherits("NetworkAppViewBase"))
            paintPattern(pattern, painter, __LINE__);
        if (draw) {
            const QColor background =
                (sides & ZWRenderer::BackgroundPart) ? widget->palette().color(QPalette::Base)
                                                     : QColor();
            paintFrame(frame, painter, sides, background, __LINE__);
        }
        return true;
    }

    const auto *edit = qobject_cast<const QTextEdit *>(widget);
    // For a widget that is no text edit the answer is true although nothing was painted, and this
    // is what keeps the default frame away. Without a widget it is false, and drawPrimitive lets
    // the default style draw.
    if (!edit)
        return widget != nullptr; // the design frames only the widgets that ask for it
    const bool readOnly = edit->isReadOnly();

    fillRenderRecords(KindInput, frame, pattern, false, 0);
    if (readOnly)
        setColor(pattern, PatternRecord::Color, -59);
    // The focus is also asked of the widget itself, in case the option arrived without the focus
    // flag.
    if (hasFocus(option) || widget->hasFocus()) {
        // A read-only edit keeps its colour -59 when it gets the focus and shows it by the frame
        // alone. An editable one changes its area to -53 as well.
        if (m_focusFramesForAll && readOnly) {
            frame.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
        } else {
            frame.setValue<quint8>(FrameRecord::Style,
                                   m_designModel->value<quint8>(DesignFocusFrameStyle));
            if (!readOnly)
                setColor(pattern, PatternRecord::Color, -53);
        }
    }
    paintPattern(pattern, painter, __LINE__);
    paintFrame(frame, painter, AllSides, QColor(), __LINE__);
    return true;
}

// Branches of tree views: the tree's own pictures where it names them, else lines in the
// design's line colour.
void DynamicZWStyle::drawBranch(const QStyleOption *option, QPainter *painter,
                                const QWidget *widget) const
{
    const auto *tree = dynamic_cast<const BranchIcons *>(widget);
    const QRect &r = option->rect;
    if (option->state & State_Children) {
        if (!tree || !drawBranchIcon(*tree, option->state & State_Open, r, painter))
            QProxyStyle::drawPrimitive(PE_IndicatorBranch, option, painter, widget);
        return;
    }
    // The item reports no children, but the tree may know of some not shown yet; it then gets a
    // branch picture like a real parent. The tree writes the open state through the pointer, and
    // false is the value if it does not.
    bool open = false;
    if ((option->state & State_Item) && tree && tree->mayHaveChildrenAt(r.topLeft(), &open)) {
        if (!drawBranchIcon(*tree, open, r, painter))
            QProxyStyle::drawPrimitive(PE_IndicatorBranch, option, painter, widget);
        return;
    }
    const int midX = r.left() + r.width() / 2;
    const int midY = r.top() + r.height() / 2;
    painter->save();
    painter->setPen(m_colorModel->color(-91));
    if (option->state & State_Item) {
        // With a further sibling below, the vertical line runs through the whole cell and forms a
        // T with the horizontal one. For the last sibling it ends at the middle, which makes a
        // corner.
        painter->drawLine(midX, r.top(), midX, (option->state & State_Sibling) ? r.bottom() : midY);
        painter->drawLine(midX, midY, r.right(), midY);
    } else {
        painter->drawLine(midX, r.top(), midX, r.bottom());
    }
    painter->restore();
}

// Returns false without having painted anything when there is no usable picture, so that
// drawBranch can fall back to the default branch indicator.
bool DynamicZWStyle::drawBranchIcon(const BranchIcons &tree, bool open, const QRect &rect,
                                    QPainter *painter) const
{
    const QString name = tree.branchIconName(open);
    // The names become files of the icon cache: one that could leave its folder is not asked for.
    if (!m_iconContainer || name.isEmpty() || !IconContainer::isSafeFileName(name))
        return false;
    bool found = false;
    const QIcon icon = m_iconContainer->iconOrMissing(name, tree.branchIconRequester(), &found);
    // The found flag decides and not the icon, so whatever comes back for an unknown name is never
    // painted.
    if (!found)
        return false;
    icon.paint(painter, rect, Qt::AlignLeft | Qt::AlignVCenter, QIcon::Normal, QIcon::Off);
    return true;
}

void DynamicZWStyle::drawControl(ControlElement element, const QStyleOption *option,
                                 QPainter *painter, const QWidget *widget) const
{
    if (!canPaint() || !option || !painter) {
        QProxyStyle::drawControl(element, option, painter, widget);
        return;
    }
    switch (element) {
    case CE_CheckBox:
        drawCheckBox(option, painter, option->rect);
        return;
    case CE_RadioButton:
        drawRadioButton(option, painter);
        return;
    case CE_TabBarTabShape:
        drawTabShape(option, painter);
        return;
    case CE_TabBarTab:
        drawTabShape(option, painter);
        // Leaves the switch on purpose: just the shape has been painted, and the default drawing
        // that follows is still needed for the label.
        break;
    case CE_MenuItem:
        if (drawMenuItem(option, painter, widget))
            return;
        break;
    case CE_Header:
        // Both parts go through proxy(), so a style wrapped around this one can still replace
        // either of them. The section comes first because its area would cover the label.
        proxy()->drawControl(CE_HeaderSection, option, painter, widget);
        proxy()->drawControl(CE_HeaderLabel, option, painter, widget);
        return;
    case CE_HeaderSection:
        drawHeaderSection(option, painter, widget);
        return;
    case CE_HeaderLabel:
        if (drawHeaderLabel(option, painter, widget))
            return;
        break;
    case CE_Splitter:
        if (drawSplitter(option, painter, widget))
            return;
        break;
    case CE_HeaderEmptyArea:
        return;
    default:
        break;
    }
    QProxyStyle::drawControl(element, option, painter, widget);
}

// A check box of the input-field design; the label is the widget's business.
void DynamicZWStyle::drawCheckBox(const QStyleOption *option, QPainter *painter,
                                  const QRect &rect) const
{
    // The box is painted into the rectangle passed in and not into option->rect, because
    // drawMenuItem uses this routine for a small box inside a menu entry.
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    fillRenderRecords(KindInput, frame, pattern, false, 0);
    // Disabled is tested before focus, so a disabled box keeps the colour -59 even if the option
    // carries the focus flag.
    if (!(option->state & State_Enabled))
        setColor(pattern, PatternRecord::Color, -59);
    else if (hasFocus(option))
        setColor(pattern, PatternRecord::Color, -53);
    setMmRect(frame, FrameRecord::Block, rect);
    setMmRect(pattern, PatternRecord::Block, rect);
    paintPattern(pattern, painter, __LINE__);
    paintFrame(frame, painter, AllSides, QColor(), __LINE__);
    if (option->state & State_On) {
        // The mark keeps clear of the frame by its line width plus 0.4 mm on each side. With a
        // line of 0.2 mm the inset is 0.6 mm, and a box of 4 mm leaves 2.8 mm for the mark.
        const double inset = frame.value<double>(FrameRecord::LineWidth) + 0.4;
        const QRectF mm = toMm(rect).adjusted(inset, inset, -inset, -inset);
        ZWQbcgsym symbol;
        initSymbol(symbol, SymbolCheck, 45.0f);
        setMmRect(symbol, SymbolRecord::Block, mm);
        paintSymbol(symbol, painter, __LINE__);
    }
}

void DynamicZWStyle::drawRadioButton(const QStyleOption *option, QPainter *painter) const
{
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    fillRenderRecords(KindInput, frame, pattern, false, 0);
    if (hasFocus(option))
        setColor(pattern, PatternRecord::Color, -53);
    const QRectF mm = toMm(option->rect);
    // Half the shorter side makes a square button a circle: 3 by 3 mm gives a radius of 1.5 mm. A
    // wider rectangle gets round ends instead. It is set after fillRenderRecords so that the
    // design's radius for input fields does not remain.
    const double radius = std::min(mm.width(), mm.height()) / 2;
    pattern.setValue<double>(PatternRecord::Radius, radius);
    frame.setValue<double>(FrameRecord::Radius, radius);
    setMmRect(frame, FrameRecord::Block, mm);
    setMmRect(pattern, PatternRecord::Block, mm);
    paintPattern(pattern, painter, __LINE__);
    paintFrame(frame, painter, AllSides, QColor(), __LINE__);
    if (option->state & State_On) {
        // The disc is inset by just the line width and so fills the inside of the ring, unlike the
        // check mark with its extra margin.
        const double inset = frame.value<double>(FrameRecord::LineWidth);
        ZWQbcgsym symbol;
        initSymbol(symbol, SymbolDisc, 0.0f);
        setMmRect(symbol, SymbolRecord::Block, mm.adjusted(inset, inset, -inset, -inset));
        paintSymbol(symbol, painter, __LINE__);
    }
}

void DynamicZWStyle::drawTabShape(const QStyleOption *option, QPainter *painter) const
{
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    const double radius = m_designModel->value<double>(DesignTabRadius);
    pattern.setValue<quint8>(PatternRecord::Style, m_designModel->value<quint8>(DesignTabPattern));
    setColor(pattern, PatternRecord::Color, -1);
    pattern.setValue<double>(PatternRecord::Radius, radius);
    // A tab that is not selected stays fully transparent and has a frame of width 0, so the strip
    // behind it shows through. Selection below turns both values on.
    pattern.setValue<float>(PatternRecord::Opacity, 0.0f);
    frame.setValue<quint8>(FrameRecord::Style, m_designModel->value<quint8>(DesignTabFrameStyle));
    frame.setValue<double>(FrameRecord::LineWidth, 0.0);
    frame.setValue<double>(FrameRecord::Radius, radius);
    m_colorModel->setFrameColors(KindFrames, frame);
    if (option->state & State_Selected) {
        pattern.setValue<float>(PatternRecord::Opacity, 1.0f);
        frame.setValue<double>(FrameRecord::LineWidth,
                               m_designModel->value<double>(DesignSelectedTabFrameWidth));
    }
    QRectF mm = toMm(option->rect);
    // The area gets the tab's own rectangle before the height is extended for the frame; set
    // later, the fill would reach into the page.
    setMmRect(pattern, PatternRecord::Block, mm);
    paintPattern(pattern, painter, __LINE__);
    // The bottom edge lies below the tab, so the tab stays open towards its page.
    mm.setHeight(mm.height() + frame.value<double>(FrameRecord::LineWidth) + radius);
    // With a tab 8 mm high, a line of 0.5 mm and a radius of 2 mm, the frame becomes 10.5 mm high.
    // The radius has to be part of it, or the rounded lower corners would already bend inwards
    // within the tab.
    setMmRect(frame, FrameRecord::Block, mm);
    paintFrame(frame, painter, AllSides, QColor(), __LINE__);
}

bool DynamicZWStyle::drawMenuItem(const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *item = qstyleoption_cast<const QStyleOptionMenuItem *>(option);
    // False makes drawControl leave the entry to the default style; once past this test, the entry
    // is painted completely here.
    if (!item || item->version < 1)
        return false;
    const bool enabled = item->state & State_Enabled;
    // A disabled entry is never hot, even with the mouse over it.
    const bool hot = enabled && (item->state & HoverStates);

    // The first and last items keep the menu's frame free above and below.
    QRectF mm = toMm(item->rect);
    const double inset = m_designModel->value<double>(DesignMenuFrameWidth);
    mm.adjust(inset, 0, -inset, 0);
    if (const auto *menu = qobject_cast<const QMenu *>(widget)) {
        // Hidden actions take no room in the menu, so the ends are looked for among the visible
        // ones. The option does not tell which action it stands for, so the entry is recognised by
        // its geometry. A single visible entry is both first and last and gives way above and
        // below.
        const QAction *first = nullptr;
        const QAction *last = nullptr;
        for (QAction *action : menu->actions()) {
            if (!action->isVisible())
                continue;
            if (!first)
                first = action;
            last = action;
        }
        if (first && menu->actionGeometry(const_cast<QAction *>(first)) == item->rect)
            mm.setTop(mm.top() + inset);
        if (last && menu->actionGeometry(const_cast<QAction *>(last)) == item->rect)
            mm.setBottom(mm.bottom() - inset);
    }
    ZWQbcgrect pattern;
    initPattern(pattern);
    setColor(pattern, PatternRecord::Color, hot ? -27 : enabled ? -25 : -26);
    pattern.setValue<quint8>(PatternRecord::Style, m_designModel->value<quint8>(DesignMenuPattern));
    pattern.setValue<double>(PatternRecord::Radius, m_designModel->value<double>(DesignMenuRadius));
    setMmRect(pattern, PatternRecord::Block, mm);
    paintPattern(pattern, painter, __LINE__);

    const int iconSize = proxy()->pixelMetric(PM_SmallIconSize, option, widget);
    // Half the height left over by the icon serves twice, as vertical centring and as horizontal
    // gap: an entry 24 pixels high with icons of 16 gives 4. The text rectangle is moved down by
    // it so that text, icon and box start at the same height.
    const int offset = (item->rect.height() - iconSize) / 2;
    QRect textRect = item->rect.translated(0, offset);
    // The box column is reserved as soon as one entry of the menu is checkable, so that the texts
    // stay in line. With a gap of 4 and icons of 16, the box starts at 4, the icon at 24 and the
    // text at 44; without the column the icon starts at 4 and the text at 24.
    if (item->menuHasCheckableItems) {
        const QRect box(textRect.left() + offset, textRect.top(), iconSize, iconSize);
        textRect.setLeft(textRect.left() + iconSize + offset);
        if (item->checkType != QStyleOptionMenuItem::NotCheckable) {
            // A copy is needed because the option is const and the mark follows the entry's
            // checked value, not the state flags it came with. drawCheckBox reads nothing beyond
            // the base option's state, so copying the base part is enough.
            QStyleOption boxOption(*option);
            boxOption.state &= ~(State_On | State_Off);
            boxOption.state |= item->checked ? State_On : State_Off;
            drawCheckBox(&boxOption, painter, box);
        }
    }
    const QRect iconRect(textRect.left() + offset, textRect.top(), iconSize, iconSize);
    if (!item->icon.isNull())
        item->icon.paint(painter, iconRect, Qt::AlignCenter, enabled ? QIcon::Normal : QIcon::Disabled,
                         QIcon::Off);
    // The widest icon of the menu sets the text's start, so entries without an icon or with a
    // narrow one line up with the others.
    textRect.setLeft(iconRect.left() + std::max(item->maxIconWidth, iconSize) + offset);

    painter->save();
    painter->setPen(m_colorModel->color(hot ? -31 : enabled ? -29 : -30));
    painter->setFont(item->font);
    painter->drawText(QRectF(textRect), item->text, QTextOption());
    if (const auto *keys = dynamic_cast<const MenuKeyColumn *>(widget)) {
        const QString label = keys->keyColumnText(item->rect);
        if (!label.isEmpty()) {
            QRect keyRect = textRect;
            // The key text ends one gap before the entry's right edge and is aligned to the top
            // like the entry's own text, so both stand on one line.
            keyRect.setRight(item->rect.right() - offset);
            painter->drawText(keyRect, int(Qt::AlignRight | Qt::AlignTop), label);
        }
    }
    painter->restore();
    return true;
}

namespace {

// The program's own header view is the one that answers for a search column; only it shows
// the sort triangle, other headers keep their sort order to themselves.
bool isProgramHeader(const QWidget *widget)
{
    return dynamic_cast<const HeaderSearchSection *>(widget) != nullptr;
}

bool isSearchSection(const QStyleOptionHeader *header, const QWidget *widget)
{
    // A header view without the search interface, or no widget at all, gives null here and so
    // counts as having no search column.
    const auto *search = dynamic_cast<const HeaderSearchSection *>(widget);
    return header && search && search->isSearchSection(header->section);
}

} // namespace

void DynamicZWStyle::drawHeaderSection(const QStyleOption *option, QPainter *painter,
                                       const QWidget *widget) const
{
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    const double radius = m_designModel->value<double>(DesignHeaderRadius);
    const double frameWidth = m_designModel->value<double>(DesignHeaderFrameWidth);
    pattern.setValue<quint8>(PatternRecord::Style, m_designModel->value<quint8>(DesignHeaderPattern));
    pattern.setValue<double>(PatternRecord::Radius, radius);
    frame.setValue<quint8>(FrameRecord::Style, m_designModel->value<quint8>(DesignHeaderFrameStyle));
    frame.setValue<double>(FrameRecord::LineWidth, frameWidth);
    frame.setValue<double>(FrameRecord::Radius, radius);
    m_colorModel->setFrameColors(KindHeader, frame);

    QRectF mm = toMm(option->rect);
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    // The symbols are only collected while their places are worked out; they are painted at the
    // end, since the area and the frame would otherwise cover them.
    QVector<ZWQbcgsym> symbols;
    if (header) {
        setColor(pattern, PatternRecord::Color, option->palette.color(QPalette::Button));
        // Both symbols stand in a square at the section's right end, the search glass left of
        // the sort triangle when both are shown.
        const double inset = m_headerInsetMm;
        // With a section 6 mm high that ends at 40 mm and an inset of 0.5 mm, the side is 5 mm and
        // the square runs from 34.75 to 39.75 mm. If the triangle takes it, the square moves one
        // side to the left, and the glass stands from 29.75 to 34.75 mm.
        const double side = mm.height() - 2 * inset;
        QRectF square(mm.right() - side - inset / 2, mm.top() + inset, side, side);
        if (header->sortIndicator != QStyleOptionHeader::None && isProgramHeader(widget)) {
            ZWQbcgsym symbol;
            initSymbol(symbol, SymbolTriangle,
                       header->sortIndicator == QStyleOptionHeader::SortDown ? 180.0f : 0.0f);
            setMmRect(symbol, SymbolRecord::Block, square);
            symbols.append(symbol);
            square.translate(-side, 0);
        }
        if (isSearchSection(header, widget)) {
            ZWQbcgsym symbol;
            initSymbol(symbol, SymbolGlass, -45.0f);
            setMmRect(symbol, SymbolRecord::Block, square);
            symbols.append(symbol);
        }
        // Neighbouring sections overlap by one frame so that a single line parts them.
        if (header->position == QStyleOptionHeader::Beginning ||
            header->position == QStyleOptionHeader::Middle)
            mm.setWidth(mm.width() + frameWidth);
    } else {
        // An option that is no header option carries no section data, so a fixed colour is used
        // and no symbol is shown.
        setColor(pattern, PatternRecord::Color, -84);
    }
    // Area and frame use the rectangle after the widening above, while the symbols were placed
    // before it and so stay inside the section proper.
    setMmRect(pattern, PatternRecord::Block, mm);
    setMmRect(frame, FrameRecord::Block, mm);
    paintPattern(pattern, painter, __LINE__);
    paintFrame(frame, painter, AllSides, QColor(), __LINE__);
    for (const ZWQbcgsym &symbol : qAsConst(symbols))
        paintSymbol(symbol, painter, __LINE__);
}

bool DynamicZWStyle::drawHeaderLabel(const QStyleOption *option, QPainter *painter,
                                     const QWidget *widget) const
{
    const auto *header = qstyleoption_cast<const QStyleOptionHeader *>(option);
    if (!header)
        return false;
    QRect rect = header->rect.adjusted(m_headerInset, m_headerInset, -m_headerInset, -m_headerInset);
    // The sort indicator and the search glass stand square at the section's right end; a title
    // that reached under them (a right-aligned one always did) lost its last letters to them.
    if (header->sortIndicator != QStyleOptionHeader::None)
        rect.setRight(rect.right() - rect.height());
    // Each symbol costs the title a square of the rectangle's height. A title space of 100 by 18
    // pixels shrinks to 82 with one symbol and to 64 with both.
    if (isSearchSection(header, widget))
        rect.setRight(rect.right() - rect.height());
    painter->save();
    const QColor text = option->palette.color(QPalette::ButtonText);
    painter->setPen(text);
    painter->setBrush(text);
    const QFontMetrics metrics = painter->fontMetrics();
    // The text is shortened with an ellipsis only when it does not fit. In a very narrow section
    // the insets and symbols can make the width negative, so it is raised to 0 before it is passed
    // to elidedText.
    const QString label = metrics.horizontalAdvance(header->text) <= rect.width()
                              ? header->text
                              : metrics.elidedText(header->text, Qt::ElideRight, std::max(0, rect.width()));
    painter->drawText(rect, int(header->textAlignment | Qt::AlignVCenter), label);
    painter->restore();
    return true;
}

bool DynamicZWStyle::drawSplitter(const QStyleOption *option, QPainter *painter,
                                  const QWidget *widget) const
{
    // Splitter requests for other widgets, or without a widget, are left to the default style.
    if (!qobject_cast<const QSplitterHandle *>(widget) && !qobject_cast<const QSplitter *>(widget))
        return false;
    ZWQbcgrect pattern;
    initPattern(pattern);
    // A horizontal handle parts a horizontal splitter: it stands upright.
    const bool horizontal = option->state & State_Horizontal;
    pattern.setValue<quint8>(PatternRecord::Style, m_designModel->value<quint8>(
                                              horizontal ? DesignSplitterHorizontal
                                                         : DesignSplitterVertical));
    // The widget may be the splitter or one of its handles, and a handle has the splitter as its
    // parent, so both are tried. Under a splitter that is no LiniarLayout the result is null and
    // the handle gets the colour of an unblocked one.
    const auto *splitter = qobject_cast<const LiniarLayout *>(widget);
    if (!splitter && widget)
        splitter = qobject_cast<const LiniarLayout *>(widget->parentWidget());
    setColor(pattern, PatternRecord::Color, splitter && splitter->isBlocked() ? -110 : -109);
    setMmRect(pattern, PatternRecord::Block, option->rect);
    paintPattern(pattern, painter, __LINE__);
    return true;
}

void DynamicZWStyle::polish(QWidget *widget)
{
    QProxyStyle::polish(widget);
    // Left to the platform's style, the bars of a view in the program's style draw their thumb
    // lighter than its groove, so that the bar reads reversed.
    if (auto *area = qobject_cast<QAbstractScrollArea *>(widget)) {
        for (QScrollBar *bar : {area->horizontalScrollBar(), area->verticalScrollBar()}) {
            // setStyle polishes the bar again, so it is called just when the style really changes.
            // It does not take ownership, so this style object must outlive the bars it is given
            // to.
            if (bar && bar->style() != this)
                bar->setStyle(this);
        }
    }
}

void DynamicZWStyle::drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                                        QPainter *painter, const QWidget *widget) const
{
    // Handled before the canPaint() test because the thumb needs nothing but the option's palette;
    // scroll bars are therefore drawn this way even before renderer and models are set.
    if (control == CC_ScrollBar) {
        if (const auto *bar = qstyleoption_cast<const QStyleOptionSlider *>(option)) {
            // The default style draws thumb and groove from the same button colour, set apart
            // by a thin outline only: in a light design the thumb was hardly told from its
            // groove. It gets a body of its own that stands out from the groove.
            QProxyStyle::drawComplexControl(control, option, painter, widget);
            // The body is two pixels smaller on each side, so the outline of the default thumb
            // stays visible. A thumb of 16 by 40 pixels gives a body of 12 by 36 with a corner
            // radius of 4.
            const QRect thumb = subControlRect(control, bar, SC_ScrollBarSlider, widget).adjusted(2, 2, -2, -2);
            // No body is added when the thumb is not among the requested parts, when nothing is
            // left of it after the inset (4 pixels or less in one direction), or when there is no
            // range to scroll.
            if (!(bar->subControls & SC_ScrollBarSlider) || !thumb.isValid() || bar->minimum == bar->maximum)
                return;
            // The default style shades the groove a little darker than the button colour.
            const QColor groove = bar->palette.color(QPalette::Button).darker(108);
            painter->save();
            painter->setRenderHint(QPainter::Antialiasing);
            painter->setPen(Qt::NoPen);
            // darker(130) divides the groove's brightness by 1.3 and is the colour asked for; the
            // groove and the contrast limit are passed along so that the result is chosen against
            // that background.
            painter->setBrush(ReadableColor::on(groove.darker(130), groove, ThumbContrast));
            const qreal radius = std::min(thumb.width(), thumb.height()) / 3.0;
            painter->drawRoundedRect(QRectF(thumb), radius, radius);
            painter->restore();
            return;
        }
    }
    if (canPaint() && option && painter) {
        switch (control) {
        case CC_SpinBox:
            if (drawSpinBox(option, painter, widget))
                return;
            break;
        case CC_ComboBox:
            if (drawComboBox(option, painter, widget))
                return;
            break;
        case CC_Slider:
            if (drawSlider(option, painter, widget))
                return;
            break;
        default:
            break;
        }
    }
    QProxyStyle::drawComplexControl(control, option, painter, widget);
}

namespace {

// A rectangle in whole millimetres: each value truncated.
QRectF wholeMm(const QRectF &mm)
{
    // Position and size are cut separately, so the right edge can move by more than a fraction: x
    // 2.6 and width 3.7 end at 6.3, but the result is 2 and 3 and ends at 5.
    return QRectF(std::trunc(mm.x()), std::trunc(mm.y()), std::trunc(mm.width()),
                  std::trunc(mm.height()));
}

} // namespace

bool DynamicZWStyle::drawSpinBox(const QStyleOptionComplex *option, QPainter *painter,
                                 const QWidget *widget) const
{
    const auto *spin = qstyleoption_cast<const QStyleOptionSpinBox *>(option);
    if (!spin)
        return false;
    ZWQbcgrahm frame;
    initFrame(frame);
    const double radius = m_designModel->value<double>(DesignSpinRadius);
    const double frameWidth = m_buttonModel->value<double>(ButtonFrameWidth);
    frame.setValue<quint8>(FrameRecord::Style, m_buttonModel->value<quint8>(ButtonSpinFrameStyle));
    frame.setValue<double>(FrameRecord::Radius, radius);
    frame.setValue<double>(FrameRecord::LineWidth, frameWidth);
    m_colorModel->setFrameColors(KindButton, frame);

    const QRectF edit = wholeMm(toMm(proxy()->subControlRect(CC_SpinBox, spin, SC_SpinBoxEditField,
                                                             widget)));
    const QRectF whole = toMm(spin->rect);
    // What lies right of the edit field is the width for the buttons. A box 30 mm wide whose field
    // ends at 24 gives 6. With 1 mm or less there is no useful room beside the field, and the
    // buttons share the whole box instead.
    const double u = whole.width() - (edit.x() + edit.width());
    const bool fullWidth = u <= 1;
    // Two line widths are left between field and buttons. With a line of 0.25 mm and a field
    // ending at 24 mm this gives 24.5, which wholeMm cuts back to 24.
    const double start = fullWidth ? whole.x() : 2 * frameWidth + edit.x() + edit.width();
    const QRectF upper = wholeMm(QRectF(start, whole.y(), fullWidth ? whole.width() : u,
                                  whole.height() / 2));

    for (int i = 0; i < 2; ++i) {
        // The lower button is the upper one moved down by its own truncated height, so the two
        // meet without a gap: in a box 9 mm high both are 4 mm high. The frame record is shared,
        // and just its rectangle changes between the rounds.
        const QRectF button = i == 0 ? upper : upper.translated(0, upper.height());
        ZWQbcgrect pattern;
        initPattern(pattern);
        pattern.setValue<quint8>(PatternRecord::Style,
                                 m_buttonModel->value<quint8>(ButtonSpinPatternKind));
        setColor(pattern, PatternRecord::Color, -63);
        pattern.setValue<double>(PatternRecord::Radius, radius);
        setMmRect(pattern, PatternRecord::Block, button);
        setMmRect(frame, FrameRecord::Block, button);
        paintPattern(pattern, painter, __LINE__, "draw muster retc:");
        paintFrame(frame, painter, AllSides, QColor(), __LINE__, "draw border retc:");
        ZWQbcgsym symbol;
        initSymbol(symbol, SymbolTriangle, i == 0 ? 0.0f : 180.0f);
        setMmRect(symbol, SymbolRecord::Block, button);
        paintSymbol(symbol, painter, __LINE__, "draw symbol retc:");
    }
    return true;
}

bool DynamicZWStyle::drawComboBox(const QStyleOptionComplex *option, QPainter *painter,
                                  const QWidget *widget) const
{
    const auto *combo = qstyleoption_cast<const QStyleOptionComboBox *>(option);
    if (!combo)
        return false;
    ZWQbcgrahm frame;
    initFrame(frame);
    const double radius = m_designModel->value<double>(DesignSpinRadius);
    frame.setValue<quint8>(FrameRecord::Style, m_buttonModel->value<quint8>(ButtonSpinFrameStyle));
    frame.setValue<double>(FrameRecord::Radius, radius);
    frame.setValue<double>(FrameRecord::LineWidth, m_buttonModel->value<double>(ButtonFrameWidth));
    m_colorModel->setFrameColors(KindButton, frame);

    // The button's area and frame take the rectangle of the default arrow; the edit field is asked
    // for only to find the width left beside it. Nothing is painted over the field itself.
    const QRectF arrow =
        wholeMm(toMm(QProxyStyle::subControlRect(CC_ComboBox, combo, SC_ComboBoxArrow, widget)));
    const QRectF edit = wholeMm(
        toMm(proxy()->subControlRect(CC_ComboBox, combo, SC_ComboBoxEditField, widget)));
    const double u = toMm(combo->rect).width() - (edit.x() + edit.width());

    ZWQbcgrect pattern;
    initPattern(pattern);
    pattern.setValue<quint8>(PatternRecord::Style, m_buttonModel->value<quint8>(ButtonSpinPatternKind));
    setColor(pattern, PatternRecord::Color, -63);
    pattern.setValue<double>(PatternRecord::Radius, radius);
    setMmRect(pattern, PatternRecord::Block, arrow);
    setMmRect(frame, FrameRecord::Block, arrow);
    paintPattern(pattern, painter, __LINE__, "draw muster retc:");
    paintFrame(frame, painter, AllSides, QColor(), __LINE__, "draw border retc:");

    ZWQbcgsym symbol;
    initSymbol(symbol, SymbolTriangle, 180.0f);
    // The triangle is sized from the width beside the field and not from the arrow rectangle. With
    // 6 mm left over and an arrow 8 mm high, the side is 4 mm, and the square starts 1 mm right of
    // the arrow's left edge and 2 mm down.
    const double side = u / 2 + 1;
    setMmRect(symbol, SymbolRecord::Block,
              QRectF(arrow.x() + 1, (arrow.height() - u) / 2 + 1, side, side));
    paintSymbol(symbol, painter, __LINE__, "draw symbol retc:");
    return true;
}

bool DynamicZWStyle::drawSlider(const QStyleOptionComplex *option, QPainter *painter,
                                const QWidget *widget) const
{
    const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
    if (!slider || slider->version < 1)
        return false;
    ZWQbcgrahm frame;
    ZWQbcgrect pattern;
    initFrame(frame);
    initPattern(pattern);
    fillRenderRecords(KindInput, frame, pattern, false, 0);

    const QRectF mm = toMm(slider->rect);
    const bool horizontal = slider->orientation == Qt::Horizontal;
    const double length = horizontal ? mm.width() : mm.height();
    const double thickness = horizontal ? mm.height() : mm.width();
    const int span = slider->maximum - slider->minimum;
    // An empty range counts as 0 and avoids a division by zero. The clamp on the next line keeps
    // the handle on the bar when the position lies outside the range.
    double fraction = span > 0 ? double(slider->sliderPosition - slider->minimum) / span : 0.0;
    fraction = std::max(0.0, std::min(1.0, fraction));
    // Drawn where the default handle rectangle lies, so the mouse grabs what it sees.
    const bool reversed = slider->upsideDown;
    // The handle is a square as wide as the bar is thick, so its centre travels over length minus
    // thickness and the handle never runs past the ends. With length 100, thickness 10 and a
    // fraction of 0.25 the centre is at 5 + 0.25 * 90 = 27.5; upside down it is at 72.5.
    const double centre = thickness / 2 + (reversed ? 1.0 - fraction : fraction) * (length - thickness);

    // The part from the minimum to the handle centre, and the rest.
    const auto along = [&](double from, double to) {
        // The two distances count from the left edge of a horizontal slider and from the top of a
        // vertical one, so the code below need not tell the orientations apart.
        return horizontal ? QRectF(mm.x() + from, mm.y(), to - from, mm.height())
                          : QRectF(mm.x(), mm.y() + from, mm.width(), to - from);
    };
    const QRectF low = reversed ? along(centre, length) : along(0, centre);
    const QRectF high = reversed ? along(0, centre) : along(centre, length);
    const bool atMaximum = slider->sliderPosition >= slider->maximum;
    // At the minimum the lower part is left out; it would otherwise show as a filled piece half a
    // handle long.
    if (slider->sliderPosition > slider->minimum) {
        setColor(pattern, PatternRecord::Color, -53);
        setMmRect(pattern, PatternRecord::Block, low);
        paintPattern(pattern, painter, __LINE__);
    }
    // At the maximum the rest behind the handle's centre takes the filled colour too, so the bar
    // looks full to its end. An empty range is excluded, because its position is also at the
    // maximum although nothing is filled.
    setColor(pattern, PatternRecord::Color, atMaximum && span > 0 ? -53 : -55);
    setMmRect(pattern, PatternRecord::Block, high);
    paintPattern(pattern, painter, __LINE__);

    const bool focused = hasFocus(option) || (widget && widget->hasFocus());
    // A copy, so that the focus style marks the outline of the whole bar and does not pass to the
    // handle, which is drawn from the original record below.
    ZWQbcgrahm groove(frame);
    if (focused && m_focusFramesForAll)
        groove.setValue<quint8>(FrameRecord::Style, FrameRecord::FocusStyle);
    setMmRect(groove, FrameRecord::Block, mm);
    paintFrame(groove, painter, AllSides, QColor(), __LINE__);

    const double handleStart = centre - thickness / 2;
    const QRectF handle = horizontal ? QRectF(mm.x() + handleStart, mm.y(), thickness, thickness)
                                     : QRectF(mm.x(), mm.y() + handleStart, thickness, thickness);
    // With a thickness of 10 mm the radius is 4.5 mm, just short of the 5 mm that would make a
    // circle.
    const double radius = 0.45 * thickness;
    setColor(pattern, PatternRecord::Color, -59);
    pattern.setValue<double>(PatternRecord::Radius, radius);
    frame.setValue<double>(FrameRecord::Radius, radius);
    setMmRect(pattern, PatternRecord::Block, handle);
    setMmRect(frame, FrameRecord::Block, handle);
    paintPattern(pattern, painter, __LINE__);
    paintFrame(frame, painter, AllSides, QColor(), __LINE__);
    return true;
}

QRect DynamicZWStyle::subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                                     SubControl subControl, const QWidget *widget) const
{
    const QRect r = QProxyStyle::subControlRect(control, option, subControl, widget);
    // The edit field is widened to start at the widget's corner and to keep its old margin on the
    // far side as well: x 3 and width 80 become 0 and 86. drawSpinBox and drawComboBox work out
    // the room for their buttons from this rectangle.
    if ((control == CC_SpinBox && subControl == SC_SpinBoxEditField) ||
        (control == CC_ComboBox && subControl == SC_ComboBoxEditField))
        return QRect(0, 0, 2 * r.x() + r.width(), 2 * r.y() + r.height());
    // The default position along the bar is kept, but the handle becomes a square over the
    // widget's full thickness, like the one drawSlider paints. An option that is no slider option
    // is treated as horizontal.
    if (control == CC_Slider && subControl == SC_SliderHandle && widget) {
        const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
        if (slider && slider->orientation == Qt::Vertical)
            return QRect(0, r.y(), widget->width(), widget->width());
        return QRect(r.x(), 0, widget->height(), widget->height());
    }
    return r;
}

int DynamicZWStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
                                const QWidget *widget) const
{
    switch (metric) {
    case PM_ScrollBarExtent:
        // Needs the renderer and the design only, so the extent follows the design even while
        // colour or button model are still missing and painting is left to the default style.
        if (m_renderer && m_designModel)
            return m_renderer->mmToPixels(m_designModel->value<double>(DesignScrollBarExtent), true);
        break;
    case PM_SliderThickness:
    case PM_SliderControlThickness:
        // The slider takes the whole thickness of its widget, which matches the square handle from
        // subControlRect. Without a widget there is nothing to measure, and the default applies.
        if (widget) {
            const auto *slider = qstyleoption_cast<const QStyleOptionSlider *>(option);
            return slider && slider->orientation == Qt::Vertical ? widget->width() : widget->height();
        }
        break;
    case PM_TabBarTabHSpace:
    case PM_TabBarTabVSpace:
        return 12;
    // These margins are zero because the painting keeps its own distances: drawMenuItem leaves the
    // menu frame free, and the header routines reserve the place of the triangle. A value here
    // would be added to them.
    case PM_MenuHMargin:
    case PM_MenuVMargin:
    case PM_HeaderMarkSize:
    case PM_ToolBarFrameWidth:
        return 0;
    case PM_HeaderMargin:
        // The margin grows with the header's font, being the width of a narrow letter in it; 2
        // pixels serve when no widget is given.
        return widget ? QFontMetrics(widget->font()).horizontalAdvance(QLatin1Char('i')) : 2;
    case PM_ToolBarExtensionExtent:
        // The default extent is kept unless it falls below the stored minimum.
        return std::max(QProxyStyle::pixelMetric(metric, option, widget), m_toolBarExtensionMinimum);
    case PM_SmallIconSize:
        // The size is scaled in millimetres before the conversion, so a symbol size of 4 mm with a
        // factor of 1.5 is converted as 6 mm. drawMenuItem takes its icon and check box size from
        // here, so the factor also shifts the start of the menu texts.
        if (m_renderer && m_designModel)
            return m_renderer->mmToPixels(
                m_designModel->value<double>(ElementDesignRecord::SymbolSize) * m_symbolFactor, true);
        break;
    default:
        break;
    }
    return QProxyStyle::pixelMetric(metric, option, widget);
}
