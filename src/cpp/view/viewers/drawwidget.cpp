#include "view/viewers/drawwidget.h"

#include "engine/zwrenderer.h"
#include "model/colormodel.h"
#include "model/iconimagereader.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/viewers/cut.h"
#include "view/viewers/fill.h"
#include "view/viewers/line.h"
#include "view/viewers/muster.h"
#include "view/viewers/paintsettings.h"
#include "view/viewers/paste.h"
#include "view/viewers/point.h"
#include "view/viewers/rahmen.h"
#include "view/viewers/rect.h"
#include "view/viewers/resize.h"
#include "view/viewers/symbol.h"
#include "view/viewers/text.h"
#include "view/viewers/transform.h"

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QUndoStack>

#include <algorithm>
#include <cstring>

namespace {

constexpr int CanvasCheckerSide = 30;
// Offsets of position and size (four doubles, millimetres) in the three renderer records.
constexpr int PatternPlace = 64;
constexpr int FramePlace = 80;
constexpr int SymbolPlace = 72;
constexpr int PatternRadius = 32;
constexpr int FrameRadius = 40;
constexpr int FrameWidthOffset = 48;

bool drawsShape(int kind)
{
    return kind == DrawCommand::LineKind || (kind >= DrawCommand::RectKind && kind <= DrawCommand::SymbolKind)
        || kind == PaintSettings::Select || kind == DrawCommand::TextKind;
}

bool isFunctionKind(int kind)
{
    return kind >= DrawCommand::MusterKind && kind <= DrawCommand::SymbolKind;
}

template <typename T>
T canvasValue(const QByteArray &record, int offset)
{
    T value{};
    if (offset >= 0 && offset + int(sizeof value) <= record.size())
        std::memcpy(&value, record.constData() + offset, sizeof value);
    return value;
}

template <typename T>
void setCanvasValue(QByteArray &record, int offset, T value)
{
    if (offset >= 0 && offset + int(sizeof value) <= record.size())
        std::memcpy(record.data() + offset, &value, sizeof value);
}

int placeOffset(int kind)
{
    switch (kind) {
    case DrawCommand::MusterKind:
        return PatternPlace;
    case DrawCommand::RahmenKind:
        return FramePlace;
    default:
        return SymbolPlace;
    }
}

} // namespace

DrawWidget::DrawWidget(GlobalContext *context, QUndoStack *stack, PaintSettings *settings, QWidget *parent)
    : QWidget(parent), m_context(context), m_stack(stack), m_settings(settings)
{
    if (m_settings) {
        m_functionMode = m_settings->drawFunc();
        m_kind = m_functionMode ? m_settings->function() : m_settings->tool();
        m_color = m_settings->color();
    }
    if (m_context)
        m_renderer = m_context->getRenderer();
    setMouseTracking(true);
    setFocusPolicy(Qt::ClickFocus);
    if (m_stack)
        connect(m_stack, &QUndoStack::indexChanged, this, qOverload<>(&QWidget::update));
    setDesignColors();
}

DrawWidget::~DrawWidget() = default;

void DrawWidget::setDesignColors()
{
    QColor light(Qt::lightGray);
    QColor dark(Qt::darkGray);
    m_gridColor = Qt::black;
    if (m_context && m_context->hasModel(GlobalContext::Colors)) {
        m_gridColor = m_context->colorModel().color(-60);
        light = m_context->colorModel().color(-55);
        dark = m_context->colorModel().color(-53);
    }
    m_checkerboard = QPixmap(CanvasCheckerSide, CanvasCheckerSide);
    QPainter painter(&m_checkerboard);
    const int half = CanvasCheckerSide / 2;
    painter.fillRect(0, 0, half, half, light);
    painter.fillRect(half, 0, half, half, dark);
    painter.fillRect(0, half, half, half, dark);
    painter.fillRect(half, half, half, half, light);
    update();
}

int DrawWidget::pixelOf(int v) const
{
    const int f = std::max(1, m_pixelFactor);
    if (v <= 0)
        return -1;
    const int i = (v - 1) / f;
    return i <= m_iconSize ? i : -1;
}

int DrawWidget::heldAt(int v) const
{
    const int f = std::max(1, m_pixelFactor);
    return int(f * pixelOf(v) + f * 0.5);
}

QPoint DrawWidget::held(const QPoint &widgetPoint) const
{
    return QPoint(heldAt(widgetPoint.x()), heldAt(widgetPoint.y()));
}

QPoint DrawWidget::pixelAt(const QPoint &widgetPoint) const
{
    return QPoint(pixelOf(widgetPoint.x()), pixelOf(widgetPoint.y()));
}

QPoint DrawWidget::centreOf(const QPoint &pixel) const
{
    const int f = std::max(1, m_pixelFactor);
    return QPoint(int(f * pixel.x() + f * 0.5), int(f * pixel.y() + f * 0.5));
}

QRect DrawWidget::pixelArea() const
{
    const QRect shape = m_shape.normalized();
    return QRect(pixelAt(shape.topLeft()), pixelAt(shape.bottomRight()));
}

bool DrawWidget::selectionArea(QRect *area) const
{
    if (!m_settings || m_settings->tool() != PaintSettings::Select || m_handles.size() != 3)
        return false;
    const QPoint a = pixelAt(m_handles.at(0));
    const QPoint b = pixelAt(m_handles.at(2));
    *area = QRect(QPoint(std::min(a.x(), b.x()), std::min(a.y(), b.y())),
                  QPoint(std::max(a.x(), b.x()), std::max(a.y(), b.y())));
    return true;
}

void DrawWidget::reset()
{
    m_state = Idle;
    m_floating = false;
    m_floatingImage = QImage();
    m_textEntered = false;
    m_text.clear();
    m_handlesActive = false;
    m_shapeDrag = false;
    m_dragged = -1;
    m_handles.clear();
}

void DrawWidget::push(QUndoCommand *step)
{
    if (m_stack)
        m_stack->push(step);
    else
        delete step;
    update();
}

void DrawWidget::startTool()
{
    m_state = ToolStarted;
    switch (m_kind) {
    case DrawCommand::PointKind:
        push(new Point(&m_image, m_currentPixel.x(), m_currentPixel.y(), m_settings));
        break;
    case DrawCommand::FillKind:
        push(new Fill(&m_image, m_currentPixel.x(), m_currentPixel.y(), m_settings));
        break;
    default:
        if (!drawsShape(m_kind))
            break;
        m_handles.append(m_current);
        if (m_functionMode && m_settings) {
            if (m_kind == DrawCommand::MusterKind)
                m_record = m_settings->patternRecord();
            else if (m_kind == DrawCommand::RahmenKind)
                m_record = m_settings->frameRecord();
            else if (m_kind == DrawCommand::SymbolKind)
                m_record = m_settings->symbolRecord();
        }
        break;
    }
}

int DrawWidget::handleAt(const QPoint &point) const
{
    const int f = std::max(1, m_pixelFactor);
    for (int i = 0; i < m_handles.size(); ++i) {
        const QPoint corner(int(m_handles.at(i).x() - 7.5), int(m_handles.at(i).y() - 7.5));
        if (QRect(corner, QSize(f, f)).contains(point))
            return i;
    }
    return -1;
}

QByteArray DrawWidget::placedRecord(const QRect &rect) const
{
    QByteArray record = m_record;
    const int offset = placeOffset(m_kind);
    const double mmX = m_context ? m_context->mmPerPixelX() : ZWRenderer::FallbackMmPerPixel;
    const double mmY = m_context ? m_context->mmPerPixelY() : ZWRenderer::FallbackMmPerPixel;
    setCanvasValue(record, offset, rect.x() * mmX);
    setCanvasValue(record, offset + 8, rect.y() * mmY);
    setCanvasValue(record, offset + 16, rect.width() * mmX);
    setCanvasValue(record, offset + 24, rect.height() * mmY);
    return record;
}

void DrawWidget::commit()
{
    const QRect shape = m_shape.normalized();
    const QRect area = pixelArea();
    if (m_floating) {
        push(new Paste(&m_image, m_floatingImage, area.left(), area.top(), area.right(), area.bottom(), m_settings));
    } else if (m_textEntered) {
        const QPoint far = pixelAt(shape.topLeft() + QPoint(shape.width(), shape.height()));
        push(new Text(&m_image, m_text, area.left(), area.top(), far.x(), far.y(), m_settings));
    } else if (m_handles.size() == 3 && m_handles.at(0) != m_handles.at(2)) {
        const QPoint start = pixelAt(m_handles.at(0));
        const QPoint end = pixelAt(m_handles.at(2));
        if (m_kind == DrawCommand::LineKind) {
            push(new Line(&m_image, start.x(), start.y(), end.x(), end.y(), m_settings));
        } else if (m_kind == DrawCommand::RectKind || m_kind == DrawCommand::EllipseKind) {
            push(new Rect(&m_image, start.x(), start.y(), end.x(), end.y(), m_kind, m_settings));
        } else if (isFunctionKind(m_kind)) {
            const QRect spanned = QRect(m_handles.at(0), m_handles.at(2)).normalized();
            const QPoint topLeft = pixelAt(spanned.topLeft());
            const QPoint farCorner = pixelAt(spanned.topLeft() + QPoint(spanned.width(), spanned.height()));
            const QByteArray record = placedRecord(QRect(topLeft, QSize(farCorner.x() - topLeft.x(),
                                                                        farCorner.y() - topLeft.y())));
            if (m_kind == DrawCommand::MusterKind)
                push(new Muster(&m_image, record, m_renderer, m_settings));
            else if (m_kind == DrawCommand::RahmenKind)
                push(new Rahmen(&m_image, record, m_renderer, m_settings));
            else
                push(new Symbol(&m_image, record, m_renderer, m_settings));
        }
    }
    reset();
    update();
}

void DrawWidget::mousePressEvent(QMouseEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    if (event->button() == Qt::RightButton) {
        const QPoint pixel = pixelAt(event->pos());
        if (m_image.valid(pixel))
            emit selectColor(m_image.pixel(pixel));
        return;
    }
    if (event->button() != Qt::LeftButton)
        return;
    m_buttonHeld = true;
    m_current = held(event->pos());
    m_currentPixel = pixelAt(m_current);
    m_press = m_current;
    m_last = m_current;
    if (!m_handlesActive) {
        startTool();
        update();
        return;
    }
    const int hit = handleAt(event->pos());
    if (hit < 0) {
        commit();
        return;
    }
    m_state = DraggingHandle;
    m_dragged = hit;
    if (!m_floating && hit == 1 && m_settings && m_settings->tool() == PaintSettings::Select) {
        // The selection's pixels move with the rectangle; their old place keeps them.
        m_floatingImage = m_image.copy(pixelArea());
        m_floating = true;
    }
    update();
}

void DrawWidget::mouseMoveEvent(QMouseEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    m_current = held(event->pos());
    m_currentPixel = pixelAt(m_current);
    emit mouseMoved(m_currentPixel);
    if (!m_buttonHeld)
        return;
    if (m_kind == DrawCommand::PointKind && !m_functionMode) {
        push(new Point(&m_image, m_currentPixel.x(), m_currentPixel.y(), m_settings));
        return;
    }
    if (!m_handlesActive && m_state == Idle)
        startTool();
    dragUpdate();
    update();
}

void DrawWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (m_blocked) {
        event->ignore();
        return;
    }
    if (event->button() != Qt::LeftButton || !m_buttonHeld)
        return;
    m_buttonHeld = false;
    m_current = held(event->pos());
    m_currentPixel = pixelAt(m_current);
    dragUpdate();
    if (m_shapeDrag) {
        m_shapeDrag = false;
        m_handlesActive = true;
        m_handles.append(m_shape.center());
        m_handles.append(m_current);
    }
    update();
}

void DrawWidget::dragUpdate()
{
    if (m_handlesActive) {
        if (m_state != DraggingHandle) {
            m_state = Shaping;
            return;
        }
        if (m_handles.size() != 3)
            return;
        switch (m_dragged) {
        case 0:
            m_shape.setTopLeft(m_current);
            m_handles[0] = m_current;
            break;
        case 1:
            m_shape.translate(m_current - m_last);
            m_handles[0] = m_shape.topLeft();
            m_handles[2] = m_shape.bottomRight();
            break;
        case 2:
            m_shape.setBottomRight(m_current);
            m_handles[2] = m_current;
            break;
        default:
            break;
        }
        m_handles[1] = m_shape.center();
        m_last = m_current;
        return;
    }
    m_last = m_current;
    if (drawsShape(m_kind) && !m_handles.isEmpty()) {
        m_shapeDrag = true;
        m_shape = QRect(m_press, m_current);
    }
    m_state = Shaping;
}

void DrawWidget::functionTriggered(int code)
{
    QRect area;
    switch (code) {
    case PaintSettings::Undo:
        reset();
        if (m_stack)
            m_stack->undo();
        update();
        break;
    case PaintSettings::Redo:
        reset();
        if (m_stack)
            m_stack->redo();
        update();
        break;
    case PaintSettings::Cut:
        if (selectionArea(&area)) {
            // Both end pixels belong to the selection, as the cut clears them.
            QApplication::clipboard()->setImage(m_image.copy(area));
            push(new Cut(&m_image, area.left(), area.top(), area.right(), area.bottom(), m_settings));
        }
        reset();
        update();
        break;
    case PaintSettings::Copy:
        if (selectionArea(&area))
            QApplication::clipboard()->setImage(m_image.copy(area));
        reset();
        update();
        break;
    case PaintSettings::Paste: {
        const QImage pasted = QApplication::clipboard()->image();
        if (!pasted.isNull()) {
            m_floatingImage = pasted.convertToFormat(QImage::Format_ARGB32);
            m_floating = true;
            m_state = Shaping;
            m_kind = PaintSettings::Paste;
            update();
        }
        break;
    }
    default:
        toolChanged(code);
        break;
    }
}

void DrawWidget::toolChanged(int tool)
{
    reset();
    m_kind = tool;
    if (!m_functionMode && m_settings)
        m_settings->storeTool(tool);
    update();
}

void DrawWidget::modeChanged(bool functionMode)
{
    m_functionMode = functionMode;
    if (m_settings)
        m_kind = functionMode ? m_settings->function() : m_settings->tool();
    // A shape on its handles would be committed by the next press as the other mode's kind (a
    // rectangle as a pattern): it goes with the switch, as with a tool change.
    reset();
    update();
}

void DrawWidget::colorChanged(QColor color)
{
    m_color = color.rgba();
    if (m_settings)
        m_settings->setColor(m_color);
    update();
}

void DrawWidget::transform(int kind, int angle)
{
    if (m_handlesActive) {
        // The step takes the area's end exclusive; the shape's last pixels are inside it.
        const QRect area = pixelArea();
        push(new Transform(&m_image, kind, angle, m_settings, area.left(), area.top(), area.right() + 1,
                           area.bottom() + 1));
    } else {
        push(new Transform(&m_image, kind, angle, m_settings));
    }
    reset();
    update();
}

void DrawWidget::rotate(QVariant angle)
{
    transform(DrawCommand::RotateKind, angle.toInt());
}

void DrawWidget::mirror(QVariant axis)
{
    transform(DrawCommand::MirrorKind, axis.toInt());
}

void DrawWidget::startChangeSize(int size)
{
    // The icon cache's limit bounds a size from the dialog or a script alike.
    if (size < 1 || qint64(size) * size > IconImageReader::MaxPixels || m_image.isNull())
        return;
    auto *step = new Resize(&m_image, m_settings);
    m_image = m_image.scaled(size, size, Qt::IgnoreAspectRatio, Qt::FastTransformation);
    takeImageSize();
    push(step);
    reset();
    update();
}

void DrawWidget::takeImageSize()
{
    m_iconSize = std::max(1, m_image.width());
    emit sizeChanged(m_iconSize);
    // The image keeps filling the canvas, so the pixel factor, and the grid drawn by it, follow
    // the new size.
    if (m_display.width() > 1)
        resizeCanvas(width(), height());
}

void DrawWidget::setImage(const QImage &image)
{
    m_image = image;
    m_iconSize = std::max(1, m_image.width());
    // An icon larger than the area gets 0, which the zoom panel answers by fitting the canvas.
    m_pixelFactor = displaySize() / m_iconSize;
    emit pixelFactorChanged(m_pixelFactor);
    reset();
    update();
}

void DrawWidget::resizeCanvas(int width, int height)
{
    resize(width, height);
    const double q = double(width) / m_iconSize;
    int display = width;
    // A factor that shows as a whole number in six digits counts as whole.
    bool whole = false;
    QString::number(q, 'g', 6).toInt(&whole);
    // An area smaller than the icon gives factor 0 and an empty display, which asks the zoom
    // panel to fit the canvas again once it has its size.
    const int factor = int(q);
    if (!whole && !m_zooming)
        display = factor * m_iconSize;
    const QRect area = pixelArea();
    m_display = QRect(0, 0, display, display);
    m_pixelFactor = factor;
    m_shape = QRect(centreOf(area.topLeft()), centreOf(area.bottomRight()));
    if (m_handles.size() == 3)
        m_handles = {m_shape.topLeft(), m_shape.center(), m_shape.bottomRight()};
    emit pixelFactorChanged(m_pixelFactor);
    m_gridVisible = display > m_iconSize * 8 + 1;
    update();
}

bool DrawWidget::takeKey(QKeyEvent *event)
{
    if (!m_settings || m_settings->tool() != PaintSettings::Text || event->modifiers() == Qt::ControlModifier
        || event->text().isEmpty())
        return false;
    m_text += event->text();
    m_textEntered = true;
    update();
    return true;
}

void DrawWidget::keyPressEvent(QKeyEvent *event)
{
    if (!takeKey(event))
        QWidget::keyPressEvent(event);
}

void DrawWidget::paintFunction(QPainter &painter, const QRect &rect)
{
    if (!m_renderer || m_record.isEmpty())
        return;
    QByteArray record = placedRecord(rect);
    int result = ZWRenderer::Ok;
    if (m_kind == DrawCommand::MusterKind) {
        setCanvasValue(record, PatternRadius, canvasValue<double>(record, PatternRadius) * m_pixelFactor);
        QByteArray bytes(ZWQbcgrect::RecordSize, '\0');
        bytes.replace(0, std::min(bytes.size(), record.size()), record.left(bytes.size()));
        result = m_renderer->drawMuster(ZWQbcgrect(bytes.constData()), &painter);
    } else if (m_kind == DrawCommand::RahmenKind) {
        setCanvasValue(record, FrameRadius, canvasValue<double>(record, FrameRadius) * m_pixelFactor);
        setCanvasValue(record, FrameWidthOffset, canvasValue<double>(record, FrameWidthOffset) * m_pixelFactor);
        QByteArray bytes(ZWQbcgrahm::RecordSize, '\0');
        bytes.replace(0, std::min(bytes.size(), record.size()), record.left(bytes.size()));
        result = m_renderer->drawBorder(ZWQbcgrahm(bytes.constData()), &painter, ZWRenderer::AllSides, nullptr);
    } else {
        QByteArray bytes(ZWQbcgsym::RecordSize, '\0');
        bytes.replace(0, std::min(bytes.size(), record.size()), record.left(bytes.size()));
        result = m_renderer->drawSymbol(ZWQbcgsym(bytes.constData()), &painter);
    }
    if (result != ZWRenderer::Ok && m_context && m_context->getLogger())
        m_context->getLogger()->log(QStringLiteral("DrawWidget: ") + ZWRenderer::errorText(result),
                                    krsGlobals::Warning);
}

void DrawWidget::paintEvent(QPaintEvent *)
{
    // An undone or redone resizing changed the image under the canvas.
    if (m_image.width() != m_iconSize && !m_image.isNull())
        takeImageSize();
    QPainter painter(this);
    painter.fillRect(m_display, QBrush(m_checkerboard));
    painter.drawRect(m_display);
    painter.drawImage(m_display, m_image);
    const QRect shape = m_shape.normalized();
    if (m_state > Idle) {
        if (m_floating) {
            // Where the commit will paste it: whole pixels from the rectangle's first to its last.
            const QRect area = pixelArea();
            const int f = m_pixelFactor;
            painter.drawImage(QRect(area.left() * f, area.top() * f, area.width() * f, area.height() * f),
                              m_floatingImage);
        } else if (m_textEntered && m_settings) {
            QFont font = m_settings->font();
            font.setPixelSize(std::max(1, int(m_pixelFactor * m_settings->fontSize())));
            painter.setFont(font);
            painter.setPen(QColor::fromRgba(m_color));
            painter.drawText(shape, m_text);
        }
    }
    if (m_gridVisible) {
        painter.setPen(m_gridColor);
        const int f = m_pixelFactor;
        for (int i = 0; i <= m_iconSize; ++i) {
            painter.drawLine(i * f, 0, i * f, m_display.height());
            painter.drawLine(0, i * f, m_display.width(), i * f);
        }
    }
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_state > Idle && !m_floating && !m_textEntered && (m_shapeDrag || m_handlesActive)) {
        if (m_functionMode && isFunctionKind(m_kind)) {
            paintFunction(painter, shape);
        } else if (m_settings) {
            painter.setBrush(m_settings->brush());
            painter.setPen(QPen(QColor::fromRgba(m_color), m_pixelFactor * m_settings->lineWidth(),
                                m_settings->penStyle()));
            if (m_kind == DrawCommand::LineKind)
                painter.drawLine(m_shape.topLeft(), m_shape.bottomRight());
            else if (m_kind == DrawCommand::RectKind)
                painter.drawRect(m_shape);
            else if (m_kind == DrawCommand::EllipseKind)
                painter.drawEllipse(m_shape);
        }
    }
    if (m_handlesActive || m_shapeDrag) {
        QPen pen(m_gridColor, 3, Qt::DashLine);
        painter.setPen(pen);
        if (m_shapeDrag || m_kind == PaintSettings::Select || m_kind == DrawCommand::TextKind) {
            painter.setBrush(Qt::NoBrush);
            painter.drawRect(shape);
        }
        const int needed = m_kind == DrawCommand::LineKind ? 1 : 2;
        if (m_handles.size() > needed) {
            for (const QPoint &handle : qAsConst(m_handles)) {
                painter.setBrush(Qt::NoBrush);
                painter.drawEllipse(QPointF(handle), 15.0, 15.0);
                painter.setBrush(m_gridColor);
                painter.drawEllipse(QPointF(handle), 7.5, 7.5);
                painter.drawPoint(handle);
            }
        }
    }
}
