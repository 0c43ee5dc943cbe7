/*
 * Joins a toolkit push button to a drawn form button: the widget receives the input, while the
 * record-based element behind it supplies size, look and texts. Constructors that are given
 * content write it into the record before applying it. Input handlers pass the event to the
 * toolkit, bring the element's state up to date, repaint and, on activation, emit an event record
 * through sendEvent. Model and icon changes in the context arrive at the process slots, which
 * refresh the affected part. Display flags, state and focus live on both sides, so whoever changes
 * one side must carry the change to the other.
 */
#include "view/elements/styledbutton.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "records/bceeventtyp.h"
#include "view/lists/menu.h"

#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QTextDocument>

#include <algorithm>
#include <cstring>

namespace {

// The flags add up as bits: icon image 1, caption 2 and frame 8 make 11; icon and frame make 9;
// symbol image 16 and frame make 24.
constexpr quint8 IconCaptionFrame = GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame;
constexpr quint8 IconFrame = GKnopf::IconImage | GKnopf::Frame;
constexpr quint8 SymbolFrame = GKnopf::SymbolImage | GKnopf::Frame;
constexpr int ButtonElementKind = 8;
constexpr int MenuFont = -7;
constexpr int ActivateKeyFunction = 21;
// evtext of the records the button sends.
constexpr quint8 MouseEventText = 3;
// Goes with button number 0 for the activation key. A shortcut uses the mouse value with button 1
// instead, so its record resembles a click that has no pointer position.
constexpr quint8 KeyEventText = 0;

} // namespace

// The symbol's number, flags and rotation must stand in the record before applyRecord uses it.
// Virtual calls made here reach this class's versions, not those of a class derived from it.
StyledButton::StyledButton(quint8 symbol, int angle, const QString &toolTip, int evsub, int parevnr,
                           GlobalContext *context, int appId, QWidget *parent)
    : QAbstractButton(parent), GKnopf(context, appId)
{
    initialise(true);
    setValue<quint8>(DisplayFlagsByte, SymbolFrame);
    setValue<quint8>(SymbolNumberByte, symbol);
    setValue<quint8>(SymbolFlagsByte, 3);
    setValue<float>(SymbolRotation, float(angle));
    gpos()->evsub = evsub;
    gpos()->parevnr = parevnr;
    setToolTipText(toolTip);
    applyRecord();
    applyPosition();
}

// Ends with applyRecord: the context's signals are connected only once applyPosition runs for this
// button.
StyledButton::StyledButton(GlobalContext *context, int appId, QWidget *parent)
    : QAbstractButton(parent), GKnopf(context, appId)
{
    initialise(false);
    setValue<quint8>(DisplayFlagsByte, IconCaptionFrame);
    applyRecord();
}

StyledButton::StyledButton(QWidget *parent)
    : QAbstractButton(parent), GKnopf(GlobalContext::programContext(), 0)
{
    initialise(false);
}

StyledButton::StyledButton(const QIcon &icon, const QString &toolTip, int evsub, int parevnr,
                           GlobalContext *context, int appId, QWidget *parent)
    : QAbstractButton(parent), GKnopf(context, appId)
{
    initialise(true);
    // The icon arrives before the record is applied: the button shows it as its only image,
    // rendered once the design has given the icon size.
    setValue<quint8>(DisplayFlagsByte, IconFrame);
    m_icon = icon;
    // Keeps loadIconImage from fetching an icon by name while the record is applied. A null icon
    // leaves that way open until setIcon runs below.
    m_iconSet = !icon.isNull();
    gpos()->evsub = evsub;
    gpos()->parevnr = parevnr;
    setToolTipText(toolTip);
    applyRecord();
    applyPosition();
    setIcon(icon);
}

StyledButton::StyledButton(const QString &caption, const QString &toolTip, const QString &iconName,
                           int evsub, int parevnr, GlobalContext *context, int appId, QWidget *parent)
    : QAbstractButton(parent), GKnopf(context, appId)
{
    initialise(true);
    // Uses the element's setter directly, because this class's setCaption returns early without
    // the caption flag and would measure the button before the record is complete.
    GKnopf::setCaption(caption);
    setIconName(0, iconName);
    gpos()->evsub = evsub;
    gpos()->parevnr = parevnr;
    setToolTipText(toolTip);
    applyRecord();
    applyPosition();
    if (iconName.isEmpty()) {
        // Dropping the icon bit turns flags of 11 into 10, for example. The record byte is then
        // brought in line and the button measured again without its image.
        setDisplayFlags(displayFlags() & ~IconImage);
        setValue<quint8>(DisplayFlagsByte, displayFlags());
        updateGeometry();
    }
}

StyledButton::StyledButton(const QString &iconName, const QString &toolTip, int evsub, int parevnr,
                           GlobalContext *context, int appId, QWidget *parent)
    : QAbstractButton(parent), GKnopf(context, appId)
{
    initialise(true);
    gpos()->evsub = evsub;
    gpos()->parevnr = parevnr;
    setToolTipText(toolTip);
    setIconName(0, iconName);
    applyRecord();
    applyPosition();
}

StyledButton::~StyledButton() = default;

// With clickFocus the button takes the keyboard on a click but not by tabbing; otherwise the
// toolkit's default policy stays. The hover attribute makes Qt repaint when the pointer enters or
// leaves.
void StyledButton::initialise(bool clickFocus)
{
    if (clickFocus)
        QAbstractButton::setFocusPolicy(Qt::ClickFocus);
    setAttribute(Qt::WA_Hover, true);
    m_holdTimer.setInterval(HoldMilliseconds);
    m_holdTimer.setSingleShot(true);
}

// Runs on each applyPosition, so the connections are unique: without that, one update would call
// the slots once for every earlier run.
void StyledButton::connectContext()
{
    GlobalContext *g = context();
    if (!g)
        return;
    connect(g, &GlobalContext::notifyIconReceived, this, &StyledButton::processIconUpdate,
            Qt::UniqueConnection);
    connect(g, &GlobalContext::notifyModelReceived, this,
            qOverload<GlobalContext::ContextModelType, GlobalContext::ContextChangeType, const QString &>(
                &StyledButton::processModelUpdate),
            Qt::UniqueConnection);
}

bool StyledButton::setButtonState(int state)
{
    // Compared before the state is overwritten, or the answer would be false every time. The look
    // is refreshed even when nothing changed.
    const bool changed = int(this->state()) != state;
    setState(quint8(state));
    setEnabled(state != Disabled);
    applyStateStyle();
    update();
    return changed;
}

void StyledButton::setCaption(const QString &caption)
{
    // A button that shows no caption ignores the text altogether; it is not kept for a later
    // change of the content flags.
    if (!(displayFlags() & Caption))
        return;
    GKnopf::setCaption(caption);
    updateFonts();
    updateGeometry();
    update();
}

void StyledButton::setToolTipText(const QString &text)
{
    // The record keeps the bare text, and the shortcut's name is added only to what is shown. That
    // is why recordToolTip() can be passed through here repeatedly without the name piling up.
    setRecordToolTip(text);
    // Texts from the server are shown as they stand, never as markup.
    const QString shown = toolTipText();
    // An empty text is passed on as an empty string, since converting it would yield markup that
    // is no longer empty.
    QAbstractButton::setToolTip(shown.isEmpty() ? QString()
                                                : Qt::convertFromPlainText(shown, Qt::WhiteSpaceNoWrap));
}

void StyledButton::setShortcutKey(int keyFunction)
{
    // Written before the tooltip is rebuilt, because the tooltip names the key. One byte holds the
    // key function, so values must lie between 0 and 255.
    setValue<quint8>(ShortcutByte, quint8(keyFunction));
    if (keyFunction != 0)
        setToolTipText(recordToolTip());
}

// The element's flags and the record byte are set together so that applying the record again does
// not bring back older flags.
void StyledButton::setContentFlags(int flags)
{
    setDisplayFlags(quint8(flags));
    setValue<quint8>(DisplayFlagsByte, quint8(flags));
    updateGeometry();
    update();
}

void StyledButton::setIcon(const QIcon &icon)
{
    if (!(displayFlags() & IconImage))
        return;
    // From here on icons by name are no longer loaded, even if the icon passed in is null.
    m_iconSet = true;
    m_icon = icon;
    // A button made without a record has no icon size before the design gives it one: rendered
    // at its one pixel, the icon showed as a smear of its average colour.
    if (context() && !(GKnopf::iconSize() > 0.0))
        updateDesign();
    // A size that rounds down to 0 pixels is raised to 1, and without a context, which does the
    // conversion, 16 pixels are used.
    const int pixels = context() ? std::max(1, context()->mmToPixelX(GKnopf::iconSize())) : 16;
    setImage(icon.pixmap(QSize(pixels, pixels), QIcon::Normal, QIcon::On).toImage());
    update();
}

// Renders the button's own icon again at another size, in pixels. An image loaded by name is left
// alone, as there is no QIcon to render it from.
void StyledButton::iconImage(const QSize &size)
{
    if (!m_iconSet)
        return;
    setImage(m_icon.pixmap(size, QIcon::Normal, QIcon::On).toImage());
    update();
}

Menu *StyledButton::menu() const
{
    return m_menu;
}

// Passing null removes the menu and its marker. The timer may stay connected in that case, because
// menuTimerEnded checks for a menu before showing one.
void StyledButton::setMenu(Menu *menu)
{
    if (m_menu)
        disconnect(&m_holdTimer, &QTimer::timeout, this, &StyledButton::menuTimerEnded);
    if (menu) {
        setMenuIndicator(true);
        refreshDesign();
    } else {
        setMenuIndicator(false);
        updateGeometry();
    }
    m_menu = menu;
    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &StyledButton::menuTimerEnded, Qt::UniqueConnection);
    update();
}

// The widget gets the size in pixels and the element the same size in millimetres, so that both
// agree when the geometry is next worked out. Without a context only the widget's size is set.
void StyledButton::setButtonSize(int width, int height)
{
    setFixedSize(width, height);
    if (!context())
        return;
    const QSizeF mm = context()->pixelToMmSize(QSize(width, height));
    setLogicalSize(mm.width(), mm.height());
}

// Rebinding comes first so that the record is applied under the new context. Content flags chosen
// earlier are replaced by icon, caption and frame.
void StyledButton::setWindowContext(GlobalContext *context, int appId)
{
    rebind(context, appId);
    setValue<quint8>(DisplayFlagsByte, IconCaptionFrame);
    applyRecord();
}

bool StyledButton::setFocus(int reason)
{
    QAbstractButton::setFocus(Qt::FocusReason(reason));
    return true;
}

void StyledButton::clearFocus()
{
    GKnopf::clearFocus();
    QAbstractButton::clearFocus();
}

void StyledButton::setFocusManager(QObject *manager)
{
    if (manager)
        installEventFilter(manager);
}

bool StyledButton::focusIntoChildren(int direction)
{
    Q_UNUSED(direction)
    return false;
}

void StyledButton::setParentWidget(QWidget *parent)
{
    // Qt hides a widget when its parent changes, so the caller has to show the button again.
    setParent(parent);
}

// Hides the toolkit's method of the same name, which is therefore called explicitly at the end to
// tell the surrounding layout. Equal minimum and maximum sizes leave that layout no room to
// stretch the button.
bool StyledButton::updateGeometry()
{
    GKnopf::updateGeometry();
    // The widget paints the button at its own origin.
    double x = 0.0;
    double y = 0.0;
    updatePosition(&x, &y);
    const QSize size = pixelRect().size();
    setMinimumSize(size);
    setMaximumSize(size);
    QAbstractButton::updateGeometry();
    return true;
}

// Besides placing the element, this is where the button starts to follow its context, so it has to
// run once a context is bound.
void StyledButton::applyPosition()
{
    GKnopf::applyPosition();
    setToolTipText(recordToolTip());
    connectContext();
}

void StyledButton::updateColors()
{
    GKnopf::updateColors();
    if (!context())
        return;
    QPalette palette = this->palette();
    context()->colorModel().setPalette(ButtonElementKind, palette);
    setPalette(palette);
}

// The menu takes its font from the context too, but only while the menu marker is shown.
void StyledButton::updateFonts()
{
    GKnopf::updateFonts();
    if (m_menu && isMenuIndicatorShown() && context())
        m_menu->setMenuFont(context()->font(MenuFont, -1));
}

// An icon handed over as a QIcon takes precedence over the one named in the record.
void StyledButton::loadIconImage()
{
    if (!m_iconSet)
        GKnopf::loadIconImage();
}

bool StyledButton::setDisabled(bool disabled)
{
    const bool result = GKnopf::setDisabled(disabled);
    // The resulting state decides, not the argument, so the widget stays in step with whatever the
    // element made of the request.
    setEnabled(state() != Disabled);
    update();
    return result;
}

void StyledButton::setHidden(bool hidden)
{
    GKnopf::setHidden(hidden);
    QAbstractButton::setHidden(hidden);
}

bool StyledButton::takeFocus(Qt::FocusReason reason)
{
    QAbstractButton::setFocus(reason);
    return true;
}

bool StyledButton::focusInside(FocusInterface::SearchParameters params)
{
    Q_UNUSED(params)
    return false;
}

void StyledButton::installFocusFilter(QObject *filter)
{
    if (filter)
        installEventFilter(filter);
}

bool StyledButton::processFocusKey(uint keyFunction)
{
    Q_UNUSED(keyFunction)
    return false;
}

QSize StyledButton::sizeHint() const
{
    return pixelRect().size();
}

// No mouse release takes place here, so released() is emitted by hand for listeners that rely on
// it.
void StyledButton::processShortCut()
{
    sendButtonEvent(MouseEventText, 1, nullptr);
    emit released();
}

void StyledButton::menuTimerEnded()
{
    if (m_menu)
        showMenuAt(QCursor::pos());
}

void StyledButton::processModelUpdate(GlobalContext::ContextModelType type,
                                      GlobalContext::ContextChangeType change, const QString &name)
{
    Q_UNUSED(change)
    Q_UNUSED(name)
    switch (type) {
    case GlobalContext::ClientConfiguration:
        updateDesign();
        updateFonts();
        break;
    case GlobalContext::Fonts:
        updateFonts();
        break;
    case GlobalContext::Colors:
        updateColors();
        break;
    case GlobalContext::Buttons:
        updateDesign();
        break;
    default:
        break;
    }
    // Done for every model type, including those the switch passes over.
    updateGeometry();
    update();
}

void StyledButton::processModelUpdate(GlobalContext::ContextModelType type,
                                      GlobalContext::ContextChangeType change)
{
    processModelUpdate(type, change, QString());
}

// Only the first icon name counts. Updates for other icons, and updates to a button without an
// image, end here without a repaint.
void StyledButton::processIconUpdate(const QString &iconName)
{
    if (!(displayFlags() & IconImage) || !context() || iconName.isEmpty() || GKnopf::iconName(0) != iconName)
        return;
    loadIconImage();
    update();
}

void StyledButton::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    if (!context())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    paint(&painter, context()->getRenderer(), false, 0, 0, QString());
}

// The parent number fills both evnr and winevnr, and the sub number both evsub fields: parevnr 40
// and evsub 5 give 40, 40, 5 and 5.
void StyledButton::sendButtonEvent(quint8 evtext, quint8 mbutton, const QPointF *globalPixels)
{
    bceeventTyp record;
    const bc_gpos *block = gpos();
    record.evnr = block->parevnr;
    record.winevnr = block->parevnr;
    record.evsub = block->evsub;
    record.evsub2 = block->evsub;
    record.evtyp = sourceType();
    // Only the low byte travels: a kind of 258 would be sent as 2.
    record.evfkt = quint8(m_eventKind & 0xFF);
    record.evtext = evtext;
    record.mbutton = mbutton;
    // Both corners get the same point. Without a pointer or a context the coordinates keep the
    // record's initial values.
    if (globalPixels && context()) {
        // The pointer's place on the screen, in millimetres.
        record.x1 = record.x2 = context()->pixelToMmX(globalPixels->x());
        record.y1 = record.y2 = context()->pixelToMmY(globalPixels->y());
    }
    bcallTyp buffer;
    // The record is copied byte by byte, so it must stay trivially copyable and no larger than the
    // buffer.
    std::memcpy(buffer.bytes, &record, sizeof record);
    emit sendEvent(buffer);
}

void StyledButton::showMenuAt(const QPoint &globalPosition)
{
    if (!m_menu)
        return;
    m_menu->move(globalPosition);
    m_menu->show();
}

void StyledButton::refreshLook()
{
    applyStateStyle();
    update();
}

void StyledButton::mousePressEvent(QMouseEvent *event)
{
    QAbstractButton::mousePressEvent(event);
    // The marker alone is not enough: m_menu turns null by itself when the menu's owner deletes
    // it.
    if (!isMenuIndicatorShown() || !m_menu)
        return;
    if (m_menuOnPress)
        showMenuAt(QCursor::pos());
    else
        m_holdTimer.start(HoldMilliseconds);
}

void StyledButton::mouseReleaseEvent(QMouseEvent *event)
{
    QAbstractButton::mouseReleaseEvent(event);
    // Read after the toolkit's handler, which emits released() and clicked(): if a directly
    // connected slot disables the button, no record is sent.
    const quint8 current = state();
    if (current == Disabled || current == Invisible)
        return;
    // Letting go before the 500 milliseconds are over makes it a plain click, and the menu stays
    // closed.
    if (isMenuIndicatorShown() && m_menu && !m_menuOnPress)
        m_holdTimer.stop();
    if (isCheckable()) {
        // Pressed becomes Normal, and any other state that gets this far becomes Pressed.
        setState(current == Pressed ? Normal : Pressed);
        setEnabled(true);
        refreshLook();
    }
    const QPointF pointer = event ? event->globalPos() : QCursor::pos();
    sendButtonEvent(MouseEventText, 1, &pointer);
}

void StyledButton::keyPressEvent(QKeyEvent *event)
{
    const quint8 current = state();
    if (current == Disabled || current == Invisible)
        return;
    QAbstractButton::keyPressEvent(event);
    if (!hasFocus() || !context() || !context()->isKeyFunction(ActivateKeyFunction, event))
        return;
    sendButtonEvent(KeyEventText, 0, nullptr);
    emit released();
    if (!isMenuIndicatorShown() || !m_menu)
        return;
    // A key has no pointer position, so the menu opens at the middle of the button.
    if (m_menuOnPress)
        showMenuAt(mapToGlobal(rect().center()));
    else
        m_holdTimer.start(HoldMilliseconds);
}

void StyledButton::enterEvent(QEvent *event)
{
    QAbstractButton::enterEvent(event);
    setHover(true);
    // The hover flag is kept in every state, but only a Normal button changes its look; a pressed
    // or disabled one stays as it is.
    if (state() == Normal) {
        setEnabled(true);
        refreshLook();
    }
}

void StyledButton::leaveEvent(QEvent *event)
{
    QAbstractButton::leaveEvent(event);
    setHover(false);
    if (state() == Normal) {
        setEnabled(true);
        refreshLook();
    }
}

void StyledButton::focusInEvent(QFocusEvent *event)
{
    QAbstractButton::focusInEvent(event);
    setHasFocus(true);
    // The focus flag is set first because the refreshed look may depend on it. Enabledness is
    // taken from the state again, so gaining focus never enables a disabled button.
    if (state() != Invisible) {
        setEnabled(state() != Disabled);
        refreshLook();
    }
}

void StyledButton::focusOutEvent(QFocusEvent *event)
{
    QAbstractButton::focusOutEvent(event);
    setHasFocus(false);
    if (state() != Invisible) {
        setEnabled(state() != Disabled);
        refreshLook();
    }
}
