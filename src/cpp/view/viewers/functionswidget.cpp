/*
 * Builds a two-row grid of tool buttons and turns their clicks into signals for whoever owns the
 * widget. Plain buttons go through one signal mapper into processNewFunction, while the zoom,
 * rotate and mirror buttons open menus whose entries emit their own signals. State flows back in
 * through enableUndo, enableRedo, toolChanged and setIconSize. Texts and icons come from the
 * context and are refreshed by retranslate, processIconUpdate and processModelUpdate. Context and
 * settings may both be null; the widget then keeps its placeholder labels and default values.
 */
#include "view/viewers/functionswidget.h"

#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "utilitys/interactionanswer.h"
#include "utilitys/interactionmodel.h"
#include "view/elements/styledbutton.h"
#include "view/forms/framewidget.h"
#include "view/lists/action.h"
#include "view/lists/menu.h"
#include "view/viewers/paintsettings.h"
#include "view/windows/interactivedialog.h"

#include <QGridLayout>
#include <QPixmap>
#include <QPointer>
#include <QSignalMapper>

namespace {

constexpr int FunctionTexts = 3;
// Both bounds serve twice in changeSize: as the limits of the input and as the final clamp on the
// answer.
constexpr int SmallestIcon = 8;
constexpr int LargestIcon = 256;
constexpr uchar ZoomInSymbol = 11;
constexpr uchar ZoomOutSymbol = 2;

} // namespace

FunctionsWidget::FunctionsWidget(GlobalContext *context, PaintSettings *settings, QWidget *parent)
    : QFrame(parent), m_context(context), m_settings(settings), m_grid(new QGridLayout(this)),
      m_mapper(new QSignalMapper(this))
{
    m_grid->setContentsMargins(0, 0, 0, 0);
    m_redo = makeButton(QStringLiteral("redo"));
    m_undo = makeButton(QStringLiteral("undo"));

    // The button names no icon; without a picture of its own it showed the design's "missing"
    // mark. It carries the picture of its first entry, enlarging, at the size of the others.
    m_zoom = new StyledButton(symbolIcon(ZoomInSymbol, 0), QString(), 0, 0, m_context, -1, this);
    m_zoomMenu = new Menu(m_context, this);
    m_zoom->setMenu(m_zoomMenu);
    m_zoom->setMenuOnPress(true);
    if (m_context) {
        // processModelUpdate has two overloads, so the three-argument one that fits the signal has
        // to be selected explicitly.
        connect(m_context, &GlobalContext::notifyModelReceived, this,
                qOverload<GlobalContext::ContextModelType, GlobalContext::ContextChangeType, const QString &>(
                    &FunctionsWidget::processModelUpdate));
        connect(m_context, &GlobalContext::notifyIconReceived, this, &FunctionsWidget::processIconUpdate);
    }
    // The labels given to the menu entries in this constructor are placeholders; retranslate
    // replaces them when there is a context.
    m_zoomIn = new Action(symbolIcon(ZoomInSymbol, 0), QStringLiteral("+"), m_zoomMenu);
    m_zoomOut = new Action(symbolIcon(ZoomOutSymbol, 90), QStringLiteral("-"), m_zoomMenu);
    m_changeSize = new Action(QIcon(), QStringLiteral("px"), m_zoomMenu);
    for (Action *action : {m_zoomIn, m_zoomOut, m_changeSize})
        m_zoomMenu->addActionSorted(action, false);
    connect(m_zoomIn, &QAction::triggered, this, &FunctionsWidget::zoomIn);
    connect(m_zoomOut, &QAction::triggered, this, &FunctionsWidget::zoomOut);
    connect(m_changeSize, &QAction::triggered, this, &FunctionsWidget::changeSize);

    m_select = makeButton(QStringLiteral("markieren"));
    // State 2 marks select as the current tool, and toolChanged returns it to state 1. Settings
    // that already hold Select must show here, as no signal announces the initial tool.
    if (m_settings && m_settings->tool() == PaintSettings::Select)
        m_select->setButtonState(2);

    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    // Gives an empty icon without a container. An icon that arrives later is put in place by
    // processIconUpdate, which matches on the same names.
    const auto named = [icons](const char *name) {
        return icons ? icons->icon(QLatin1String(name)) : QIcon();
    };
    m_rotate = makeButton(QStringLiteral("rotate_minus"));
    m_rotateMenu = new Menu(m_context, this);
    m_rotate->setMenu(m_rotateMenu);
    m_rotate->setMenuOnPress(true);
    m_rotatePlus = new Action(named("rotate_plus"), QStringLiteral("+90"), m_rotateMenu);
    // The angle travels as the action's data: sendData is connected straight to the rotate signal,
    // so no slot is needed for the fixed angles. The custom entry carries no data because its
    // angle is read from the settings at the moment of the click.
    m_rotatePlus->setData(90);
    m_rotateMinus = new Action(named("rotate_minus"), QStringLiteral("-90"), m_rotateMenu);
    m_rotateMinus->setData(-90);
    m_rotateCustom = new Action(named("rotate_minus"), QStringLiteral("Benutzerdefiniert"), m_rotateMenu);
    for (Action *action : {m_rotatePlus, m_rotateMinus, m_rotateCustom})
        m_rotateMenu->addActionSorted(action, false);
    connect(m_rotatePlus, &Action::sendData, this, &FunctionsWidget::rotate);
    connect(m_rotateMinus, &Action::sendData, this, &FunctionsWidget::rotate);
    connect(m_rotateCustom, &QAction::triggered, this, &FunctionsWidget::customRotate);

    m_mirror = makeButton(QStringLiteral("mirror_hor"));
    m_mirrorMenu = new Menu(m_context, this);
    m_mirror->setMenu(m_mirrorMenu);
    m_mirror->setMenuOnPress(true);
    // The Hor entry uses the mirror_ver icon and the Ver entry mirror_hor. processIconUpdate
    // repeats these pairs, so both places have to change together.
    m_mirrorHorizontal = new Action(named("mirror_ver"), QStringLiteral("Hor"), m_mirrorMenu);
    m_mirrorHorizontal->setData(0);
    m_mirrorVertical = new Action(named("mirror_hor"), QStringLiteral("Ver"), m_mirrorMenu);
    m_mirrorVertical->setData(90);
    for (Action *action : {m_mirrorHorizontal, m_mirrorVertical})
        m_mirrorMenu->addActionSorted(action, false);
    connect(m_mirrorHorizontal, &Action::sendData, this, &FunctionsWidget::mirror);
    connect(m_mirrorVertical, &Action::sendData, this, &FunctionsWidget::mirror);

    m_cut = makeButton(QStringLiteral("ausschneiden"));
    m_copy = makeButton(QStringLiteral("kopieren"));
    m_paste = makeButton(QStringLiteral("einfuegen"));
    // Undo and redo start in the state that enableUndo and enableRedo set for false, and stay
    // there until told that there is something to undo or redo.
    m_undo->setButtonState(3);
    m_redo->setButtonState(3);

    m_grid->addWidget(m_undo, 0, 0);
    m_grid->addWidget(m_redo, 0, 1);
    m_grid->addWidget(m_zoom, 0, 2);
    m_grid->addWidget(m_select, 0, 3);
    m_grid->addWidget(m_rotate, 0, 4);
    m_grid->addWidget(m_mirror, 0, 5);
    // Cut, copy and paste sit in the second row under select, rotate and mirror; the first three
    // columns of that row stay empty.
    m_grid->addWidget(m_cut, 1, 3);
    m_grid->addWidget(m_copy, 1, 4);
    m_grid->addWidget(m_paste, 1, 5);

    // Only the buttons without a menu are mapped. Each id is the PaintSettings value that
    // processNewFunction receives, so a new plain button needs just one more pair here.
    const QList<QPair<StyledButton *, int>> mapped = {{m_redo, PaintSettings::Redo}, {m_undo, PaintSettings::Undo},
                                                      {m_select, PaintSettings::Select}, {m_cut, PaintSettings::Cut},
                                                      {m_copy, PaintSettings::Copy}, {m_paste, PaintSettings::Paste}};
    for (const auto &entry : mapped) {
        m_mapper->setMapping(entry.first, entry.second);
        connect(entry.first, &QAbstractButton::released, m_mapper, qOverload<>(&QSignalMapper::map));
    }
    connect(m_mapper, &QSignalMapper::mappedInt, this, &FunctionsWidget::processNewFunction);
    // Has to come last, since it dereferences the buttons and menu entries created above.
    retranslate();
}

FunctionsWidget::~FunctionsWidget() = default;

StyledButton *FunctionsWidget::makeButton(const QString &iconName)
{
    return new StyledButton(iconName, QString(), 0, 0, m_context, -1, this);
}

QIcon FunctionsWidget::symbolIcon(uchar symbol, float angle) const
{
    // Without a context, or when the context returns a null image, the result is an empty icon,
    // which the callers can set like any other.
    if (!m_context)
        return QIcon();
    const QImage image = m_context->symbolImage(symbol, angle, 32);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

void FunctionsWidget::processIconUpdate(const QString &iconName)
{
    IconContainer *icons = m_context ? m_context->getIconContainer() : nullptr;
    if (!icons)
        return;
    const QList<QPair<Action *, const char *>> named = {{m_rotatePlus, "rotate_plus"},
                                                        {m_rotateMinus, "rotate_minus"},
                                                        {m_rotateCustom, "rotate_minus"},
                                                        {m_mirrorHorizontal, "mirror_ver"},
                                                        {m_mirrorVertical, "mirror_hor"}};
    // The loop runs on after a match because one name can serve several entries: rotate_minus
    // updates both the -90 entry and the custom one.
    for (const auto &entry : named) {
        if (iconName == QLatin1String(entry.second))
            entry.first->setIcon(icons->icon(iconName));
    }
}

void FunctionsWidget::processNewFunction(int function)
{
    // Select is a lasting tool: it marks its button, is stored in the settings and is reported by
    // functionChanged. The other mapped functions are single actions, which leave the tool alone
    // and go out through functionTriggered.
    if (function == PaintSettings::Select) {
        m_select->setButtonState(2);
        // Stored before the signal, so that a receiver reading the settings already finds Select
        // there.
        if (m_settings)
            m_settings->setTool(PaintSettings::Select);
        emit functionChanged(PaintSettings::Select);
        return;
    }
    emit functionTriggered(function);
}

// The argument is ignored and any call takes the mark off the select button, so it is meant for a
// change to some other tool.
void FunctionsWidget::toolChanged(int)
{
    m_select->setButtonState(1);
}

void FunctionsWidget::enableUndo(bool enabled)
{
    m_undo->setButtonState(enabled ? 1 : 3);
}

void FunctionsWidget::enableRedo(bool enabled)
{
    m_redo->setButtonState(enabled ? 1 : 3);
}

void FunctionsWidget::setIconSize(int size)
{
    // Stored without a signal, so the owner can set the size without getting sizeChanged back. The
    // value prefills the inputs of changeSize.
    m_iconSize = size;
}

void FunctionsWidget::customRotate()
{
    // Uses the same signal as the fixed entries, so receivers see one kind of rotation; without
    // settings the angle is 45.
    emit rotate(QVariant(m_settings ? m_settings->customAngle() : 45));
}

void FunctionsWidget::zoomIn()
{
    emit zoom(true);
}

void FunctionsWidget::zoomOut()
{
    emit zoom(false);
}

void FunctionsWidget::changeSize()
{
    if (!m_context)
        return;
    QList<InteractionAnswer> inputs;
    inputs.append(InteractionAnswer(m_context->tr(213, FunctionTexts), 6, m_iconSize,
                                    m_context->trl(213, FunctionTexts) + QStringLiteral(" px")));
    InteractionAnswer size(m_context->tr(214, FunctionTexts), 2, m_iconSize, m_context->trl(214, FunctionTexts));
    size.setLimits(SmallestIcon, LargestIcon);
    // Must stay the last input appended, because the chosen size is read from the last answer.
    inputs.append(size);
    const InteractionModel question(m_context->tr(208, FunctionTexts), inputs, QString());
    auto *frame = new FrameWidget(0, 0, m_context, 1);
    // The guarded pointer turns null if the dialog is destroyed while it waits for answers, and
    // deleteLater is then skipped.
    QPointer<InteractiveDialog> dialog = new InteractiveDialog(frame, this, this);
    QString problem;
    dialog->processInteractionModel(question, problem);
    const QStringList answers = dialog->execForAnswers();
    if (dialog)
        dialog->deleteLater();
    // No answers means that the size stays as it is and nothing is emitted.
    if (answers.isEmpty())
        return;
    bool ok = false;
    const int chosen = answers.last().trimmed().toInt(&ok);
    // Text that is not a whole number is dropped, as is the size already in use.
    if (!ok || chosen == m_iconSize)
        return;
    // Clamps whatever the input let through: 300 becomes 256 and 4 becomes 8.
    m_iconSize = qBound(SmallestIcon, chosen, LargestIcon);
    emit sizeChanged(m_iconSize);
}

void FunctionsWidget::processModelUpdate(GlobalContext::ContextModelType type,
                                         GlobalContext::ContextChangeType change, const QString &)
{
    // Drops the string, which is not needed here; this overload exists to fit the signal's
    // signature.
    processModelUpdate(type, change);
}

void FunctionsWidget::processModelUpdate(GlobalContext::ContextModelType type, GlobalContext::ContextChangeType)
{
    // The zoom symbols are images drawn by the context, so a colour change means drawing them
    // again, with the same angles as in the constructor.
    if (type != GlobalContext::Colors)
        return;
    m_zoomIn->setIcon(symbolIcon(ZoomInSymbol, 0));
    m_zoomOut->setIcon(symbolIcon(ZoomOutSymbol, 90));
    // The button shares the picture of its first entry, so that entry has to be refreshed first.
    m_zoom->setIcon(m_zoomIn->icon());
    m_zoom->updateColors();
}

void FunctionsWidget::retranslate()
{
    if (!m_context)
        return;
    const auto shortText = [this](int number) { return m_context->tr(number, FunctionTexts); };
    const auto longText = [this](int number) { return m_context->trl(number, FunctionTexts); };
    // The key names are translated too and joined to the tooltips: if text 223 were "Ctrl", undo
    // would end in " (Ctrl + Z)". Redo puts text 224 between the two.
    const QString ctrl = shortText(223);
    m_undo->setToolTipText(longText(80) + QStringLiteral(" (") + ctrl + QStringLiteral(" + Z)"));
    m_redo->setToolTipText(longText(81) + QStringLiteral(" (") + ctrl + QStringLiteral(" + ") + shortText(224)
                           + QStringLiteral(" + Z)"));
    m_zoom->setToolTipText(longText(82));
    m_select->setToolTipText(longText(86));
    m_rotate->setToolTipText(longText(87));
    m_mirror->setToolTipText(longText(91));
    m_cut->setToolTipText(longText(94) + QStringLiteral(" (") + ctrl + QStringLiteral(" + X)"));
    m_copy->setToolTipText(longText(95) + QStringLiteral(" (") + ctrl + QStringLiteral(" + C)"));
    m_paste->setToolTipText(longText(96) + QStringLiteral(" (") + ctrl + QStringLiteral(" + V)"));
    const QList<QPair<Action *, int>> actions = {{m_zoomIn, 83},          {m_zoomOut, 84},         {m_changeSize, 85},
                                                 {m_rotatePlus, 88},      {m_rotateMinus, 89},     {m_rotateCustom, 90},
                                                 {m_mirrorHorizontal, 92}, {m_mirrorVertical, 93}};
    // One number gives both texts of a menu entry: the short form is its label, the long form its
    // tooltip.
    for (const auto &entry : actions) {
        entry.first->setText(shortText(entry.second));
        entry.first->setToolTip(longText(entry.second));
    }
}

void FunctionsWidget::updateFonts()
{
    if (!m_context)
        return;
    const QFont font = m_context->font(-1, -1);
    m_rotateMenu->setMenuFont(font);
    m_mirrorMenu->setMenuFont(font);
    ZWFontMetrics *metrics = m_context->fontMetrics(-1, -1);
    // The row height of the font becomes the side of the square buttons, measured by Qt when the
    // context has no metrics, and is at least 1.
    const int a = std::max(1, metrics ? metrics->rowHeight() : QFontMetrics(font).height());
    for (StyledButton *button : {m_undo, m_redo, m_zoom, m_select, m_rotate, m_mirror, m_cut, m_copy, m_paste})
        button->setButtonSize(a, a);
    // Counts the top offset twice, for above and below, and one spacing per row. With offset 0,
    // spacing 6 and buttons of 20, the two rows give 2 * (20 + 6) = 52.
    const int height = 2 * m_grid->geometry().top() + m_grid->rowCount() * (a + m_grid->spacing());
    setFixedHeight(height);
}
