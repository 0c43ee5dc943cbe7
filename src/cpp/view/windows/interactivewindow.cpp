#include "view/windows/interactivewindow.h"

#include "engine/dynamiczwstyle.h"
#include "view/windows/contentwindowbase.h"
#include "view/windows/focusmanager.h"
#include "view/windows/interactivewindowheader.h"
#include "view/windows/itemviewfocusmanager.h"
#include "view/windows/layoutinterface.h"
#include "view/windows/overlaywidget.h"
#include "view/windows/searchcontrolinterface.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMetaObject>
#include <QMimeData>
#include <QMouseEvent>
#include <QPixmap>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <cmath>

namespace {

constexpr int BorderReach = 10;
constexpr quint8 DialogRecordNumber = 5;
constexpr quint8 NoHeaderRelayRecordNumber = 11;

bool hasSignal(const QObject *object, const char *signal)
{
    return object->metaObject()->indexOfSignal(QMetaObject::normalizedSignature(signal + 1)) >= 0;
}

} // namespace

InteractiveWindow::InteractiveWindow(ContentWindowBase *content, ZWQobject *package,
                                     QWidget *container, QWidget *parent)
    : QFrame(parent), AbstractWindowBase(content, container)
{
    setupWindow();
    if (m_content && package) {
        QString errMessage;
        m_content->processIncomingData(package, errMessage);
        updateHeaderVisibility();
    }
}

InteractiveWindow::InteractiveWindow(ContentWindowBase *content, QWidget *container,
                                     QWidget *parent)
    : QFrame(parent), AbstractWindowBase(content, container)
{
    setupWindow();
}

InteractiveWindow::~InteractiveWindow()
{
    if (m_overlay)
        m_overlay->deleteLater();
}

void InteractiveWindow::setupWindow()
{
    setAcceptDrops(true);
    m_layout = new QVBoxLayout(this); // owned by the window
    m_layout->setContentsMargins(0, 0, 0, 0);
    m_layout->setSpacing(0);
    setMouseTracking(true);
    setObjectName(QStringLiteral("Interactive Window ") + QString::number(widgetId()));

    m_header = new InteractiveWindowHeader(widgetId(), context(), false, this); // owned by the window
    m_header->setAppId(appId());
    if (m_content)
        m_content->setHeaderBar(m_header);
    const int recordNumber = windowRecordNumber();
    if (recordNumber != NoHeaderRelayRecordNumber)
        connect(m_header, &InteractiveWindowHeader::notifyHeaderButtonTriggered, this,
                &InteractiveWindow::sendEvent);
    // Help requests and the key records of a window whose key handling is off come complete
    // from the header; without this relay they would never reach the server.
    connect(m_header, &InteractiveWindowHeader::sendEvent, this, &InteractiveWindow::sendEvent);
    connect(m_header, &InteractiveWindowHeader::notyfyHeaderIconChanged, this,
            &InteractiveWindow::processUpdateWindowIcon);
    connect(m_header,
            QOverload<uint, QString, QString>::of(&InteractiveWindowHeader::notifyHeaderTextsChanged),
            this, &InteractiveWindow::processUpdateWindowText);
    connect(m_header,
            QOverload<uint, QString, QString>::of(&InteractiveWindowHeader::notifyHeaderTextsChanged),
            this, QOverload<uint, QString, QString>::of(&InteractiveWindow::titelUpdated));

    QWidget *contentWidget = m_content ? m_content->widget() : nullptr;
    if (contentWidget) {
        contentWidget->setParent(this);
        connectContent();
        if (recordNumber != DialogRecordNumber) {
            // The content takes the focus for the window, not the other way round: a list's
            // focus manager acts only on keys the list itself receives, so with the window
            // holding the focus the keys of a table window would reach no one.
            setFocusProxy(contentWidget);
            installEventFilter(contentWidget);
        }
    }
    setFrameShape(renderBorder() || renderBackground() ? QFrame::StyledPanel : QFrame::NoFrame);
    setContentsMargins(0, 0, 0, 0);
    m_layout->addWidget(m_header, 0);
    if (contentWidget) {
        m_layout->addWidget(contentWidget, 1);
        contentWidget->setMouseTracking(true);
    }
    m_header->setMouseTracking(true);
    if (m_content && m_content->isToolWindow()) {
        m_toolSpacer = new QSpacerItem(0, 0, QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
        m_layout->addItem(m_toolSpacer); // owned by the layout
    }
    m_dragPos = QPoint(-1, -1);
    m_overlay = new OverlayWidget(context(), this); // owned by the window
    m_overlay->raise();
    m_outsideArea = 0;
    if (GlobalContext *ctx = context()) {
        if (DynamicZWStyle *style = ctx->getStyle())
            setStyle(style);
    }
    setFocusPolicy(Qt::StrongFocus);
    updateContentMargins();
    m_header->updateElementFonts();
    setEmbedded(false);
    SearchControlInterface::connectSearchable(m_header, m_content ? m_content->object() : nullptr);
}

void InteractiveWindow::connectContent()
{
    QObject *content = m_content->object();
    const auto relay = [this, content](const char *signal, const char *target,
                                       Qt::ConnectionType type) {
        if (hasSignal(content, signal))
            connect(content, signal, this, target, type);
    };
    relay(SIGNAL(sendZwqObject(ZWQobject *)), SIGNAL(sendZwqObject(ZWQobject *)), Qt::DirectConnection);
    relay(SIGNAL(sendEvent(bcallTyp)), SIGNAL(sendEvent(bcallTyp)), Qt::AutoConnection);
    relay(SIGNAL(sendData(NetworkPackageGroupe)), SIGNAL(sendData(NetworkPackageGroupe)),
          Qt::DirectConnection);
    relay(SIGNAL(showIssue(InteractionModel)), SIGNAL(showIssue(InteractionModel)), Qt::AutoConnection);
    relay(SIGNAL(notifyToCloseWindow(uint, bool)), SIGNAL(removeWindow(uint, bool)), Qt::DirectConnection);
    relay(SIGNAL(makeImportantWindow(uint)), SIGNAL(selectWidgetInTab(uint)), Qt::AutoConnection);
    relay(SIGNAL(showWindow()), SLOT(processShow()), Qt::DirectConnection);
    relay(SIGNAL(hideWindow()), SLOT(processHide()), Qt::DirectConnection);
    relay(SIGNAL(sizeChanged()), SIGNAL(sizeChanged()), Qt::DirectConnection);
    relay(SIGNAL(resizeWindow()), SLOT(processResize()), Qt::DirectConnection);
    relay(SIGNAL(notifyShowOverlayPicture(QString, bool, uint)),
          SLOT(processShowOverlayPicture(QString, bool, uint)), Qt::AutoConnection);
    relay(SIGNAL(notifyHideOverlayPicture()), SLOT(processHideOverlayPicture()), Qt::AutoConnection);
    relay(SIGNAL(modelChanged(GlobalContext::ContextModelType)),
          SLOT(processModelUpdate(GlobalContext::ContextModelType)), Qt::AutoConnection);
}

void InteractiveWindow::updateContentMargins()
{
    int margin = 0;
    GlobalContext *ctx = context();
    if ((!m_embedded || hasFrameWhenEmbedded()) && ctx)
        margin = ctx->mmToPixel(AbstractWindowBase::frameWidth(), true);
    m_layout->setContentsMargins(margin, margin, margin, margin);
}

QSize InteractiveWindow::addDecorations(QSize size, bool minimum) const
{
    GlobalContext *ctx = context();
    const int extent = ctx ? ctx->scrollBarExtent(true) : 0;
    const int frame = ctx ? ctx->mmToPixel(AbstractWindowBase::frameWidth(), true) : 0;
    const int flags = m_header ? m_header->headerFlags() : 0;
    bool withHeader;
    if (minimum)
        withHeader = (flags & CustomHeaderBarInterface::ShownOutsideTabs)
            || ((flags & CustomHeaderBarInterface::ShownInsideTabs) && m_embedded);
    else
        withHeader = ((flags & CustomHeaderBarInterface::ShownOutsideTabs) && !m_embedded)
            || ((flags & CustomHeaderBarInterface::ShownInsideTabs) && m_embedded);
    if (withHeader && m_header)
        size.rheight() += minimum ? m_header->minimumSizeHint().height() : m_header->sizeHint().height();
    const int bars = m_content ? m_content->visibleScrollBars() : 0;
    if (bars == 1 || bars == 3)
        size.rheight() += extent;
    if (bars == 2 || bars == 3)
        size.rwidth() += extent;
    if (renderBorder())
        size += QSize(2 * frame, 2 * frame);
    return size;
}

QSize InteractiveWindow::sizeHint() const
{
    if (!m_content)
        return QFrame::sizeHint();
    return addDecorations(m_content->sizeHint(), false);
}

QSize InteractiveWindow::minimumSizeHint() const
{
    if (isUsable(storedMinimumSizeHint()))
        return storedMinimumSizeHint();
    if (!m_content)
        return QFrame::minimumSizeHint();
    return m_content->minimumSizeHint();
}

void InteractiveWindow::processResize()
{
    if (!m_content)
        return;
    setStoredMinimumSizeHint(addDecorations(m_content->minimumSizeHint(), true));
    updateGeometry();
}

void InteractiveWindow::requestClose()
{
    emit sendEvent(ContentWindowBase::closeRequest(widgetId(), m_content ? m_content->eventSourceType() : 0));
}

int InteractiveWindow::windowRecordNumber() const
{
    const char *record = windowRecord();
    return record ? quint8(record[5]) : 0;
}

void InteractiveWindow::setWindowCursor(Qt::CursorShape shape)
{
    setCursor(shape);
    if (m_header)
        m_header->setCursor(shape);
    if (m_content)
        m_content->setContentCursor(shape);
}

void InteractiveWindow::unsetWindowCursor()
{
    unsetCursor();
    if (m_header)
        m_header->unsetCursor();
    if (m_content)
        m_content->unsetContentCursor();
}

void InteractiveWindow::setEmbedded(bool embedded)
{
    AbstractWindowBase::setEmbedded(embedded);
    updateContentMargins();
}

bool InteractiveWindow::processIncomingData(ZWQobject *package, QString &errMessage)
{
    if (!m_content) {
        errMessage = QStringLiteral("Interactive Window %1: no content").arg(widgetId());
        return false;
    }
    return m_content->processIncomingData(package, errMessage);
}

bool InteractiveWindow::takeFocus(Qt::FocusReason reason)
{
    if (m_overlay) {
        m_overlay->showFocusSign(true);
        m_overlay->setVisible(true);
        m_overlay->resize(size());
        m_overlay->raise();
        m_overlay->repaint();
    }
    GlobalContext *ctx = context();
    if (m_parentLayoutType != krsGlobals::TabLayout && ctx && ctx->krsCon().focusKeepInGroup()) {
        setFocus(reason);
        return true;
    }
    return focusInside(reason == Qt::BacktabFocusReason ? FocusInterface::SearchBackward
                                                        : FocusInterface::SearchForward);
}

bool InteractiveWindow::focusInside(FocusInterface::SearchParameters params)
{
    return m_content && m_content->focusInside(params);
}

FocusManager *InteractiveWindow::focusManager() const
{
    return m_content ? m_content->focusManager() : nullptr;
}

void InteractiveWindow::installFocusFilter(QObject *filter)
{
    installEventFilter(filter);
    if (m_content && m_content->widget()) {
        QWidget *content = m_content->widget();
        content->installEventFilter(filter);
        // A list's own manager, or the content's own key handling, stays installed last, so it
        // sees the keys before the window's.
        QObject *own = content->findChild<ItemViewFocusManager *>(QString(), Qt::FindDirectChildrenOnly);
        if (!own)
            own = m_content->ownKeyFilter();
        if (own) {
            content->removeEventFilter(own);
            content->installEventFilter(own);
        }
    }
}

bool InteractiveWindow::processFocusKey(uint keyFunction)
{
    FocusManager *manager = focusManager();
    return manager && manager->processKeyFunction(int(keyFunction), nullptr);
}

void InteractiveWindow::processShortCut()
{
}

void InteractiveWindow::processHide()
{
    hide();
}

void InteractiveWindow::processShow()
{
    makeVisible();
    processResize();
}

void InteractiveWindow::processUpdateWindowText()
{
    AbstractWindowBase::processUpdateWindowText();
}

void InteractiveWindow::processUpdateWindowIcon()
{
    AbstractWindowBase::processUpdateWindowIcon();
    if (m_header)
        emit titelUpdated(widgetId(), m_header->titelText(), m_header->titelTooltip());
}

void InteractiveWindow::processShowOverlayPicture(QString icoName, bool defaultIcon, uint delay)
{
    AbstractWindowBase::processShowOverlayPicture(icoName, defaultIcon, delay);
}

void InteractiveWindow::processHideOverlayPicture()
{
    AbstractWindowBase::processHideOverlayPicture();
}

void InteractiveWindow::processModelUpdate(GlobalContext::ContextModelType type)
{
    if (type == GlobalContext::ClientConfiguration || type == GlobalContext::Fonts) {
        if (m_header)
            m_header->updateElementFonts();
    } else if (type == GlobalContext::ElementDesign) {
        updateContentMargins();
    }
}

void InteractiveWindow::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    const bool tool = m_content && m_content->isToolWindow() && m_toolSpacer;
    if (w != 0 && h != 0 && m_content) {
        if (tool)
            m_layout->removeItem(m_toolSpacer);
        const double wide = double(w) / double(h);
        const double high = double(h) / double(w);
        if (m_content->orientation() == Qt::Horizontal)
            m_content->setOrientation(wide < 0.9 ? Qt::Vertical : Qt::Horizontal);
        else
            m_content->setOrientation(high < 0.9 ? Qt::Horizontal : Qt::Vertical);
        if (tool)
            m_layout->addItem(m_toolSpacer);
    }
    if (isDialog())
        qDebug().noquote() << "InteractiveWinDialog: id: " << widgetId() << " w:" << w << "h:" << h;
    QFrame::resizeEvent(event);
    if (m_overlay)
        m_overlay->resize(event->size());
    const QMargins margins = m_layout->contentsMargins();
    const QRect frame = frameRect();
    m_clientRect = QRect(frame.x() + margins.left(), frame.y() + margins.top(),
                         frame.width() - margins.right() - 1 - margins.left(),
                         frame.height() - margins.bottom() - 1 - margins.top());
    if (tool)
        m_content->setToolSize(m_clientRect.size());
}

void InteractiveWindow::mousePressEvent(QMouseEvent *event)
{
    if (m_embedded || m_appViewFlag) {
        event->ignore();
        return;
    }
    m_pressLocal = event->pos();
    m_lastGlobal = event->globalPos();
    m_resizeMode = 0;
    if (isDialog() && frameRect().contains(event->pos()) && !m_clientRect.contains(event->pos())) {
        switch (cursor().shape()) {
        case Qt::SizeVerCursor:
            m_resizeMode = 1;
            break;
        case Qt::SizeHorCursor:
            m_resizeMode = 2;
            break;
        case Qt::SizeBDiagCursor:
            m_resizeMode = 3;
            break;
        case Qt::SizeFDiagCursor:
            m_resizeMode = 4;
            break;
        default:
            break;
        }
    }
    m_dragArmed = event->button() == Qt::LeftButton && m_liftRect.contains(event->pos());
    if (m_dragArmed)
        m_pressPos = event->pos();
    event->accept();
}

void InteractiveWindow::updateBorderCursor(const QPoint &pos)
{
    const QRect r = rect();
    if (!r.contains(pos))
        return;
    if (m_clientRect.contains(pos)) {
        if (m_resizeMode == 0)
            window()->unsetCursor();
        return;
    }
    const double q = double(r.top() - r.bottom()) / double(r.left() - r.right());
    const double rr = double(r.top() - r.bottom()) / double(r.right() - r.left());
    const double h = r.height();
    const double x = pos.x();
    const double y = pos.y();
    Qt::CursorShape shape;
    if (x * q > y && y < h + x * rr) { // top
        shape = x < r.left() + BorderReach ? Qt::SizeFDiagCursor
            : x > r.right() - BorderReach  ? Qt::SizeBDiagCursor
                                           : Qt::SizeVerCursor;
    } else if (x * q > y) { // right
        shape = y < r.top() + BorderReach  ? Qt::SizeBDiagCursor
            : y > r.bottom() - BorderReach ? Qt::SizeFDiagCursor
                                           : Qt::SizeHorCursor;
    } else if (y >= h + x * rr) { // bottom
        shape = x < r.left() + BorderReach ? Qt::SizeBDiagCursor
            : x > r.right() - BorderReach  ? Qt::SizeFDiagCursor
                                           : Qt::SizeVerCursor;
    } else { // left
        shape = y < r.top() + BorderReach  ? Qt::SizeFDiagCursor
            : y > r.bottom() - BorderReach ? Qt::SizeBDiagCursor
                                           : Qt::SizeHorCursor;
    }
    setWindowCursor(shape);
}

void InteractiveWindow::moveOrResizeDialog(QMouseEvent *event)
{
    const QPoint global = event->globalPos();
    if (m_resizeMode != 0) {
        if (global == m_lastGlobal)
            return;
        const int dx = m_lastGlobal.x() - global.x();
        const int dy = m_lastGlobal.y() - global.y();
        int w = width();
        int h = height();
        const QPoint centre = frameGeometry().center();
        const QPoint lastInParent = parentWidget() ? parentWidget()->mapFromGlobal(m_lastGlobal) : m_lastGlobal;
        const QPoint globalInParent = parentWidget() ? parentWidget()->mapFromGlobal(global) : global;
        const bool above = lastInParent.y() < centre.y();
        const bool leftOf = lastInParent.x() < centre.x();
        switch (m_resizeMode) {
        case 1:
            if (above) {
                move(x(), globalInParent.y());
                h += dy;
            } else {
                h -= dy;
            }
            break;
        case 2:
            if (leftOf) {
                move(globalInParent.x(), y());
                w += dx;
            } else {
                w -= dx;
            }
            break;
        case 3:
            if (above) {
                move(x(), globalInParent.y());
                h += dy;
                w -= dx;
            } else {
                move(globalInParent.x(), y());
                h -= dy;
                w += dx;
            }
            break;
        default:
            if (above) {
                move(globalInParent);
                w += dx;
                h += dy;
            } else {
                w -= dx;
                h -= dy;
            }
            break;
        }
        resize(w, h);
        m_lastGlobal = global;
        return;
    }
    setWindowCursor(Qt::SizeAllCursor);
    const QPoint target = global - m_pressLocal;
    move(parentWidget() ? parentWidget()->mapFromGlobal(target) : target);
}

void InteractiveWindow::mouseMoveEvent(QMouseEvent *event)
{
    if (m_embedded || m_appViewFlag) {
        event->ignore();
        return;
    }
    if (event->buttons() == Qt::NoButton) {
        if (isDialog())
            updateBorderCursor(event->pos());
        return;
    }
    if (!(event->buttons() & Qt::LeftButton))
        return;
    if (isDialog() && !m_dragArmed) {
        moveOrResizeDialog(event);
        return;
    }
    if (m_dragArmed) {
        const QPoint distance = event->pos() - m_pressPos;
        if (distance.manhattanLength() >= QApplication::startDragDistance())
            startWindowDrag();
    }
}

QObject *InteractiveWindow::layoutObject() const
{
    QWidget *parent = parentWidget();
    return dynamic_cast<LayoutInterface *>(parent) ? parent : nullptr;
}

void InteractiveWindow::startWindowDrag()
{
    if (m_overlay)
        m_overlay->hide();
    QPixmap picture(size());
    render(&picture, QPoint(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
    if (m_overlay)
        m_overlay->show();
    hide();
    QObject *layout = layoutObject();
    if (auto *layoutInterface = dynamic_cast<LayoutInterface *>(parentWidget())) {
        setSizeFactor(layoutInterface->sizeFactor(
            layoutInterface->indexOfChild(widgetId(), krsGlobals::WindowWidget)));
        QMetaObject::invokeMethod(layout, "notifyWidgetDragged", Qt::DirectConnection);
    }
    auto *drag = new QDrag(this); // deleted by Qt once the drag ends
    GlobalContext *ctx = context();
    const QSize screen = ctx ? ctx->getScreenPixelSize() : QSize();
    drag->setPixmap(dragPicture(picture, screen));
    drag->setMimeData(dragData(appId(), krsGlobals::WindowWidget, widgetId()));
    const Qt::DropAction action = drag->exec(Qt::MoveAction);
    if (action != Qt::MoveAction) {
        if (layout)
            QMetaObject::invokeMethod(layout, "notifyWidgetDropped", Qt::DirectConnection,
                                      Q_ARG(QWidget *, this), Q_ARG(QWidget *, this),
                                      Q_ARG(krsGlobals::DropArea, krsGlobals::NoDropArea),
                                      Q_ARG(bool, m_outsideArea != 0));
        show();
    }
    m_dragArmed = false;
}

void InteractiveWindow::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_appViewFlag) {
        event->ignore();
        return;
    }
    m_dragArmed = false;
    m_pressLocal = QPoint(0, 0);
    m_resizeMode = 0;
    window()->unsetCursor();
    QFrame::mouseReleaseEvent(event);
}

void InteractiveWindow::dragEnterEvent(QDragEnterEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (event->source() == this || m_embedded || !(event->possibleActions() & Qt::MoveAction)
        || !data->hasFormat(MimeWidgetType) || !data->hasFormat(MimeAppId)
        || data->data(MimeWidgetType).toInt() == krsGlobals::ApplicationViewWidget
        || data->data(MimeAppId).toInt() != appId()) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    update();
    m_dragPos = event->pos();
    if (auto *source = dynamic_cast<MovableWidgetInterface *>(event->source()))
        m_excludedAreas = source->excludedDropAreas();
    if (m_overlay)
        m_overlay->update();
}

void InteractiveWindow::dragMoveEvent(QDragMoveEvent *event)
{
    if (event->source() == this || !(event->possibleActions() & Qt::MoveAction) || m_embedded)
        return;
    m_dragPos = event->pos();
    auto *layout = dynamic_cast<LayoutInterface *>(parentWidget());
    const int area = hitTest(m_dragPos);
    const bool inEdgeZone = m_viewportRect.contains(m_dragPos) && !m_innerRect.contains(m_dragPos)
        && (area & m_dropAreas);
    if (inEdgeZone && layout && m_outsideArea == 0) {
        m_outsideArea = area;
        layout->processDragEnterOutsideArea(krsGlobals::DropArea(area));
    } else if (!inEdgeZone && m_outsideArea != 0) {
        m_outsideArea = 0;
        if (layout)
            layout->processDragLeaveOutsideArea(krsGlobals::NoDropArea);
    }
    event->acceptProposedAction();
    update();
    if (m_overlay)
        m_overlay->update();
}

void InteractiveWindow::dragLeaveEvent(QDragLeaveEvent *event)
{
    event->accept();
    m_excludedAreas = 0;
    if (m_outsideArea != 0) {
        if (auto *layout = dynamic_cast<LayoutInterface *>(parentWidget()))
            layout->processDragLeaveOutsideArea(krsGlobals::DropArea(m_outsideArea));
    }
    m_outsideArea = 0;
    m_dragPos = QPoint(-1, -1);
    update();
    if (m_overlay)
        m_overlay->update();
}

void InteractiveWindow::dropEvent(QDropEvent *event)
{
    if (event->source() == this || !(event->possibleActions() & Qt::MoveAction)
        || !event->mimeData()->hasFormat(MimeWidgetId))
        return;
    m_dragPos = QPoint(-1, -1);
    if (m_overlay)
        m_overlay->update();
    event->setDropAction(Qt::MoveAction);
    event->accept();
    auto *source = qobject_cast<QWidget *>(event->source());
    QObject *layout = layoutObject();
    if (source && layout)
        QMetaObject::invokeMethod(layout, "notifyWidgetDropped", Qt::DirectConnection,
                                  Q_ARG(QWidget *, source), Q_ARG(QWidget *, this),
                                  Q_ARG(krsGlobals::DropArea, krsGlobals::DropArea(m_hoveredArea)),
                                  Q_ARG(bool, m_outsideArea != 0));
}

void InteractiveWindow::leaveEvent(QEvent *event)
{
    m_outsideArea = 0;
    QFrame::leaveEvent(event);
}

void InteractiveWindow::closeEvent(QCloseEvent *event)
{
    if (isDialog() && m_content) {
        m_content->sendCloseRequest();
        m_shown = false;
    }
    QFrame::closeEvent(event);
}
