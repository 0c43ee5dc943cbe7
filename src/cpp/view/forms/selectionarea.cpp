#include "view/forms/selectionarea.h"

#include "model/colormodel.h"
#include "model/designmodel.h"
#include "records/bceeventtyp.h"
#include "records/bcgpos.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/windows/zwqeevent.h"

#include <QApplication>
#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <cstring>

namespace {

constexpr int HandleOptionsByte = 21;
constexpr int SelectionOptionsByte = 22;
constexpr int LayevnrOffset = 12;
constexpr int SelberolOffset = 104;
constexpr quint8 HandleMove = 0x01;
constexpr quint8 HandleSides = 0x02;
constexpr quint8 HandleTopBottom = 0x04;
constexpr quint8 HandleCorners = 0x08;
constexpr quint8 MillimetreSelection = 0x02;
constexpr int FrameColorIndex = -91;
constexpr int FillColorIndex = -79;
// The design's line width (millimetres), the frame of the area.
constexpr int DesignLineWidth = 320;
constexpr double HandleSideMm = 2.0;

template <typename T>
T recordValue(const QByteArray &record, int offset)
{
    T value{};
    if (offset + int(sizeof(T)) <= record.size())
        std::memcpy(&value, record.constData() + offset, sizeof(T));
    return value;
}

} // namespace

SelectionArea::SelectionArea(const QRect &rect, GlobalContext *context, const Block &topLeft,
                             const Block &bottomRight, GElement *topLeftElement,
                             GElement *bottomRightElement, const QByteArray &record,
                             int windowNumber, QWidget *parent)
    : QWidget(parent), m_windowNumber(windowNumber), m_context(context),
      m_startTopLeft(topLeft), m_startBottomRight(bottomRight), m_topLeft(topLeft),
      m_bottomRight(bottomRight), m_topLeftElement(topLeftElement),
      m_bottomRightElement(bottomRightElement), m_record(record)
{
    m_record.resize(RecordSize);
    setAutoFillBackground(false);
    updateColors();
    updateFrameWidth();
    m_mode = Move;
    if (isMovable())
        setCursor(Qt::OpenHandCursor);
    setMouseTracking(true);
    if (parent)
        parent->installEventFilter(this);
    setGeometryRect(rect);
    show();
}

SelectionArea::~SelectionArea() = default;

quint8 SelectionArea::handleOptions() const
{
    return recordValue<quint8>(m_record, HandleOptionsByte);
}

bool SelectionArea::isMillimetreSelection() const
{
    return recordValue<quint8>(m_record, SelectionOptionsByte) & MillimetreSelection;
}

bool SelectionArea::isMovable() const
{
    return handleOptions() & HandleMove;
}

void SelectionArea::updateColors()
{
    if (!m_context)
        return;
    m_frameColor = m_context->colorModel().color(FrameColorIndex, -1);
    m_fillColor = m_context->colorModel().color(FillColorIndex, -1);
    update();
}

int SelectionArea::updateFrameWidth()
{
    if (m_context)
        m_frameWidth = m_context->mmToPixel(
            m_context->designModel().value<double>(DesignLineWidth), true);
    return m_frameWidth;
}

void SelectionArea::setGeometryRect(const QRect &rect)
{
    if (isMillimetreSelection()) {
        m_inner = QRect(1, 1, rect.width(), rect.height());
        m_outer = QRect(0, 0, rect.width() + 2 * m_frameWidth, rect.height() + 2 * m_frameWidth);
        setGeometry(rect.x() - m_frameWidth, rect.y() - m_frameWidth, m_outer.width(),
                    m_outer.height());
    } else {
        setGeometry(rect);
        m_inner = QRect(0, 0, rect.width() - m_frameWidth, rect.height() - m_frameWidth);
        m_outer = QRect(0, 0, rect.width(), rect.height());
    }
    takeSnapshot();
}

void SelectionArea::takeSnapshot()
{
    auto *grid = parentWidget();
    if (!grid || m_inner.width() <= 0 || m_inner.height() <= 0) {
        m_snapshot = QPixmap();
        return;
    }
    m_snapshot = QPixmap(m_inner.size());
    m_snapshot.fill(Qt::transparent);
    // The area itself would cover what it shows while dragged.
    const bool visible = isVisible();
    setVisible(false);
    grid->render(&m_snapshot, QPoint(), QRegion(m_inner.translated(pos())),
                 QWidget::DrawWindowBackground | QWidget::DrawChildren);
    setVisible(visible);
}

void SelectionArea::setSelection(const Block &topLeft, const Block &bottomRight,
                                 GElement *topLeftElement, GElement *bottomRightElement)
{
    m_topLeft = topLeft;
    m_bottomRight = bottomRight;
    m_topLeftElement = topLeftElement;
    m_bottomRightElement = bottomRightElement;
}

void SelectionArea::forgetElement(GElement *element)
{
    if (m_topLeftElement == element)
        m_topLeftElement = nullptr;
    if (m_bottomRightElement == element)
        m_bottomRightElement = nullptr;
}

void SelectionArea::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setPen(QPen(m_frameColor, m_frameWidth));
    painter.setOpacity(0.5);
    if (m_dragging && !m_snapshot.isNull())
        painter.drawPixmap(m_inner, m_snapshot);
    painter.fillRect(m_inner, m_fillColor);
    painter.setOpacity(1.0);
    painter.setBrush(Qt::NoBrush);
    painter.drawRect(0, 0, width() - m_frameWidth, height() - m_frameWidth);

    for (QRectF &handle : m_handles)
        handle = QRectF();
    const double s = m_context ? m_context->mmToPixelXF(HandleSideMm) : 8.0;
    const double w = width();
    const double h = height();
    const quint8 options = handleOptions();
    if (options & HandleSides) {
        m_handles[LeftEdge] = QRectF(0, (h - s) / 2, s, s);
        m_handles[RightEdge] = QRectF(w - s, (h - s) / 2, s, s);
    }
    if (options & HandleTopBottom) {
        m_handles[TopEdge] = QRectF((w - s) / 2, 0, s, s);
        m_handles[BottomEdge] = QRectF((w - s) / 2, h - s, s, s);
    }
    if (options & HandleCorners) {
        m_handles[TopLeft] = QRectF(0, 0, s, s);
        m_handles[BottomLeft] = QRectF(0, h - s, s, s);
        m_handles[TopRight] = QRectF(w - s, 0, s, s);
        m_handles[BottomRight] = QRectF(w - s, h - s, s, s);
    }
    for (const QRectF &handle : m_handles) {
        if (!handle.isEmpty())
            painter.fillRect(handle, m_frameColor);
    }
}

void SelectionArea::setModeCursor()
{
    switch (m_mode) {
    case LeftEdge:
    case RightEdge:
        setCursor(Qt::SizeHorCursor);
        break;
    case TopEdge:
    case BottomEdge:
        setCursor(Qt::SizeVerCursor);
        break;
    case TopLeft:
    case BottomRight:
        setCursor(Qt::SizeFDiagCursor);
        break;
    case BottomLeft:
    case TopRight:
        setCursor(Qt::SizeBDiagCursor);
        break;
    default:
        setCursor(Qt::OpenHandCursor);
        break;
    }
}

void SelectionArea::mousePressEvent(QMouseEvent *event)
{
    QWidget::mousePressEvent(event);
    m_pressed = true;
    if (isMovable())
        m_pressPoint = event->pos();
    event->accept();
}

void SelectionArea::resizeBy(int mode, const QPoint &point)
{
    QRect r = geometry();
    if (mode == LeftEdge || mode == TopLeft || mode == BottomLeft)
        r.setLeft(r.x() + point.x());
    if (mode == TopEdge || mode == TopLeft || mode == TopRight)
        r.setTop(r.y() + point.y());
    if (mode == RightEdge || mode == TopRight || mode == BottomRight)
        r.setWidth(point.x());
    if (mode == BottomEdge || mode == BottomLeft || mode == BottomRight)
        r.setHeight(point.y());
    m_inner = QRect(1, 1, r.width() - 2 * m_frameWidth, r.height() - 2 * m_frameWidth);
    m_outer = QRect(0, 0, r.width(), r.height());
    setGeometry(r);
    m_resized = true;
}

void SelectionArea::mouseMoveEvent(QMouseEvent *event)
{
    if (event->buttons() == Qt::NoButton) {
        m_mode = Move;
        for (int i = 0; i < 8; ++i) {
            if (m_handles[i].contains(event->pos())) {
                m_mode = i;
                break;
            }
        }
        setModeCursor();
        return;
    }
    if (m_mode == Move) {
        // Only a movable area is dragged: without the move option no press point is known.
        if (!isMovable() || !m_pressed)
            return;
        if ((event->pos() - m_pressPoint).manhattanLength() >= QApplication::startDragDistance())
            startDrag();
        return;
    }
    resizeBy(m_mode, event->pos());
}

void SelectionArea::startDrag()
{
    m_dragging = true;
    m_pressed = false;
    takeSnapshot();
    auto *mime = new QMimeData; // owned by the drag
    mime->setData(QStringLiteral("application/startBerOL"), QByteArray::number(m_startTopLeft.cell));
    mime->setData(QStringLiteral("application/startBerUR"),
                  QByteArray::number(m_startBottomRight.cell));
    mime->setData(QStringLiteral("application/absDragStartOLPos.x"), QByteArray::number(x()));
    mime->setData(QStringLiteral("application/absDragStartOLPos.y"), QByteArray::number(y()));
    mime->setData(QStringLiteral("application/absDragStartMausPos.x"),
                  QByteArray::number(m_pressPoint.x() + x()));
    mime->setData(QStringLiteral("application/absDragStartMausPos.y"),
                  QByteArray::number(m_pressPoint.y() + y()));
    auto *drag = new QDrag(this); // deleted by Qt when the drag ends
    drag->setMimeData(mime);
    drag->exec(Qt::MoveAction);
    m_dragging = false;
    update();
}

bool SelectionArea::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != parentWidget() || event->type() != QEvent::KeyPress)
        return QWidget::eventFilter(watched, event);
    if (m_mode >= TopLeft && m_mode <= BottomRight)
        return true;
    const int key = static_cast<QKeyEvent *>(event)->key();
    if (key == Qt::Key_Return) {
        m_resized = false;
        m_pressed = true;
        const QPoint at = mapFromGlobal(QCursor::pos());
        QCoreApplication::postEvent(
            this, new QMouseEvent(QEvent::MouseButtonRelease, at, mapToGlobal(at), Qt::LeftButton,
                                  Qt::NoButton, Qt::NoModifier));
        return true;
    }
    if (key != Qt::Key_Left && key != Qt::Key_Right && key != Qt::Key_Up && key != Qt::Key_Down)
        return false;
    const int dx = key == Qt::Key_Left ? -1 : key == Qt::Key_Right ? 1 : 0;
    const int dy = key == Qt::Key_Up ? -1 : key == Qt::Key_Down ? 1 : 0;
    switch (m_mode) {
    case Move:
        move(x() + dx, y() + dy);
        break;
    case LeftEdge:
        if (dx != 0)
            resizeBy(LeftEdge, QPoint(dx, 0));
        m_resized = true;
        break;
    case RightEdge:
        if (dx != 0)
            resizeBy(RightEdge, QPoint(width() + dx, 0));
        m_resized = true;
        break;
    case TopEdge:
        if (dy != 0)
            resizeBy(TopEdge, QPoint(0, dy));
        m_resized = true;
        break;
    case BottomEdge:
        if (dy != 0)
            resizeBy(BottomEdge, QPoint(0, height() + dy));
        m_resized = true;
        break;
    default:
        break;
    }
    return true;
}

void SelectionArea::mouseReleaseEvent(QMouseEvent *event)
{
    QWidget::mouseReleaseEvent(event);
    if (m_resized) {
        m_resized = false;
        event->accept();
        return;
    }
    if (!m_pressed)
        return;
    m_pressed = false;
    auto *record = new ZWQeevent; // owned by the receiver
    record->setMousePress(m_windowNumber, event);
    record->setMouseRelease(m_windowNumber, event);
    bceeventTyp &fields = record->fields();
    fields.evtyp = SelectionSourceType;
    fields.mstat = 0;
    if (isMillimetreSelection()) {
        const QRect r = geometry();
        if (m_context) {
            fields.x1 = m_context->pixelToMmX(r.left() + m_frameWidth);
            fields.y1 = m_context->pixelToMmY(r.top() + m_frameWidth);
            fields.x2 = m_context->pixelToMmX(r.right() - m_frameWidth);
            fields.y2 = m_context->pixelToMmY(r.bottom() - m_frameWidth);
        }
        fields.evsub = fields.evsub2 = qint32(recordValue<quint32>(m_record, SelberolOffset));
        fields.parlayevnr = fields.parlayevnr2 = recordValue<qint32>(m_record, LayevnrOffset);
    } else {
        fields.x1 = m_topLeft.x;
        fields.y1 = m_topLeft.y;
        fields.x2 = m_bottomRight.x;
        fields.y2 = m_bottomRight.y;
        if (m_topLeftElement) {
            fields.evsub = m_topLeftElement->gpos()->evsub;
            fields.parlayevnr = m_topLeftElement->gpos()->parlayevnr;
            if (m_bottomRightElement) {
                fields.evsub2 = m_bottomRightElement->gpos()->evsub;
                fields.parlayevnr2 = m_bottomRightElement->gpos()->parlayevnr;
            } else {
                fields.evsub2 = qint32(m_bottomRight.cell);
            }
        } else {
            fields.evsub = qint32(m_topLeft.cell);
            fields.evsub2 = qint32(m_bottomRight.cell);
        }
    }
    emit sendZwqObject(record);
    event->accept();
}
