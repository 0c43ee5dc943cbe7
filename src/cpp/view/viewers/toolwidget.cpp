/*
 * Builds a two-page tab widget, one page for drawing tools and one for patterns, frames and
 * symbols, and keeps it in step with a shared PaintSettings object. Values flow from the settings
 * into the controls in the constructor and in retranslate; user changes flow back through signals,
 * some directly to the settings and some through slots that translate a list row or a pixel value
 * first. Tool, function and page changes are also announced as signals. Settings and context may
 * be null, in which case defaults are shown and nothing is stored. Captions and tooltips come from
 * numbered texts of the context.
 */
#include "view/viewers/toolwidget.h"

#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "utilitys/interactionanswer.h"
#include "utilitys/interactionmodel.h"
#include "utilitys/krsglobals.h"
#include "view/elements/styledbutton.h"
#include "view/forms/framewidget.h"
#include "view/lists/menu.h"
#include "view/viewers/colorbtn.h"
#include "view/viewers/paintsettings.h"
#include "view/windows/interactivedialog.h"

#include <QAction>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QSignalMapper>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

constexpr int PanelTexts = 3;
// A row of the pattern list is not its code: row 2 stands for 101. The code travels as item data,
// and the row also selects the caption 142 + row, so the order here must match the order of the
// texts.
constexpr int PatternCodes[] = {0, 1, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113, 114, 115, 116};
// Qt brush style numbers by list row. The last two are swapped, 17 in row 10 and 16 in row 11, and
// the tooltip numbers in retranslate are swapped to match.
constexpr int FillStyles[] = {0, 1, 7, 9, 10, 11, 12, 13, 14, 15, 17, 16};
// Symbols count from 1, list rows from 0; symbol 22 sits in row 21.
constexpr int SymbolCount = 22;
constexpr int FrameKinds = 10;

// One tool button: the code is its key in the button table and in the signal mapper, the icon name
// is also what processIconUpdate compares with, and row and column are its cell in the tool grid.
struct ToolEntry
{
    int code;
    const char *icon;
    int tooltip;
    int row;
    int column;
};

// The constructor relies on entries for the eraser and the text tool, whose buttons it fetches
// without a null test.
constexpr ToolEntry ToolEntries[] = {
    {PaintSettings::Pen, "pen", 111, 1, 0},       {PaintSettings::Eraser, "rubber", 112, 1, 1},
    {PaintSettings::Line, "line", 113, 1, 2},     {PaintSettings::Fill, "fill", 114, 1, 3},
    {PaintSettings::Rectangle, "rect", 115, 2, 0}, {PaintSettings::Ellipse, "arc", 116, 2, 1},
    {PaintSettings::Text, "text", 215, 2, 2},
};

// The returned row has no parent yet; it gets one when the caller adds it to a layout.
QHBoxLayout *toolRow(const char *name, QWidget *first, QWidget *second)
{
    auto *row = new QHBoxLayout;
    row->setObjectName(QLatin1String(name));
    row->addWidget(first);
    row->addWidget(second);
    return row;
}

} // namespace

// The order of construction matters: the controls come first, then retranslate fills texts, lists
// and values from the settings, and most connections to the settings follow after that, so that
// loading a value does not store it again.
ToolWidget::ToolWidget(GlobalContext *context, PaintSettings *settings, QWidget *parent)
    : QTabWidget(parent), m_context(context), m_toolMapper(new QSignalMapper(this)), m_settings(settings)
{
    setObjectName(QStringLiteral("ToolWidget"));
    setWindowTitle(QStringLiteral("TabWidget"));
    resize(867, 607);
    setMinimumSize(180, 0);
    setTabPosition(QTabWidget::West);

    // Tools page.
    auto *tools = new QWidget;
    tools->setObjectName(QStringLiteral("tools"));
    auto *toolsArea = new QWidget(tools);
    toolsArea->setObjectName(QStringLiteral("horizontalLayoutWidget"));
    // The page itself has no layout, so this area keeps its fixed rectangle whatever the size of
    // the tab; only the controls inside it are laid out.
    toolsArea->setGeometry(10, 10, 551, 581);
    auto *toolsRow = new QHBoxLayout(toolsArea);
    toolsRow->setObjectName(QStringLiteral("horizontalLayout"));
    toolsRow->setContentsMargins(0, 0, 0, 0);
    m_mainLayout = new QVBoxLayout;
    m_mainLayout->setObjectName(QStringLiteral("mainLayout"));
    toolsRow->addLayout(m_mainLayout);
    // The expanding spacer takes the spare width, which keeps the controls at the left.
    toolsRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_toolLayout = new QGridLayout;
    m_toolLayout->setObjectName(QStringLiteral("toolLayout"));
    m_mainLayout->addLayout(m_toolLayout);
    m_lineWidth = new QSpinBox(toolsArea);
    m_lineWidth->setObjectName(QStringLiteral("lineWidth"));
    m_lineWidth->setSuffix(QStringLiteral(" px"));
    m_mainLayout->addWidget(m_lineWidth);
    m_penStyleLabel = new QLabel(toolsArea);
    m_penStyleLabel->setObjectName(QStringLiteral("lPenStyle"));
    m_penStyle = new QComboBox(toolsArea);
    m_penStyle->setObjectName(QStringLiteral("penStyle"));
    m_mainLayout->addLayout(toolRow("horizontalLayout_10", m_penStyleLabel, m_penStyle));
    m_brushStyleLabel = new QLabel(toolsArea);
    m_brushStyleLabel->setObjectName(QStringLiteral("lBrushStyle"));
    m_brushStyle = new QComboBox(toolsArea);
    m_brushStyle->setObjectName(QStringLiteral("brushStyle"));
    m_mainLayout->addLayout(toolRow("horizontalLayout_8", m_brushStyleLabel, m_brushStyle));
    m_toleranceLabel = new QLabel(toolsArea);
    m_toleranceLabel->setObjectName(QStringLiteral("lTolerance"));
    m_mainLayout->addWidget(m_toleranceLabel);
    m_tolerance = new QSlider(Qt::Horizontal, toolsArea);
    m_tolerance->setObjectName(QStringLiteral("fillTolerance"));
    m_tolerance->setRange(0, 100);
    m_tolerateAlpha = new QCheckBox(toolsArea);
    m_tolerateAlpha->setObjectName(QStringLiteral("cbTolerance"));
    m_tolerateAlpha->setMaximumWidth(20);
    QHBoxLayout *toleranceRow = toolRow("toleranceLayout", m_tolerance, m_tolerateAlpha);
    toleranceRow->setSizeConstraint(QLayout::SetMinAndMaxSize);
    m_mainLayout->addLayout(toleranceRow);
    m_rotateLabel = new QLabel(toolsArea);
    m_rotateLabel->setObjectName(QStringLiteral("lRot"));
    m_rotate = new QSpinBox(toolsArea);
    m_rotate->setObjectName(QStringLiteral("rotate"));
    m_rotate->setRange(0, 359);
    m_rotate->setSuffix(QStringLiteral(" °"));
    m_rotate->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    m_mainLayout->addLayout(toolRow("horizontalLayout_7", m_rotateLabel, m_rotate));
    m_mainLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    addTab(tools, QString());

    // Functions page.
    auto *graphic = new QWidget;
    graphic->setObjectName(QStringLiteral("graphic"));
    auto *funcArea = new QWidget(graphic);
    funcArea->setObjectName(QStringLiteral("horizontalLayoutWidget_2"));
    funcArea->setGeometry(10, 10, 561, 581);
    auto *funcRow = new QHBoxLayout(funcArea);
    funcRow->setObjectName(QStringLiteral("horizontalLayout_2"));
    funcRow->setContentsMargins(0, 0, 0, 0);
    m_funcLayout = new QVBoxLayout;
    m_funcLayout->setObjectName(QStringLiteral("funcLayout"));
    funcRow->addLayout(m_funcLayout);
    funcRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_musterLabel = new QLabel(funcArea);
    m_musterLabel->setObjectName(QStringLiteral("lMuster"));
    m_muster = new QComboBox(funcArea);
    m_muster->setObjectName(QStringLiteral("mus"));
    m_rahmenLabel = new QLabel(funcArea);
    m_rahmenLabel->setObjectName(QStringLiteral("lRahmen"));
    m_rahmen = new QComboBox(funcArea);
    m_rahmen->setObjectName(QStringLiteral("rart"));
    // The casts give the braced list a single element type; labels and combo boxes would not
    // deduce one.
    for (QWidget *widget : {static_cast<QWidget *>(m_musterLabel), static_cast<QWidget *>(m_muster),
                            static_cast<QWidget *>(m_rahmenLabel), static_cast<QWidget *>(m_rahmen)})
        m_funcLayout->addWidget(widget);
    m_eradLabel = new QLabel(funcArea);
    m_eradLabel->setObjectName(QStringLiteral("lErad"));
    m_erad = new QSpinBox(funcArea);
    m_erad->setObjectName(QStringLiteral("erad"));
    m_erad->setSuffix(QStringLiteral(" px"));
    m_erad->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    m_funcLayout->addLayout(toolRow("horizontalLayout_4", m_eradLabel, m_erad));
    m_rbrLabel = new QLabel(funcArea);
    m_rbrLabel->setObjectName(QStringLiteral("lrbr"));
    m_rbr = new QSpinBox(funcArea);
    m_rbr->setObjectName(QStringLiteral("rbr"));
    m_rbr->setSuffix(QStringLiteral(" px"));
    m_rbr->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    m_funcLayout->addLayout(toolRow("horizontalLayout_5", m_rbrLabel, m_rbr));
    m_symbolLabel = new QLabel(funcArea);
    m_symbolLabel->setObjectName(QStringLiteral("lSymbol"));
    m_symbolList = new QComboBox(funcArea);
    m_symbolList->setObjectName(QStringLiteral("sym"));
    m_funcLayout->addLayout(toolRow("horizontalLayout_6", m_symbolLabel, m_symbolList));
    m_winkelLabel = new QLabel(funcArea);
    m_winkelLabel->setObjectName(QStringLiteral("lWinkel"));
    m_winkel = new QDoubleSpinBox(funcArea);
    m_winkel->setObjectName(QStringLiteral("winkel"));
    m_winkel->setRange(0, 359.99);
    m_winkel->setSuffix(QStringLiteral(" °"));
    m_winkel->setButtonSymbols(QAbstractSpinBox::PlusMinus);
    m_funcLayout->addLayout(toolRow("horizontalLayout_3", m_winkelLabel, m_winkel));
    m_symFill = new QCheckBox(funcArea);
    m_symFill->setObjectName(QStringLiteral("symFil"));
    m_funcLayout->addWidget(m_symFill);
    m_symRah = new QCheckBox(funcArea);
    m_symRah->setObjectName(QStringLiteral("symRah"));
    m_funcLayout->addWidget(m_symRah);
    auto *colLayout = new QGridLayout;
    colLayout->setObjectName(QStringLiteral("colLayuot"));
    m_color1Label = new QLabel(funcArea);
    m_color1Label->setObjectName(QStringLiteral("lCol1"));
    m_color2Label = new QLabel(funcArea);
    m_color2Label->setObjectName(QStringLiteral("lCol2"));
    // Added while still empty, to hold its place between the check boxes and the function buttons;
    // its cells are filled after the colour buttons exist.
    m_funcLayout->addLayout(colLayout);
    m_drawLayout = new QGridLayout;
    m_drawLayout->setObjectName(QStringLiteral("drawLayout"));
    m_funcLayout->addLayout(m_drawLayout);
    m_funcLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    addTab(graphic, QString());

    // 1. The tool buttons.
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    for (const ToolEntry &entry : ToolEntries) {
        auto *button = new StyledButton(m_context, -1, toolsArea);
        button->setCaption(QString());
        button->setToolTipText(longText(entry.tooltip));
        // Without an icon container the button starts without a picture; processIconUpdate can
        // supply it later.
        if (icons)
            button->setIcon(icons->icon(QLatin1String(entry.icon)));
        m_toolLayout->addWidget(button, entry.row, entry.column);
        // The release signal carries no argument. The mapper adds the tool code, and its mappedInt
        // signal brings that code to checkButton.
        m_toolMapper->setMapping(button, entry.code);
        connect(button, &QAbstractButton::released, m_toolMapper, qOverload<>(&QSignalMapper::map));
        m_toolButtons.insert(entry.code, button);
    }
    auto *textMenu = new Menu(m_context, this);
    m_textOptions = new QAction(shortText(216), textMenu);
    m_textOptions->setToolTip(longText(216));
    textMenu->addActionSorted(m_textOptions, false);
    m_toolButtons.value(PaintSettings::Text)->setMenu(textMenu);
    connect(m_toolMapper, &QSignalMapper::mappedInt, this, &ToolWidget::checkButton);
    if (m_context) {
        connect(m_context, &GlobalContext::notifyModelReceived, this, &ToolWidget::processModelUpdate);
        connect(m_context, &GlobalContext::notifyIconReceived, this, &ToolWidget::processIconUpdate);
    }
    connect(m_textOptions, &QAction::triggered, this, &ToolWidget::modifyTextOpt);

    // 2. Colours and function buttons.
    m_styleForeground = designColor(-70);
    m_styleBackground = designColor(-69);
    m_color1 = new ColorBtn(QColor::fromRgb(m_settings ? m_settings->functionColor1() : 0xFFFFFFFF), designColor(-63),
                            designColor(-68), designColor(-68), funcArea);
    m_color2 = new ColorBtn(QColor::fromRgb(m_settings ? m_settings->functionColor2() : 0xFF000000), designColor(-63),
                            designColor(-68), designColor(-68), funcArea);
    m_pattern = new StyledButton(QStringLiteral("Mus"), QString(), QString(), 0, 0, m_context, -1, funcArea);
    m_frame = new StyledButton(QStringLiteral("Rah"), QString(), QString(), 0, 0, m_context, -1, funcArea);
    m_symbol = new StyledButton(QStringLiteral("Sym"), QString(), QString(), 0, 0, m_context, -1, funcArea);
    for (StyledButton *button : {m_pattern, m_frame, m_symbol})
        button->setContentFlags(10);

    // 3. The style lists.
    for (int i = 0; i < 6; ++i)
        m_penStyle->addItem(QString(), i);
    for (int i = 0; i < 12; ++i)
        m_brushStyle->addItem(QString(), i);

    // 4.
    retranslate();
    m_toolButtons.value(PaintSettings::Eraser)->setButtonState(3);
    refreshStyleIcons();

    // 5. Options.
    m_lineWidth->setMinimum(1);
    if (m_settings) {
        // The values are loaded before the connections below are made, so they are not written
        // back to the settings.
        m_lineWidth->setValue(m_settings->lineWidth());
        m_tolerance->setValue(m_settings->fillTolerance());
        m_tolerateAlpha->setChecked(m_settings->tolerateAlpha());
        m_rotate->setValue(m_settings->customAngle());
        connect(m_lineWidth, qOverload<int>(&QSpinBox::valueChanged), m_settings, &PaintSettings::setLineWidth);
        // The row of the pen list is the pen style number itself and can go straight to the
        // settings; the brush list needs brushStyleChanged to look its number up.
        connect(m_penStyle, qOverload<int>(&QComboBox::currentIndexChanged), m_settings, &PaintSettings::setPenStyle);
        connect(m_tolerateAlpha, &QCheckBox::toggled, m_settings, &PaintSettings::setTolerateAlpha);
        connect(m_rotate, qOverload<int>(&QSpinBox::valueChanged), m_settings, &PaintSettings::setCustomAngle);
    }
    connect(m_brushStyle, qOverload<int>(&QComboBox::currentIndexChanged), this, &ToolWidget::brushStyleChanged);
    connect(m_tolerance, &QSlider::valueChanged, this, &ToolWidget::newfillTolerance);
    m_tolerateAlpha->setText(QString());
    m_brushStyleLabel->setText(QStringLiteral("Füllart:"));
    m_toolLayout->setSizeConstraint(QLayout::SetMinAndMaxSize);

    // 6.
    checkButton(m_settings ? m_settings->tool() : PaintSettings::Pen);

    // 7.
    connect(m_color1, &QAbstractButton::pressed, this, &ToolWidget::chooseColor1);
    connect(m_color2, &QAbstractButton::pressed, this, &ToolWidget::chooseColor2);
    colLayout->addWidget(m_color1Label, 0, 0);
    colLayout->addWidget(m_color1, 0, 1);
    colLayout->addWidget(m_color2Label, 1, 0);
    colLayout->addWidget(m_color2, 1, 1);
    connect(m_muster, qOverload<int>(&QComboBox::currentIndexChanged), this, &ToolWidget::musterChanged);
    if (m_settings) {
        connect(m_rahmen, qOverload<int>(&QComboBox::currentIndexChanged), m_settings, &PaintSettings::setRahmen);
        connect(m_winkel, qOverload<double>(&QDoubleSpinBox::valueChanged), m_settings, &PaintSettings::setWinkel);
        connect(m_symFill, &QCheckBox::toggled, m_settings, &PaintSettings::setSymFill);
        connect(m_symRah, &QCheckBox::toggled, m_settings, &PaintSettings::setSymRah);
    }
    connect(m_symbolList, qOverload<int>(&QComboBox::currentIndexChanged), this, &ToolWidget::symbolChanged);
    connect(m_erad, qOverload<int>(&QSpinBox::valueChanged), this, &ToolWidget::eradChanged);
    connect(m_rbr, qOverload<int>(&QSpinBox::valueChanged), this, &ToolWidget::rbrChanged);
    for (StyledButton *button : {m_pattern, m_frame, m_symbol})
        button->setCheckable(true);
    m_drawLayout->addWidget(m_pattern, 0, 0);
    m_drawLayout->addWidget(m_frame, 0, 1);
    m_drawLayout->addWidget(m_symbol, 0, 2);
    // Pattern and Frame are matched by value; any other stored function marks the symbol button.
    const int function = m_settings ? m_settings->function() : PaintSettings::Pattern;
    StyledButton *chosen = function == PaintSettings::Pattern ? m_pattern
        : function == PaintSettings::Frame                    ? m_frame
                                                              : m_symbol;
    chosen->setButtonState(2);
    for (StyledButton *button : {m_pattern, m_frame, m_symbol})
        connect(button, &QAbstractButton::released, this, &ToolWidget::newFunction);

    // 8.
    setCurrentIndex(m_settings && m_settings->drawFunc() ? 1 : 0);
    connect(this, &QTabWidget::currentChanged, this, &ToolWidget::tabChanged);
}

ToolWidget::~ToolWidget() = default;

// Colour of the context's colour model; before that model is there, the background index -69 gives
// white and other indexes black, so icons stay readable.
QColor ToolWidget::designColor(int index) const
{
    if (m_context && m_context->hasModel(GlobalContext::Colors))
        return m_context->colorModel().color(index);
    return index == -69 ? QColor(Qt::white) : QColor(Qt::black);
}

// Captions are empty without a context, and the panel can still be built.
QString ToolWidget::shortText(int number) const
{
    return m_context ? m_context->tr(number, PanelTexts) : QString();
}

QString ToolWidget::longText(int number) const
{
    return m_context ? m_context->trl(number, PanelTexts) : QString();
}

// Null for a code without a button.
StyledButton *ToolWidget::toolButton(int tool) const
{
    return m_toolButtons.value(tool);
}

StyledButton *ToolWidget::functionButton(int function) const
{
    switch (function) {
    case PaintSettings::Pattern:
        return m_pattern;
    case PaintSettings::Frame:
        return m_frame;
    case PaintSettings::Symbol:
        return m_symbol;
    default:
        return nullptr;
    }
}

// ToolArea hands this font to the colour chooser and derives its outer width from the font's
// height.
QFont ToolWidget::panelFont() const
{
    return m_context ? m_context->font(-3, -1) : font();
}

// A line cannot be wider than the icon. The limit never drops below 1, the field's minimum. If the
// current value lies above the new limit, Qt reduces it and the change reaches the settings: width
// 20 with an icon size of 16 becomes 16.
void ToolWidget::setIconSize(int iconSize)
{
    m_lineWidth->setMaximum(std::max(1, iconSize));
}

// Takes the function panel's choice. A code that has no button here still clears the mark of the
// current tool.
void ToolWidget::functionChanged(int function)
{
    checkButton(function);
}

// Moves the mark from the current button (back to state 1) to the chosen one (state 2) and
// announces the tool. For a code without a button it stops after clearing the old mark: no signal
// is sent, and the current tool stays remembered, so the next call clears that same button again.
// The tool is not written to the settings here; that is left to receivers of the signal.
void ToolWidget::checkButton(int tool)
{
    if (StyledButton *current = m_toolButtons.value(m_currentTool))
        current->setButtonState(1);
    StyledButton *chosen = m_toolButtons.value(tool);
    if (!chosen)
        return;
    m_currentTool = tool;
    emit toolChanged(tool);
    chosen->setButtonState(2);
}

// Finds the function from the buttons' checked states, asking pattern first and then frame; symbol
// is what remains when neither is checked.
void ToolWidget::newFunction()
{
    const int function = m_pattern->isChecked() ? PaintSettings::Pattern
        : m_frame->isChecked()                  ? PaintSettings::Frame
                                                : PaintSettings::Symbol;
    // Stored before the signal goes out, so that receivers already find the new function in the
    // settings.
    if (m_settings)
        m_settings->setFunction(function);
    emit toolChanged(function);
}

// Page 0 holds the tools and page 1 the functions, so a non-zero index switches function drawing
// on.
void ToolWidget::tabChanged(int index)
{
    if (m_settings)
        m_settings->setDrawFunc(index != 0);
    emit modeChanged(index != 0);
}

// Puts the value into the caption, 35 giving the text followed by " (35%)", and then stores it.
// The caption follows the slider even without settings.
void ToolWidget::newfillTolerance(int tolerance)
{
    m_toleranceLabel->setText(shortText(138) + QStringLiteral(" (") + QString::number(tolerance)
                              + QStringLiteral("%)"));
    if (m_settings)
        m_settings->setfillTolerance(tolerance);
}

// Translates the row into a Qt brush style: row 10 gives 17. A row that the table does not know,
// -1 included, gives 0.
void ToolWidget::brushStyleChanged(int index)
{
    if (m_settings)
        m_settings->setBrushStyleNumber(m_brushStyles.value(index, 0));
}

// Reads the pattern code from the item data, so row 2 stores 101; no selection, index -1, stores
// 0.
void ToolWidget::musterChanged(int index)
{
    if (m_settings)
        m_settings->setMuster(index >= 0 ? m_muster->itemData(index).toInt() : 0);
}

// Row 0 is symbol 1. Without a selection the stored symbol is kept.
void ToolWidget::symbolChanged(int index)
{
    if (m_settings && index >= 0)
        m_settings->setSymbol(index + 1);
}

// The field shows pixels, but the settings hold millimetres. Without a context there is no
// conversion, and nothing is stored. retranslate goes the opposite way.
void ToolWidget::eradChanged(int value)
{
    if (m_settings && m_context)
        m_settings->setCornerRadius(m_context->pixelToMm(value, true));
}

// Converted like the corner radius.
void ToolWidget::rbrChanged(int value)
{
    if (m_settings && m_context)
        m_settings->setFrameWidth(m_context->pixelToMm(value, true));
}

// Starts the dialog from the stored colour, or white without settings. rgb() drops the alpha
// value, so the stored colour is opaque.
void ToolWidget::chooseColor1()
{
    const QColor color = colorPicker(m_settings ? m_settings->functionColor1() : 0xFFFFFFFF);
    m_color1->setColor(color);
    if (m_settings)
        m_settings->setFunctionColor1(color.rgb());
}

// Works like chooseColor1, with black as the start colour without settings.
void ToolWidget::chooseColor2()
{
    const QColor color = colorPicker(m_settings ? m_settings->functionColor2() : 0xFF000000);
    m_color2->setColor(color);
    if (m_settings)
        m_settings->setFunctionColor2(color.rgb());
}

QColor ToolWidget::colorPicker(QRgb startColor)
{
    QColorDialog dialog;
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowModality(Qt::WindowModal);
    QSettings *file = m_context ? m_context->getSettings() : nullptr;
    // Found colours are packed to the front: if entries 0 and 3 can be loaded, they land in slots
    // 0 and 1. The slots are static in QColorDialog and so are shared by the whole application.
    int next = 0;
    for (int i = 0; file && i < QColorDialog::customCount(); ++i) {
        QColor stored;
        if (loadCustomColor(i, file, &stored))
            QColorDialog::setCustomColor(next++, stored);
    }
    dialog.setCurrentColor(QColor::fromRgba(startColor));
    dialog.exec();
    return dialog.currentColor();
}

// Asks for the font of the text tool in one dialog. The answers come back by position, so the
// order in which the questions are appended must match the indexes used below: family 0, size 1,
// bold 2, italic 3, underline 4.
void ToolWidget::modifyTextOpt()
{
    if (!m_context || !m_settings)
        return;
    QList<InteractionAnswer> inputs;
    InteractionAnswer family(shortText(220), 7, m_settings->fontFamily(), longText(220));
    family.setWidth(20);
    inputs.append(family);
    // Shown with one decimal place, so a size of 12 appears as 12.0.
    InteractionAnswer size(shortText(221), 2, QString::number(m_settings->fontSize(), 'f', 1), longText(221));
    size.setFlag(true);
    inputs.append(size);
    inputs.append(InteractionAnswer(shortText(217), 4, m_settings->fontBold() ? 1 : 0, longText(217)));
    inputs.append(InteractionAnswer(shortText(218), 4, m_settings->fontItalic() ? 1 : 0, longText(218)));
    inputs.append(InteractionAnswer(shortText(219), 4, m_settings->fontUnderline() ? 1 : 0, longText(219)));
    const InteractionModel question(shortText(216), inputs, QString());
    // The dialog runs its own event loop and may be destroyed while it is open; the QPointer then
    // turns null, and deleteLater is skipped.
    QPointer<InteractiveDialog> dialog = new InteractiveDialog(new FrameWidget(0, 0, m_context, 1), this, this);
    QString problem;
    dialog->processInteractionModel(question, problem);
    const QStringList answers = dialog->execForAnswers();
    if (dialog)
        dialog->deleteLater();
    // An incomplete set of answers leaves the font settings as they were, and the indexes below
    // stay within the list.
    if (answers.size() < 5)
        return;
    m_settings->setFontFamily(answers.at(0));
    bool ok = false;
    // The field takes a decimal comma.
    const double typedSize = QString(answers.at(1)).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
    // Input that is not a number keeps the former size, while the other answers are still taken.
    // "10,5" arrives here as 10.5.
    if (ok)
        m_settings->setFontSize(typedSize);
    m_settings->setFontBold(answers.at(2) == QLatin1String("1"));
    m_settings->setFontItalic(answers.at(3) == QLatin1String("1"));
    m_settings->setFontUnderline(answers.at(4) == QLatin1String("1"));
}

// Replaces a button's picture when the context reports that an icon of that name has been
// received; names that belong to no tool are ignored.
void ToolWidget::processIconUpdate(const QString &iconName)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons)
        return;
    for (const ToolEntry &entry : ToolEntries) {
        StyledButton *button = m_toolButtons.value(entry.code);
        if (button && iconName == QLatin1String(entry.icon))
            button->setIcon(icons->icon(iconName));
    }
}

// Follows a change of the colour model and ignores the other models. The style icons are painted
// images, so they must be redrawn after the two stored colours have been renewed.
void ToolWidget::processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType,
                                    const QString &)
{
    if (modelType != GlobalContext::Colors)
        return;
    for (ColorBtn *button : {m_color1, m_color2})
        button->setDesignColors(designColor(-63), designColor(-68), designColor(-68));
    m_styleForeground = designColor(-70);
    m_styleBackground = designColor(-69);
    refreshStyleIcons();
}

// Paints a diagonal sample line in the given pen style. Style 0 is Qt's NoPen, which leaves the
// sample empty.
QImage ToolWidget::penStyleIcon(int index) const
{
    const QSize size = m_penStyle->iconSize();
    QImage icon(size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(m_styleBackground);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const bool passes = index == 0 || (index >= 2 && index <= 5);
    // The line is a fifth of the icon's height thick: height 16 gives int(3.2) = 3. Row 1 takes
    // the fallback, which is the same solid line.
    painter.setPen(QPen(m_styleForeground, int(0.2 * size.height()), passes ? Qt::PenStyle(index) : Qt::SolidLine));
    painter.drawLine(0, 0, size.width(), size.height());
    return icon;
}

// Fills a sample with the brush style of the row, looked up in m_brushStyles, which must be filled
// by then. Style 0 shows just the background.
QImage ToolWidget::brushStyleIcon(int index) const
{
    const QSize size = m_brushStyle->iconSize();
    QImage icon(size, QImage::Format_ARGB32_Premultiplied);
    icon.fill(m_styleBackground);
    QPainter painter(&icon);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int style = m_brushStyles.value(index, 0);
    // Numbers outside 1, 7 and 9 to 17 are drawn without a brush; apart from 0, the entries of
    // FillStyles lie within this set.
    const bool passes = style == 1 || style == 7 || (style >= 9 && style <= 17);
    painter.setPen(Qt::NoPen);
    painter.setBrush(PaintSettings::styledBrush(m_styleForeground, passes ? Qt::BrushStyle(style) : Qt::NoBrush));
    painter.drawRect(0, 0, size.width(), size.height());
    return icon;
}

// The images are painted at the lists' current icon size and in the stored colours, so this has to
// run again after either changes.
void ToolWidget::refreshStyleIcons()
{
    for (int i = 0; i < m_penStyle->count(); ++i)
        m_penStyle->setItemIcon(i, QIcon(QPixmap::fromImage(penStyleIcon(i))));
    for (int i = 0; i < m_brushStyle->count(); ++i)
        m_brushStyle->setItemIcon(i, QIcon(QPixmap::fromImage(brushStyleIcon(i))));
}

// Refills the three function lists, with captions in the current language, and selects the
// settings' values again. Signals are blocked because clearing a combo box, and adding the first
// item to an empty one, changes the current row; the slots would then overwrite the stored
// pattern, frame and symbol.
void ToolWidget::fillFunctionLists()
{
    const QSignalBlocker blockMuster(m_muster);
    const QSignalBlocker blockRahmen(m_rahmen);
    const QSignalBlocker blockSymbol(m_symbolList);
    m_muster->clear();
    // The 18 patterns use the texts 142 to 159; 160 is already the heading of the frame list.
    for (int i = 0; i < int(std::size(PatternCodes)); ++i)
        m_muster->addItem(shortText(142 + i), PatternCodes[i]);
    m_rahmen->clear();
    for (int i = 0; i < FrameKinds; ++i)
        m_rahmen->addItem(shortText(161 + i), i);
    m_symbolList->clear();
    for (int symbol = 1; symbol <= SymbolCount; ++symbol) {
        // A symbol is shown as a picture, and its name, text 174 for symbol 1 up to 195 for symbol
        // 22, appears as the tooltip. Without a context the row has an empty icon.
        QIcon icon;
        if (m_context) {
            const QImage picture = m_context->symbolImageColored(uchar(symbol), 0, 1.0f, QColor(), QColor());
            icon = krsGlobals::iconFromImage(picture);
        }
        m_symbolList->addItem(icon, QString(), symbol);
        m_symbolList->setItemData(symbol - 1, shortText(173 + symbol), Qt::ToolTipRole);
    }
    if (!m_settings)
        return;
    // findData gives -1 for a code that is not in the list; row 0 is then shown, while the stored
    // code stays as it is.
    m_muster->setCurrentIndex(std::max(0, m_muster->findData(m_settings->muster())));
    m_rahmen->setCurrentIndex(m_settings->rahmen());
    // Symbol 1 belongs to row 0, the reverse of symbolChanged.
    m_symbolList->setCurrentIndex(m_settings->symbol() - 1);
}

// Renews the texts in the current language and reloads most controls from the settings. The
// constructor uses it for the first filling, and ToolArea::retranslate calls it again later. The
// captions influence the widths, which updateFonts computes.
void ToolWidget::retranslate()
{
    setTabText(0, shortText(110));
    setTabToolTip(0, longText(110));
    setTabText(1, shortText(140));
    setTabToolTip(1, longText(140));
    fillFunctionLists();
    if (m_settings && m_context) {
        // The fields hold whole pixels. Without the blockers the rounded value would be converted
        // back to millimetres and replace the exact one in the settings.
        const QSignalBlocker blockErad(m_erad);
        const QSignalBlocker blockRbr(m_rbr);
        m_erad->setValue(m_context->mmToPixel(m_settings->cornerRadius(), true));
        m_rbr->setValue(m_context->mmToPixel(m_settings->frameWidth(), true));
    }
    if (m_settings) {
        // Blocked for the same reason: the field rounds the angle to its decimals. The two check
        // boxes need no blocker, as they would send back the value just read.
        const QSignalBlocker blockWinkel(m_winkel);
        m_winkel->setValue(m_settings->winkel());
        m_symFill->setChecked(m_settings->symFill());
        m_symRah->setChecked(m_settings->symRah());
    }
    // The six pen styles use the texts 119 to 124.
    for (int i = 0; i < m_penStyle->count(); ++i)
        m_penStyle->setItemData(i, longText(119 + i), Qt::ToolTipRole);
    if (m_settings)
        m_penStyle->setCurrentIndex(m_settings->penStyleNumber());
    m_brushStyles.clear();
    for (int i = 0; i < int(std::size(FillStyles)); ++i)
        m_brushStyles.insert(i, FillStyles[i]);
    // Runs parallel to FillStyles: row 10 is style 17 with text 137, and row 11 is style 16 with
    // text 136.
    const int fillTips[] = {126, 127, 128, 129, 130, 131, 132, 133, 134, 135, 137, 136};
    for (int i = 0; i < m_brushStyle->count(); ++i)
        m_brushStyle->setItemData(i, longText(fillTips[i]), Qt::ToolTipRole);
    if (m_settings) {
        const QSignalBlocker blockBrush(m_brushStyle);
        // Looks up the row that belongs to the stored style, 17 giving row 10. An unknown style
        // shows row 0, and the blocker keeps that substitute out of the settings.
        m_brushStyle->setCurrentIndex(std::max(0, m_brushStyles.key(m_settings->brushStyleNumber(), 0)));
    }
    // The slider does not move here, so newfillTolerance is not called and the caption has to be
    // built separately in the same form.
    m_toleranceLabel->setText(shortText(138) + QStringLiteral(" (")
                              + QString::number(m_settings ? m_settings->fillTolerance() : 0) + QStringLiteral("%)"));
    m_toleranceLabel->setToolTip(longText(138));
    m_tolerance->setToolTip(longText(138));
    m_tolerateAlpha->setToolTip(longText(222));
    m_lineWidth->setToolTip(longText(117));
    // The caption sits inside the field as its prefix, which makes it part of the size hint from
    // which updateFonts takes the column width.
    m_lineWidth->setPrefix(shortText(117) + QLatin1Char(' '));
    m_penStyleLabel->setText(shortText(118));
    m_penStyleLabel->setToolTip(longText(118));
    m_penStyle->setToolTip(longText(118));
    m_brushStyleLabel->setText(shortText(125));
    m_brushStyleLabel->setToolTip(longText(125));
    m_brushStyle->setToolTip(longText(125));
    m_rotateLabel->setText(shortText(139));
    m_rotateLabel->setToolTip(longText(139));
    m_rotate->setToolTip(longText(139));
    m_musterLabel->setText(shortText(141));
    m_rahmenLabel->setText(shortText(160));
    m_eradLabel->setText(shortText(171));
    m_eradLabel->setToolTip(longText(171));
    m_rbrLabel->setText(shortText(172));
    m_rbrLabel->setToolTip(longText(172));
    m_symbolLabel->setText(shortText(173));
    m_winkelLabel->setText(shortText(196));
    m_winkelLabel->setToolTip(longText(196));
    m_symFill->setText(shortText(197));
    m_symFill->setToolTip(longText(197));
    m_symRah->setText(shortText(198));
    m_symRah->setToolTip(longText(198));
    m_color1Label->setText(shortText(199));
    m_color1Label->setToolTip(longText(199));
    m_color2Label->setText(shortText(200));
    m_color2Label->setToolTip(longText(200));
    for (const ToolEntry &entry : ToolEntries) {
        if (StyledButton *button = m_toolButtons.value(entry.code))
            button->setToolTipText(longText(entry.tooltip));
    }
    // One test stands for all five buttons, because the constructor creates them together before
    // its call of this method.
    if (m_color1) {
        m_color1->setToolTip(longText(199));
        m_color2->setToolTip(longText(200));
        m_pattern->setToolTipText(longText(141));
        m_frame->setToolTipText(longText(160));
        m_symbol->setToolTipText(longText(173));
    }
}

// Sizes the panel from the font. The width hint of the line-width field sets the column width, and
// the other fields and lists are fitted to it; width and height of the panel are then fixed.
// ToolArea reads the resulting limits, so it calls this before it arranges the panels.
void ToolWidget::updateFonts()
{
    const QFont f = m_context ? m_context->font(-1, -1) : font();
    const QFontMetrics metrics(f);
    const int h = metrics.height();
    // a is twice the width of an "i" and d the side of a square tool button: a height of 16 and an
    // "i" of 4 give a = 8 and d = 24.
    const int a = 2 * metrics.horizontalAdvance(QLatin1Char('i'));
    const int d = h + a;
    m_lineWidth->setFont(f);
    // Must follow setFont, as the hint depends on the font. It includes the prefix and the range
    // as well, so a new language or icon size can change it.
    const int w = m_lineWidth->sizeHint().width();
    // A field never gets narrower than it needs to show its value: a long translated label
    // would otherwise cut the number it labels.
    const auto pair = [&](QLabel *label, QWidget *field, int gap) {
        label->setFont(f);
        field->setFont(f);
        // The field gets what the label leaves of the column: with w = 150, a label of 60 and a
        // gap of 8 it may be 82 wide, but if it needs at least 90, it gets 90.
        field->setMaximumWidth(std::max(field->minimumSizeHint().width(),
                                        w - label->sizeHint().width() - gap));
    };
    pair(m_penStyleLabel, m_penStyle, a);
    pair(m_brushStyleLabel, m_brushStyle, a);
    // Icons are twice as wide as high, 32 x 16 for a font height of 16. The style icons are
    // painted at this size and are therefore redrawn right after.
    for (QComboBox *list : {m_penStyle, m_brushStyle, m_muster, m_rahmen, m_symbolList})
        list->setIconSize(QSize(2 * h, h));
    refreshStyleIcons();
    m_toleranceLabel->setFont(f);
    m_tolerateAlpha->setFont(f);
    // The lower limit of 1 keeps the slider's maximum width positive when the check box takes up
    // the whole column.
    m_tolerance->setMaximumWidth(std::max(1, w - m_tolerateAlpha->width()));
    m_tolerance->setMaximumHeight(d);
    pair(m_rotateLabel, m_rotate, 0);
    const int c = m_toolLayout->geometry().left();
    // Fixing the width also sets maximumWidth, which ToolArea compares with the width the colour
    // chooser needs. With h = 16, c = 0 and w = 150 the panel is 214 wide.
    setFixedWidth(4 * h + 2 * c + w);
    widget(0)->setFont(f);
    // qAsConst keeps the loop from detaching the shared container.
    for (StyledButton *button : qAsConst(m_toolButtons))
        button->setButtonSize(d, d);
    m_textOptions->setFont(f);
    m_musterLabel->setFont(f);
    m_rahmenLabel->setFont(f);
    m_muster->setFont(f);
    m_rahmen->setFont(f);
    m_muster->setMaximumWidth(w);
    m_rahmen->setMaximumWidth(w);
    pair(m_eradLabel, m_erad, 0);
    pair(m_rbrLabel, m_rbr, 0);
    pair(m_symbolLabel, m_symbolList, 0);
    pair(m_winkelLabel, m_winkel, 0);
    for (QWidget *widget : {static_cast<QWidget *>(m_symFill), static_cast<QWidget *>(m_symRah),
                            static_cast<QWidget *>(m_color1Label), static_cast<QWidget *>(m_color2Label)})
        widget->setFont(f);
    // The height is estimated by counting: each layout item and each grid row is taken as d plus
    // the spacing. With d = 24 and a spacing of 6 throughout, 8 items and 3 grid rows, the unused
    // row 0 included, give 11 * 30 = 330.
    const int h1 = m_mainLayout->count() * (m_mainLayout->spacing() + d)
        + m_toolLayout->rowCount() * (m_toolLayout->spacing() + d);
    // In the same example the 13 items of the functions page give 18 + 13 * 30 = 408.
    const int h2 = 3 * m_funcLayout->spacing() + m_funcLayout->count() * (m_funcLayout->spacing() + d);
    // The taller page decides, 408 in the example, so both fit and changing the page does not
    // alter the panel's height.
    setFixedHeight(std::max(h1, h2));
    m_mainLayout->update();
    m_funcLayout->update();
    update();
}
