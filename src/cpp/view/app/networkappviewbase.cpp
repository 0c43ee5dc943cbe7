/*
 * Links one server program's window to the server: records change the widget, and Qt's move,
 * resize, mouse and close events become records or signals. The constructor reads the window
 * record once, and m_header, m_embedded and the last reported geometry then steer most later work.
 * Moves and resizes restart a timer whose shot sends a geometry report if something changed.
 * Bursts of records switch painting off until processEnabledUpdates or a second timer switches it
 * on again. The frame margins decide where the mouse resizes the window, so m_innerRect has to
 * follow every change of margins or size.
 */
#include "view/app/networkappviewbase.h"

#include "view/windows/abstractwindowbase.h"

#include "engine/dynamiczwstyle.h"
#include "engine/networkapp.h"
#include "model/iconcontainer.h"
#include "records/bcallput.h"
#include "service/logger.h"
#include "utilitys/krsglobals.h"
#include "view/windows/borderzone.h"
#include "view/windows/interactivewindowheader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// The window part bc_wwin inside a w/1 record and the fields the view reads.
constexpr int RecordEvnr = 8;
// The Wwin offsets count from the start of the record, not of the window part: the kind lies at 48
// + 12 = 60, and the title starts at 48 + 72 = 120 and spans 128 bytes, up to 247.
constexpr int Wwin = 48;
constexpr int WwinNumber = Wwin + 0;
constexpr int WwinFrameFlags = Wwin + 7;
constexpr int WwinDialogFlags = Wwin + 8;
constexpr int WwinKind = Wwin + 12;
constexpr int ViewWwinTitle = Wwin + 72;
constexpr int WwinTitleWidth = 128;

// Geometry report e/3 and size answer r/6.
constexpr int GeometrySize = 80;
constexpr int SizeReplySize = 96;

// Element design record (s/2): frame lengths and the side flags.
constexpr int DesignFrameOuter = 272;
constexpr int DesignFrameEmbedded = 408;
constexpr int DesignBorderSides = 139;

// Lengths from the design record may be NaN or infinite; as 0 they can enter sums, pixel
// conversions and replies without spoiling them.
double finiteOr0(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Records after which the server usually sends show-all at once, or that only touch one
// element: they leave painting on.
bool keepsPainting(char group, quint8 number)
{
    switch (group) {
    case 's':
        return number == 7 || number == 8 || number == 10;
    case 'd':
        return number == 2;
    case 'f':
        return number == 3 || number == 4 || number == 7 || number == 10 || number == 12 || number == 13
               || number == 15;
    case 'g':
        return number == 3 || number == 12 || number == 14;
    default:
        return false;
    }
}

} // namespace

// Writes the number into the otherwise empty record, so that windowRecord() carries it even for a
// bare view. Only the painting timer is set up here; the geometry timer gets its interval and its
// connection in the other constructor, and only when there is a window record.
NetworkAppViewBase::NetworkAppViewBase(GlobalContext *context, int appId, uint widgetId, QWidget *parent)
    : QFrame(parent)
    , m_context(context)
    , m_appId(appId)
    , m_widgetId(widgetId)
{
    m_windowRecord.setValue<quint32>(WwinNumber, widgetId);
    m_reactivateTimer.setObjectName(QStringLiteral("NetworkAppViewBase::autoReactivateUpdateTimer"));
    m_reactivateTimer.setSingleShot(true);
    m_reactivateTimer.setInterval(reactivateUpdatesMs);
    connect(&m_reactivateTimer, &QTimer::timeout, this, &NetworkAppViewBase::processEnabledUpdatesByTimer);
}

// app is used in the initializer list already, so it must not be null. Without a window record the
// view gets number 1 and the constructor stops early: no header, no frameless window and no
// geometry timer. That is why the other methods test m_header before they use it.
NetworkAppViewBase::NetworkAppViewBase(NetworkApp *app, const ZWQobject *windowRecord, QWidget *parent)
    : NetworkAppViewBase(app->globalContext(), app->appId(),
                         windowRecord ? windowRecord->value<quint32>(WwinNumber) : 1u, parent)
{
    m_app = app;
    setObjectName(QStringLiteral("NetworkAppViewBase ") + app->name());
    // app is also the context object of the connection, so Qt drops the connection when app is
    // destroyed and the captured pointer is not used after that.
    connect(this, &NetworkAppViewBase::sendEvent, app, [app](const bcallTyp &event) { emit app->sendPackage(event, -1); });
    if (m_context) {
        connect(m_context, &GlobalContext::notifyModelReceived, this,
                [this](GlobalContext::ContextModelType type) { processModelUpdate(type); });
        connect(m_context, &GlobalContext::notifyIconReceived, this, &NetworkAppViewBase::processIconUpdate);
    }
    // closeEvent ignores each close request, and Qt deletes on close only when the event was
    // accepted, so a click on close alone does not destroy the view.
    setAttribute(Qt::WA_DeleteOnClose);
    if (!windowRecord)
        return;

    m_windowRecord = ZWQbcwwin(windowRecord->getPackage());
    m_header = new InteractiveWindowHeader(m_widgetId, m_context, false, this); // child of the view
    m_header->setAppId(m_appId);
    m_header->setMouseTracking(true);
    m_header->setTitleFont(-8);
    // The header stays hidden until its flags are evaluated; setEmbedded shows or hides it to
    // match the free or embedded state.
    m_header->hide();
    connect(m_header, &InteractiveWindowHeader::notifyHeaderDoubleClicked, this,
            &NetworkAppViewBase::processHeaderDoubleClicked);
    connect(m_header, &InteractiveWindowHeader::notyfyHeaderIconChanged, this,
            &NetworkAppViewBase::processUpdateWindowIcon);

    // Without tracking, Qt reports moves only while a button is down. The resize cursor over the
    // border, and with it the resize mode chosen on a press, depends on moves without a button.
    setMouseTracking(true);
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint | Qt::CustomizeWindowHint);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    // Not translucent: the view paints every pixel itself, and once a web view is in it the
    // toolkit composes the window through OpenGL, where a translucent window that was resized
    // shows only what was repainted since: the rest turns black at the next small repaint.
    setFocusPolicy(Qt::StrongFocus);
    setAutoFillBackground(false);
    setFrameShape(QFrame::StyledPanel);
    setContentsMargins(0, 0, 0, 0);
    if (m_context && m_context->getStyle())
        setStyle(m_context->getStyle());

    m_geometryTimer.setObjectName(QStringLiteral("NetworkAppViewBase::delayTimerSendGeometry"));
    m_geometryTimer.setSingleShot(true);
    m_geometryTimer.setInterval(geometryDelayMs);
    connect(&m_geometryTimer, &QTimer::timeout, this, [this] { processWindowResized(false); });

    // The byte is read as signed, so 0xFF becomes -1 and takes the default branch of the title
    // font choice.
    m_windowKind = qint8(m_windowRecord.value<quint8>(WwinKind));
    // For an embedded view: the number of the program whose program tab takes it.
    m_windowEvnr = m_windowRecord.value<qint32>(RecordEvnr);
    const quint8 frameFlags = m_windowRecord.value<quint8>(WwinFrameFlags);
    // Bit 0x10 works the other way round from its neighbours: set, it takes the tab icon away.
    // Flags of 0x12 mean a frame while free, no frame while embedded and no tab icon.
    m_hasFrame = frameFlags & 0x02;
    m_frameWhenEmbedded = frameFlags & 0x08;
    m_tabIcon = !(frameFlags & 0x10);

    // A provisional place in the middle until placeFromRecord is called: an available area of 1920
    // x 1040 and a view of 640 x 480 give 960 - 320 = 640 and 520 - 240 = 280.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.width() / 2 - width() / 2, area.height() / 2 - height() / 2);
    }
    // Started directly because restartGeometryTimer refuses while the view is hidden. m_lastSize
    // is still invalid, so the first shot reports the geometry of a free view unless
    // placeFromRecord has filled in the last values by then.
    m_geometryTimer.start();

    updatePalette();
    setWindowTitle(krsGlobals::readTextField(m_windowRecord.getPackage() + ViewWwinTitle, WwinTitleWidth).trimmed());
    // During construction the virtual call runs this class's setEmbedded, not an override in a
    // concrete view.
    if (m_windowRecord.value<quint8>(WwinDialogFlags) & 0x08)
        setEmbedded(true);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
}

NetworkAppViewBase::~NetworkAppViewBase()
{
    // Windows still filed go with the next return to the event loop.
    for (QWidget *window : qAsConst(m_windows)) {
        // Windows that are children of the view are destroyed by Qt along with it; only those with
        // another parent need their own deletion. The map holds plain pointers, so a window
        // deleted elsewhere must have left m_windows before this runs.
        if (window && window->parent() != this) {
            window->hide();
            window->deleteLater();
        }
    }
    m_windows.clear();
}

void NetworkAppViewBase::setEmbedded(bool embedded)
{
    // Told again even when unchanged: a view that its window record already embeds announces
    // it before the instance listens, and learns only now which tab holds it.
    m_embedded = embedded;
    emit isEmbedded(embedded);
    if (m_header) {
        m_header->setEmbedded(embedded);
        const int flags = m_header->headerFlags();
        // Bit 0x02 shows the header while embedded, bit 0x01 while free: with flags 1 the header
        // disappears as soon as the view moves into a tab.
        m_header->setVisible(embedded ? (flags & 0x02) : (flags & 0x01));
    }
}

void NetworkAppViewBase::log(const QString &line) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(line, krsGlobals::Debug);
}

void NetworkAppViewBase::log(const QString &line, const char *file, int lineNumber) const
{
    if (m_context && m_context->getLogger())
        m_context->getLogger()->log(line, krsGlobals::Debug, QString::fromUtf8(file), lineNumber);
}

QString NetworkAppViewBase::logPrefix() const
{
    const QString name = m_app ? m_app->name() : QString();
    return name + QStringLiteral(" [") + QString::number(m_appId) + QStringLiteral("][") + QString::number(m_widgetId)
           + QStringLiteral("]: ");
}

double NetworkAppViewBase::frameWidth() const
{
    if (!m_context)
        return 0.0;
    const DesignModel &design = m_context->designModel();
    return finiteOr0(design.value<double>(DesignFrameOuter)) + finiteOr0(design.value<double>(DesignFrameEmbedded));
}

// The current size is the wish, so the answer to the size query reports the view as it stands.
QSize NetworkAppViewBase::sizeHint() const
{
    return size();
}

QSize NetworkAppViewBase::minimumSizeHint() const
{
    // A stored hint that is invalid or 0 x 0 counts as none, and the widget's own minimum is used.
    const QSize stored = storedMinimumSizeHint();
    return stored.isValid() && !stored.isNull() ? stored : minimumSize();
}

void NetworkAppViewBase::setParentWidget(QWidget *parent)
{
    // The flags are passed on because setParent with the parent alone would drop the window type.
    // Qt hides a widget that changes its parent, so the caller has to show the view again.
    setParent(parent, windowFlags());
}

void NetworkAppViewBase::setBlocked(bool blocked)
{
    // The same flag makes mousePressEvent and mouseMoveEvent refuse to move or resize the view.
    // Windows that are not an AbstractWindowBase are skipped.
    m_appViewFlag = blocked;
    for (QWidget *window : qAsConst(m_windows)) {
        if (auto *held = dynamic_cast<AbstractWindowBase *>(window))
            held->setAppViewFlag(blocked);
    }
}

bool NetworkAppViewBase::takeFocus(Qt::FocusReason reason)
{
    setFocus(reason);
    return true;
}

bool NetworkAppViewBase::focusInside(FocusInterface::SearchParameters params)
{
    Q_UNUSED(params)
    return false;
}

bool NetworkAppViewBase::processFocusKey(uint keyFunction)
{
    Q_UNUSED(keyFunction)
    return false;
}

void NetworkAppViewBase::setLayoutIds(int layoutId, krsGlobals::LayoutType layoutType)
{
    m_layoutId = layoutId;
    setParentLayoutType(layoutType);
}

void NetworkAppViewBase::requestClose()
{
    emit removeWindow(widgetId());
}

double NetworkAppViewBase::sizeFactor(Qt::Orientation orientation) const
{
    Q_UNUSED(orientation)
    return m_sizeFactor;
}

void NetworkAppViewBase::setKeyHandlingDisabled(bool disabled)
{
    // A view without windows of its own has no key handling to hand to the server.
    Q_UNUSED(disabled)
}

// Tells what is on the screen now, so it is false while the view itself is hidden;
// isHeaderShownEmbedded reads the flag and does not depend on visibility.
bool NetworkAppViewBase::isHeaderShown() const
{
    return m_header && m_header->isVisible();
}

bool NetworkAppViewBase::isHeaderShownEmbedded() const
{
    return m_header && (m_header->headerFlags() & 0x02);
}

void NetworkAppViewBase::updateTitelTexts(QString text, QString tooltip)
{
    if (m_header)
        m_header->setTitelTexts(text, tooltip);
}

QString NetworkAppViewBase::titelText() const
{
    return m_header ? m_header->titelText() : QString();
}

QString NetworkAppViewBase::titelTooltip() const
{
    return m_header ? m_header->titelTooltip() : QString();
}

void NetworkAppViewBase::renderBorderSides(int &sides) const
{
    const quint8 flags = m_context ? m_context->designModel().value<quint8>(DesignBorderSides) : 0;
    // One of the three low design bits is enough to drop the two lowest bits from the result: 31
    // is binary 11111, 28 is 11100. Without a context the flags are 0 and the result is 31.
    sides = (flags & 0x07) ? 28 : 31;
}

void NetworkAppViewBase::adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const
{
    // Position up by one and size down by two keeps the gap equal on all sides: 0, 0, 100, 50
    // becomes 1, 1, 98, 48.
    const auto shift = [](ZWQobject &record, int offset, double by) {
        record.setValue<double>(offset, record.value<double>(offset) + by);
    };
    shift(frame, 80, 1.0);
    shift(frame, 88, 1.0);
    shift(frame, 96, -2.0);
    shift(frame, 104, -2.0);
    shift(pattern, 64, 1.0);
    shift(pattern, 72, 1.0);
    shift(pattern, 80, -2.0);
    shift(pattern, 88, -2.0);
}

void NetworkAppViewBase::setFocusSuspended(bool suspended)
{
    for (QWidget *window : qAsConst(m_windows)) {
        if (auto *held = dynamic_cast<AbstractWindowBase *>(window))
            held->setFocusSuspended(suspended);
    }
}

void NetworkAppViewBase::setTitle(const QString &title)
{
    window()->setWindowTitle(title);
    if (m_header)
        m_header->setTitelTexts(title, m_header->titelTooltip());
}

// The context's size comes first, the primary screen is the fallback. The result stays invalid if
// neither yields a size, and boundedByScreen then leaves sizes alone.
QSize NetworkAppViewBase::screenPixelSize() const
{
    QSize screen;
    if (m_context)
        screen = m_context->getScreenPixelSize();
    if (!screen.isValid() || screen.isEmpty()) {
        if (const QScreen *primary = QGuiApplication::primaryScreen())
            screen = primary->size();
    }
    return screen;
}

QSize NetworkAppViewBase::boundedByScreen(const QSize &size) const
{
    // A window is drawn into a picture of its size first: one far larger than the screen only
    // costs memory (a record's size can ask for gigabytes) and shows nothing more.
    const QSize screen = screenPixelSize();
    // Each direction is limited by itself: 5000 x 600 on a screen of 1920 x 1080 becomes 1920 x
    // 600.
    return screen.isValid() && !screen.isEmpty() ? size.boundedTo(screen) : size;
}

void NetworkAppViewBase::setServerMinimumSize(const QSize &wished)
{
    const QSize size = boundedByScreen(wished);
    m_serverMinimumSize = size;
    // The widget's minimum only grows here: a present minimum of 500 x 200 and a wish of 400 x 300
    // give 500 x 300. Invalidating the layout then makes it drop the sizes it has cached.
    setMinimumSize(minimumSize().expandedTo(size));
    if (m_mainLayout)
        m_mainLayout->invalidate();
}

void NetworkAppViewBase::placeFromRecord(const QPoint &position, const QSize &wished)
{
    const QSize size = boundedByScreen(wished);
    m_lastSize = size;
    // The position the record asked for: a move away from it, (1, 1) for the corner included,
    // is reported once the view rests.
    m_lastPos = position;
    QPoint pos = position;
    // Applies only when both coordinates are 0 or less. The step from (0, 0) to (1, 1) is a
    // distance of 2, above the threshold of 1 in processWindowResized, so the timer reports it. A
    // point such as (-5, 200) is not changed here but raised to (0, 200) below.
    if (pos.x() <= 0 && pos.y() <= 0)
        pos = QPoint(1, 1);
    const QSize screen = screenPixelSize();
    bool corrected = false;
    // On a screen 1920 wide, x = 1800 with a width of 400 would end at 2200, so x becomes 1920 -
    // 400 - 10 = 1510.
    if (pos.x() + size.width() > screen.width()) {
        pos.setX(screen.width() - size.width() - 10);
        corrected = true;
    }
    if (pos.y() + size.height() > screen.height()) {
        pos.setY(screen.height() - size.height() - 10);
        corrected = true;
    }
    // A view larger than the screen starts at its left or top edge rather than beyond it.
    if (pos.x() < 0 || pos.y() < 0) {
        // Also catches the 10 pixels to spare: a view exactly as wide as the screen gets x = -10
        // from the step above and ends at 0.
        pos = QPoint(qMax(pos.x(), 0), qMax(pos.y(), 0));
        corrected = true;
    }
    // The minimum size wins over the limit set by the screen.
    const QSize placed = size.expandedTo(minimumSize());
    resize(placed);
    move(pos);
    if (corrected)
        processWindowResized(true);
}

void NetworkAppViewBase::setWindowCursor(Qt::CursorShape shape)
{
    setCursor(shape);
}

void NetworkAppViewBase::unsetWindowCursor()
{
    unsetCursor();
}

void NetworkAppViewBase::showMessageDialog(const InteractionModel &issue)
{
    emit showIssue(issue);
}

// The package is only read and not deleted here. Its copy goes through processEvent and so gets
// the same treatment as an event.
void NetworkAppViewBase::processZwqObject(ZWQobject *package)
{
    if (!package)
        return;
    bcallTyp event;
    std::memcpy(event.bytes, package->getPackage(), size_t(package->packageLength()));
    processEvent(event);
}

void NetworkAppViewBase::processEvent(const bcallTyp &event)
{
    // Group e, number 2: the pointer position is stored before the signal goes out, so whoever
    // receives the event already finds the new offset in the context.
    if (event.bytes[4] == 'e' && quint8(event.bytes[5]) == 2 && m_context) {
        const QPoint pointer = QCursor::pos();
        // Off every screen the offset stays where the last event left it.
        if (QGuiApplication::screenAt(pointer))
            m_context->setWindowOffset(pointer);
    }
    emit sendEvent(event);
}

void NetworkAppViewBase::processHeaderDoubleClicked()
{
    // The window is frameless, so the header takes over what a title bar's double click would do.
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

void NetworkAppViewBase::processUpdateWindowIcon()
{
    if (!m_header)
        return;
    setWindowIcon(m_header->headerIcon());
    emit titelUpdated(widgetId(), titelText(), titelTooltip());
    // The program tab listens to the short form.
    emit titelUpdated(widgetId(), titelText());
}

// The reply goes out in every case, even when the result is false for an unknown layout number.
// errMessage is written only in that case. Sizes are in millimetres, and without a context they
// are sent as empty or 0.
bool NetworkAppViewBase::processWindowSize(const ZWQobject &query, QString &errMessage)
{
    const quint32 window = query.value<quint32>(8);
    const quint8 layout = query.value<quint8>(12);
    bcallTyp reply;
    reply.setHeader(SizeReplySize, 'r', 6);
    put<quint32>(reply, 8, window);
    reply.bytes[12] = char(layout);
    const QSizeF hint = m_context ? m_context->pixelToMmSize(sizeHint()) : QSizeF();
    put<double>(reply, 16, hint.width());
    put<double>(reply, 24, hint.height());
    put<double>(reply, 32, frameWidth());
    put<double>(reply, 40, m_header && m_context ? m_context->pixelToMmY(m_header->sizeHint().height()) : 0.0);
    bool result = true;
    if (layout != 0) {
        errMessage = (m_context ? m_context->trl(219) : QString()) + QStringLiteral(" bwsize.laynr = ")
                     + QString::number(layout) + QStringLiteral(", wwin.evnr = ") + QString::number(window);
        result = false;
    }
    emit sendEvent(reply);
    return result;
}

// A record that arrives while painting is off returns at once and does not extend the wait: with
// records at 0, 100 and 400 ms the timer still fires at 500 ms. In a longer burst, the next record
// that is not exempt switches painting off again.
void NetworkAppViewBase::disableUpdatesFor(const ZWQobject &record)
{
    if (!updatesEnabled() || m_dialogOpen)
        return;
    if (keepsPainting(record.cmgr(), record.cmd()))
        return;
    processDisableUpdates(record);
}

void NetworkAppViewBase::processDisableUpdates(const ZWQobject &record)
{
    if (m_dialogOpen || !isVisible())
        return;
    // Kept for the message that processEnabledUpdatesByTimer writes if the wait runs out.
    m_disablingRecord = krsGlobals::commandName(uchar(record.cmgr()), record.cmd());
    log(logPrefix() + QStringLiteral("PaintEvents DISABLED by ") + m_disablingRecord + QStringLiteral(" !"));
    setUpdatesEnabled(false);
    m_reactivateTimer.start();
}

void NetworkAppViewBase::processEnabledUpdates()
{
    if (updatesEnabled())
        return;
    // A timer left running would later log a timeout although painting had already resumed.
    m_reactivateTimer.stop();
    log(logPrefix() + QStringLiteral("PaintEvents ENABLE!"));
    setUpdatesEnabled(true);
    // Repaints the whole window at once instead of queueing an update, because changes made
    // meanwhile were not drawn.
    window()->repaint();
}

void NetworkAppViewBase::processEnabledUpdates(bool value)
{
    if (updatesEnabled() == value)
        return;
    if (value) {
        m_reactivateTimer.stop();
        log(logPrefix() + QStringLiteral("PaintEvents ENABLED by Editor !"));
        setUpdatesEnabled(true);
        window()->repaint();
    } else {
        log(logPrefix() + QStringLiteral("PaintEvents DISABLED by Editor !"));
        setUpdatesEnabled(false);
        // The editor's hold is limited too: if it does not switch painting on again, the timer
        // does so after 500 ms.
        m_reactivateTimer.start();
    }
}

void NetworkAppViewBase::processEnabledUpdatesByTimer()
{
    log(logPrefix() + (m_context ? m_context->trl(189) : QString()) + QStringLiteral(" '") + m_disablingRecord
        + QStringLiteral("'."));
    processEnabledUpdates();
}

// The inner area reaches one pixel into the margins on each side; what lies outside it is the
// border that resizes. A view of 800 x 600 with margins of 5 gives x and y from 4 and a size of
// 792 x 592, so pixels 0 to 3 and 796 to 799 across are border. With margins of 0 the inner area
// covers the whole view and there is no border.
void NetworkAppViewBase::updateInnerRect()
{
    const QMargins margins = m_mainLayout ? m_mainLayout->contentsMargins() : QMargins();
    m_innerRect = QRect(margins.left() - 1, margins.top() - 1, width() - margins.right() - margins.left() + 2,
                        height() - margins.bottom() - margins.top() + 2);
}

void NetworkAppViewBase::processWindowResized(bool forceUpdate)
{
    updateInnerRect();
    if (m_embedded || !m_app)
        return;
    const QPoint position = pos();
    // Position has a tolerance of one pixel, size has none. The last position is not updated on
    // this path, so slow moves add up: the second single pixel in the same direction makes a
    // distance of 2 and is reported.
    if (!forceUpdate && (position - m_lastPos).manhattanLength() <= 1 && size() == m_lastSize)
        return;
    m_lastPos = position;
    m_lastSize = size();
    bcallTyp report;
    report.setHeader(GeometrySize, 'e', 3);
    put<quint32>(report, 24, m_widgetId);
    const std::pair<double, double> mm = m_context ? m_context->pixelToMmPoint(position.x(), position.y())
                                                   : std::pair<double, double>(0.0, 0.0);
    const QSizeF sizeMm = m_context ? m_context->pixelToMmSize(size()) : QSizeF();
    put<double>(report, 32, mm.first);
    put<double>(report, 40, mm.second);
    put<double>(report, 48, sizeMm.width());
    put<double>(report, 56, sizeMm.height());
    emit m_app->sendPackage(report, -1);
    update();
}

// Starting a running timer begins its wait anew, so a drag yields one report 250 ms after its last
// step. Without a header the timer was never configured, hence that condition.
void NetworkAppViewBase::restartGeometryTimer()
{
    if (isVisible() && m_app && m_header)
        m_geometryTimer.start();
}

void NetworkAppViewBase::moveEvent(QMoveEvent *event)
{
    restartGeometryTimer();
    event->ignore();
}

void NetworkAppViewBase::resizeEvent(QResizeEvent *event)
{
    // Done right away rather than with the timer, as the next mouse event already tests against
    // the inner area.
    updateInnerRect();
    if (event->size().width() > event->oldSize().width() || event->size().height() > event->oldSize().height())
        keepOnScreen();
    restartGeometryTimer();
    event->ignore();
}

void NetworkAppViewBase::keepOnScreen()
{
    // A window that grows to its content keeps its top-left corner, so without a window manager
    // it would reach past the screen; one the person resizes by its border follows the pointer.
    if (!isWindow() || !isVisible() || m_resizeMode != BorderZone::None)
        return;
    const QScreen *shownOn = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!shownOn)
        return;
    const QRect available = shownOn->availableGeometry();
    const QRect frame = frameGeometry();
    QPoint topLeft = frame.topLeft();
    // QRect's right edge is left + width - 1, hence the + 1. With 0 to 1919 available, a frame 600
    // wide at x = 1500 ends at 2099 and moves to 1920 - 600 = 1320. A frame wider than the area is
    // held at its left edge.
    if (frame.right() > available.right())
        topLeft.setX(std::max(available.left(), available.right() + 1 - frame.width()));
    if (frame.bottom() > available.bottom())
        topLeft.setY(std::max(available.top(), available.bottom() + 1 - frame.height()));
    if (topLeft != frame.topLeft())
        move(topLeft);
}

void NetworkAppViewBase::closeEvent(QCloseEvent *event)
{
    // The server closes its windows; the view only asks.
    event->ignore();
    emit removeWindow(m_widgetId);
}

void NetworkAppViewBase::updateBorderCursor(const QPoint &pos)
{
    if (m_embedded)
        return;
    // The ring between the view's edge and the inner area. The cursor set here is more than a
    // hint: mousePressEvent derives the resize mode from its shape.
    if (rect().contains(pos) && !m_innerRect.contains(pos)) {
        setWindowCursor(BorderZone::cursorAt(rect(), pos));
        return;
    }
    if (m_resizeMode == BorderZone::None)
        window()->unsetCursor();
}

void NetworkAppViewBase::mousePressEvent(QMouseEvent *event)
{
    // Sent before the block is tested, so listeners learn of presses on a blocked view as well.
    emit mousePressed(int(widgetId()), *event);
    m_pressPos = event->pos();
    m_pressGlobalPos = event->globalPos();
    if (m_appViewFlag) {
        event->ignore();
        return;
    }
    // Inside the inner area the mode is None, and a drag then moves the window instead of resizing
    // it.
    if (!rect().contains(event->pos()) || m_innerRect.contains(event->pos()) || m_embedded)
        m_resizeMode = BorderZone::None;
    else
        m_resizeMode = BorderZone::modeFor(cursor().shape());
    event->accept();
}

void NetworkAppViewBase::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton)) {
        updateBorderCursor(event->pos());
        return;
    }
    if (m_embedded || m_appViewFlag)
        return;
    const QPoint global = event->globalPos();
    if (m_resizeMode == BorderZone::None) {
        setCursor(Qt::SizeAllCursor);
        // Keeps the grabbed point under the pointer: pressed at (30, 10) in the view and dragged
        // to (530, 310) on the screen, the view goes to (500, 300).
        move(global - m_pressPos);
        return;
    }
    if (global == m_pressGlobalPos)
        return;
    setGeometry(BorderZone::resized(geometry(), BorderZone::Mode(m_resizeMode), m_pressGlobalPos, global,
                                    minimumSize(), maximumSize()));
    // geometry() already contains the steps made so far, so the start point moves along and each
    // call covers only the way since the last one.
    m_pressGlobalPos = global;
}

void NetworkAppViewBase::mouseReleaseEvent(QMouseEvent *event)
{
    emit mouseReleased(int(widgetId()), *event);
    m_pressPos = QPoint();
    // Besides ending the drag, this lets keepOnScreen correct the position again, which it does
    // not do during a resize.
    m_resizeMode = BorderZone::None;
    window()->unsetCursor();
    event->ignore();
}

void NetworkAppViewBase::updateFrameMargins()
{
    if (!m_mainLayout || !m_context)
        return;
    const DesignModel &design = m_context->designModel();
    const int outer = m_context->mmToPixelX(finiteOr0(design.value<double>(DesignFrameOuter)));
    const int embeddedFrame = m_context->mmToPixelX(finiteOr0(design.value<double>(DesignFrameEmbedded)));
    const int oneMm = m_context->mmToPixelX(1.0);
    // A free view with a frame gets the outer length plus 1 mm, an embedded one the embedded
    // length if its flag asks for it, and the rest 0. If the outer length and 1 mm are 4 pixels
    // each, the margin is 8, and the mouse finds a border of 7 pixels.
    const int margin = m_embedded ? (m_frameWhenEmbedded ? embeddedFrame : 0) : (m_hasFrame ? outer + oneMm : 0);
    m_mainLayout->setContentsMargins(margin, margin, margin, margin);
    if (m_header)
        m_header->recalculateElements();
    // Has to follow setContentsMargins, because it reads the margins back from the layout.
    updateInnerRect();
}

void NetworkAppViewBase::updatePalette()
{
    if (!m_context)
        return;
    ColorModel &colors = m_context->colorModel();
    QPalette p = palette();
    const auto all = [&p](QPalette::ColorRole role, const QColor &color) {
        for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
            p.setColor(group, role, color);
    };
    // Window and Base use one colour for the active and another for the inactive window; their
    // Disabled group keeps what the palette held before.
    p.setColor(QPalette::Active, QPalette::Window, colors.color(-1));
    p.setColor(QPalette::Inactive, QPalette::Window, colors.color(-124));
    all(QPalette::WindowText, colors.color(-7));
    p.setColor(QPalette::Active, QPalette::Base, colors.color(-1));
    p.setColor(QPalette::Inactive, QPalette::Base, colors.color(-124));
    all(QPalette::AlternateBase, colors.color(-1));
    p.setColor(QPalette::Active, QPalette::Text, colors.color(-7));
    all(QPalette::ToolTipBase, colors.color(-73));
    all(QPalette::ToolTipText, colors.color(-75));
    for (QPalette::ColorRole role : {QPalette::Light, QPalette::Midlight, QPalette::Mid, QPalette::Dark})
        all(role, colors.color(-1));
    all(QPalette::Shadow, Qt::black);
    setPalette(p);
    if (m_header) {
        m_header->updateElementColors();
        m_header->setPalette(p);
    }
    update();
}

void NetworkAppViewBase::processModelUpdate(GlobalContext::ContextModelType type)
{
    const auto titleFont = [this] {
        if (!m_header)
            return;
        // The constructor starts each header with font -8; the choice by kind takes effect with
        // the first font, configuration or design model that arrives.
        switch (m_windowKind) {
        case 1:
        case 5:
            m_header->setTitleFont(-2);
            break;
        case 3:
            m_header->setTitleFont(-11);
            break;
        case 4:
            m_header->setTitleFont(-16);
            break;
        default:
            m_header->setTitleFont(-8);
            break;
        }
    };
    switch (type) {
    case GlobalContext::Fonts:
    case GlobalContext::ClientConfiguration:
        titleFont();
        break;
    case GlobalContext::ElementDesign:
        updateFrameMargins();
        update();
        titleFont();
        break;
    case GlobalContext::Colors:
        updatePalette();
        break;
    default:
        break;
    }
}

void NetworkAppViewBase::processIconUpdate(const QString &iconName)
{
    // The signal comes for every icon the context receives, so all but the one the header names
    // are ignored. The window's own icon is not set here but in processUpdateWindowIcon, when the
    // header signals the change.
    if (!m_header || !m_context || m_header->tabName(QString()) != iconName)
        return;
    if (IconContainer *icons = m_context->getIconContainer())
        m_header->setIcon(icons->iconWithContext(iconName, m_context->getAppName(m_appId)));
}
