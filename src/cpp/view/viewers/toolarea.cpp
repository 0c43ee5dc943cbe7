/*
 * Stacks three panels in a scroll area and wires them to each other and to the outside. Signals of
 * the panels are forwarded as signals of the area, while some of the area's own signals are used
 * as inputs: emitting setIconSize, enableUndo, enableRedo or selectColor passes the value down to
 * the panels. updateFonts gives the panels one common width and derives the scrolled widget's size
 * from them.
 */
#include "view/viewers/toolarea.h"

#include "engine/dynamiczwstyle.h"
#include "service/globalcontext.h"
#include "view/viewers/colorwidget.h"
#include "view/viewers/functionswidget.h"
#include "view/viewers/toolwidget.h"

#include <QFontMetrics>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>

// The inner widget is created first because the layout and the three panels take it as parent; the
// member order in the class must keep it that way.
ToolArea::ToolArea(GlobalContext *context, PaintSettings *settings, QWidget *parent)
    : QScrollArea(parent), m_inner(new QWidget), m_layout(new QVBoxLayout(m_inner)),
      m_functions(new FunctionsWidget(context, settings, m_inner)), m_tools(new ToolWidget(context, settings, m_inner)),
      m_colors(new ColorWidget(context, settings, m_inner)), m_context(context)
{
    if (context && context->getStyle()) {
        // Qt does not pass a widget's style on to its children, so the scroll bar, and the inner
        // widget further down, are given it separately.
        setStyle(context->getStyle());
        auto *bar = new QScrollBar(Qt::Vertical, this);
        bar->setStyle(context->getStyle());
        setVerticalScrollBar(bar);
    }
    m_layout->addWidget(m_functions);
    m_layout->addWidget(m_tools);
    m_layout->addWidget(m_colors);

    connect(m_functions, &FunctionsWidget::functionTriggered, this, &ToolArea::functionTriggered);
    connect(m_functions, &FunctionsWidget::functionChanged, this, &ToolArea::toolChanged);
    // A function change that names a tool button runs through ToolWidget::checkButton and returns
    // as its toolChanged, so the function panel hears of it too. The tool panel announced its
    // initial tool while it was being constructed, before these connections existed.
    connect(m_functions, &FunctionsWidget::functionChanged, m_tools, &ToolWidget::functionChanged);
    connect(m_functions, &FunctionsWidget::rotate, this, &ToolArea::rotate);
    connect(m_functions, &FunctionsWidget::mirror, this, &ToolArea::mirror);
    connect(m_functions, &FunctionsWidget::zoom, this, &ToolArea::zoom);
    connect(m_functions, &FunctionsWidget::sizeChanged, this, &ToolArea::sizeChanged);
    connect(m_tools, &ToolWidget::toolChanged, m_functions, &FunctionsWidget::toolChanged);
    connect(m_tools, &ToolWidget::toolChanged, this, &ToolArea::toolChanged);
    connect(m_tools, &ToolWidget::modeChanged, this, &ToolArea::modeChanged);
    connect(m_colors, &ColorWidget::colorChanged, this, &ToolArea::colorChanged);
    connect(this, &ToolArea::setIconSize, m_tools, &ToolWidget::setIconSize);
    connect(this, &ToolArea::setIconSize, m_functions, &FunctionsWidget::setIconSize);
    connect(this, &ToolArea::enableRedo, m_functions, &FunctionsWidget::enableRedo);
    connect(this, &ToolArea::enableUndo, m_functions, &FunctionsWidget::enableUndo);
    connect(this, &ToolArea::selectColor, m_colors, qOverload<QRgb>(&ColorWidget::setCustomColor));

    setMinimumWidth(std::max(m_tools->width(), m_colors->width()) + 40);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setWidget(m_inner);
    if (context && context->getStyle())
        m_inner->setStyle(context->getStyle());
}

ToolArea::~ToolArea() = default;

void ToolArea::updateFonts()
{
    // The tool panel goes first: its updateFonts fixes its width and thereby sets the maximumWidth
    // read below. As it recomputes that width on each call, the wider value assigned here does not
    // build up.
    m_tools->updateFonts();
    const QFont font = m_tools->panelFont();
    m_colors->updateFonts(font);
    // The colour chooser's rows of swatches are not to be cut off by a narrow tool panel.
    const int w = std::max(m_tools->maximumWidth(), m_colors->neededWidth());
    m_tools->setFixedWidth(w);
    m_colors->setFixedWidth(w);
    m_functions->updateFonts();
    m_functions->setFixedWidth(w);
    // Two font heights are added around the panels: height 16 and panel width 200 give 232.
    const int outer = 2 * QFontMetrics(font).height() + w;
    m_inner->setFixedWidth(outer);
    setFixedWidth(outer);
    const int spacing = 6 * m_layout->spacing();
    // The inner widget's limits are the sums of the panels' limits plus six spacings, so the
    // panels must have been updated before.
    m_inner->setMinimumHeight(spacing + m_functions->minimumHeight() + m_tools->minimumHeight()
                              + m_colors->minimumHeight());
    m_inner->setMaximumHeight(spacing + m_functions->maximumHeight() + m_tools->maximumHeight()
                              + m_colors->maximumHeight());
    updateGeometry();
}

void ToolArea::retranslate()
{
    m_functions->retranslate();
    m_tools->retranslate();
    m_colors->retranslate();
}
