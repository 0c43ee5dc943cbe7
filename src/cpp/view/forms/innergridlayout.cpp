#include "view/forms/innergridlayout.h"

#include "records/bcalltyp.h"
#include "records/bceeventtyp.h"
#include "records/bcgpos.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gelement.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/windows/layoutrecord.h"
#include "view/windows/zwqeevent.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace LayoutRecord;

namespace {

constexpr quint8 EigenGridLines = 0x20;
constexpr quint8 MoreToCome = 5;

bool isSubLayout(const GElement *element)
{
    return element->recordType() == LayoutElementType;
}

} // namespace

InnerGridLayout::InnerGridLayout(GlobalContext *context, int appId, const char *record,
                                 QWidget *parent)
    : InnerLayoutBase(context, appId, record, parent)
{
    setObjectName(QStringLiteral("GRI layout ")
                  + QString::number(layoutRecord().value<qint32>(Layevnr)));
}

InnerGridLayout::~InnerGridLayout() = default;

void InnerGridLayout::setGridLineWidth(double mm)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    m_gridPenWidth = ctx->mmToPixel(mm, true);
    m_gridLineWidth = ctx->pixelToMm(m_gridPenWidth, true);
}

bool InnerGridLayout::gridLinesOn() const
{
    return recordByte(Eigen) & EigenGridLines;
}

bool InnerGridLayout::takesNoCell(const GElement *element)
{
    return element->isChild() || element->isElementHidden();
}

void InnerGridLayout::growCell(double width, double height)
{
    m_cellSize.setWidth(std::max(m_cellSize.width(), width));
    m_cellSize.setHeight(std::max(m_cellSize.height(), height));
}

bool InnerGridLayout::addElement(GElement *element)
{
    InnerLayoutBase::addElement(element);
    double width = 0.0;
    double height = 0.0;
    element->logicalSize(&width, &height, 1);
    growCell(width, height);
    m_overflowArmed = true;
    return true;
}

void InnerGridLayout::recomputeCellSize()
{
    m_cellSize = QSizeF(1.0, 1.0);
    for (GElement *element : elements()) {
        if (isSubLayout(element))
            continue;
        double width = 0.0;
        double height = 0.0;
        element->logicalSize(&width, &height, 1);
        growCell(width, height);
    }
}

bool InnerGridLayout::removeElement(quint8 recordType, qint32 evsub, QString *log)
{
    const bool removed = InnerLayoutBase::removeElement(recordType, evsub, log);
    // The remaining elements keep their size; the sub-layouts raise it again when placed.
    if (removed)
        recomputeCellSize();
    return removed;
}

void InnerGridLayout::clearElements()
{
    m_cellSize = QSizeF(1.0, 1.0);
    InnerLayoutBase::clearElements();
    m_rowsFilled = 0;
    m_columns = 0;
}

bool InnerGridLayout::placeElements(QSize available, quint16 leadFlags, bool deep)
{
    if (!sizeChanged(available, deep))
        return false;
    GlobalContext *ctx = context();
    if (!ctx)
        return false;
    m_gridLines.clear();
    m_bottomLine = m_rightLine = -1;

    QSize subSize = available;
    if (m_cellSize.width() > 1.0 && m_cellSize.height() > 1.0)
        subSize = ctx->mmToPixelSizeF(m_cellSize);
    for (qint32 number : subLayoutNumbers()) {
        GLayout *layout = subLayout(number);
        if (!layout || layout->isElementHidden())
            continue;
        layout->reorderElements(subSize, leadFlags, deep);
        const QSizeF size = layout->logicalSizeMm();
        growCell(size.width(), size.height());
    }

    const QSizeF room = ctx->pixelToMmSize(lastAvailableSize());
    const double W = room.width();
    const double H = room.height();
    int N = 0;
    for (GElement *element : elements()) {
        if (!takesNoCell(element))
            ++N;
    }

    const bool lines = gridLinesOn();
    const double L = lines ? m_gridLineWidth : 0.0;
    const double sx = abst(0);
    const double sy = abst(1);
    const double sr = abst(2);
    const double sb = abst(3);
    const int C = layoutRecord().value<quint16>(Spalten);
    const int R = layoutRecord().value<quint16>(Zeilen);
    double cw = m_cellSize.width();
    double ch = m_cellSize.height();
    int columns = 1;
    if (C == 0 && R == 0) {
        const double pitch = sx + L + cw;
        const double usable = W - sr;
        columns = pitch > 0.0 ? std::max(1, int(usable / pitch)) : std::max(1, N);
        if (columns < N) {
            const int rowsNeeded = (N + columns - 1) / columns;
            columns = std::max(1, std::min(columns, (N + rowsNeeded - 1) / rowsNeeded));
        } else {
            columns = std::max(1, N);
        }
        const double widened = std::max(std::trunc(usable / columns), pitch);
        cw = widened - (sx + L);
    } else if (C == 0) {
        columns = std::max(1, (N + R - 1) / R);
        ch = (H - sy * R - sb - L) / R;
    } else if (R == 0) {
        columns = C;
        cw = (W - sx * C - sr - L) / C;
    } else {
        if (qint64(R) * C < N && m_overflowArmed) {
            emit showIssue(InteractionModel(
                TextTooManyElements, krsGlobals::Warning,
                QStringLiteral(" layevnr = ") + QString::number(layoutRecord().value<qint32>(Layevnr))
                    + QStringLiteral(", glayout.spalten = ") + QString::number(C)
                    + QStringLiteral(", glayout.zeilen = ") + QString::number(R)
                    + QStringLiteral(", anzElem = ") + QString::number(N)));
            m_overflowArmed = false;
        }
        columns = C;
        cw = W / C;
    }
    // A room smaller than the distances leaves no cell, not a negative one.
    cw = std::max(cw, 0.0);
    ch = std::max(ch, 0.0);
    const int lastRow = N > 0 ? (N - 1) / columns : 0;

    int column = 0;
    int row = 0;
    double contentWidth = 0.0;
    double contentHeight = 0.0;
    double lastLeft = sx;
    double lastTop = sy;
    for (GElement *element : elements()) {
        if (takesNoCell(element))
            continue;
        if (column >= columns) {
            ++row;
            column = 0;
        }
        double left = sx;
        double top = sy;
        double right = sr;
        double bottom = sb;
        if (isSubLayout(element)) {
            if (auto *layout = dynamic_cast<GLayout *>(element)) {
                left = layout->record().value<double>(Rand);
                top = layout->record().value<double>(Rand + 8);
                right = layout->record().value<double>(Rand + 16);
                bottom = layout->record().value<double>(Rand + 24);
            }
        }
        if (column != columns - 1)
            right = 0.0;
        if (row != lastRow)
            bottom = 0.0;
        if (column == 0 && !(leadFlags & 0x00FF))
            left = 0.0;
        if (row == 0 && !(leadFlags & 0xFF00))
            top = 0.0;
        element->setLogicalSize(cw, ch);
        double x = column * (L + cw + left);
        double y = row * (L + ch + top);
        element->updatePosition(&x, &y);
        if (lines) {
            if (row == 0 && x > 0.0)
                m_gridLines.append(QPoint(ctx->mmToPixelX(x), 0));
            if (column == 0 && y > 0.0)
                m_gridLines.append(QPoint(0, ctx->mmToPixelY(y)));
        }
        const bc_gpos *block = element->gpos();
        contentWidth = std::max(contentWidth, block->x + cw + right);
        contentHeight = std::max(contentHeight, block->y + ch + bottom);
        lastLeft = left;
        lastTop = top;
        ++column;
    }
    const int rowsFilled = N > 0 ? row + 1 : 0;
    if (lines && L > 0.0) {
        m_bottomLine = m_gridLines.size();
        m_gridLines.append(QPoint(0, ctx->mmToPixelY((lastTop + L + ch) * rowsFilled)));
        m_rightLine = m_gridLines.size();
        m_gridLines.append(QPoint(ctx->mmToPixelX((lastLeft + L + cw) * columns), 0));
    }
    m_cellSize = QSizeF(cw, ch);
    m_rowsFilled = rowsFilled;
    m_columns = columns;
    setContentSize(ctx->mmToPixelSizeF(QSizeF(contentWidth, contentHeight)));
    finishPlacement();
    return true;
}

void InnerGridLayout::paintGridLines(QPainter *painter, bool all)
{
    if (!gridLinesOn() || m_gridLines.isEmpty() || m_gridPenWidth <= 0.0)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QBrush(m_gridColor, Qt::SolidPattern), m_gridPenWidth));
    const QSize size = sizeHint();
    for (int i = 0; i < m_gridLines.size(); ++i) {
        if (!all && i == m_bottomLine && size.height() == height())
            continue;
        if (!all && i == m_rightLine && size.width() == width())
            continue;
        const QPoint line = m_gridLines.at(i);
        if (line.x() == 0)
            painter->drawLine(0, line.y(), size.width(), line.y());
        else
            painter->drawLine(line.x(), 0, line.x(), size.height());
    }
    painter->restore();
}

void InnerGridLayout::paintElements(QPainter *painter, const QRegion &region)
{
    InnerLayoutBase::paintElements(painter, region);
    paintGridLines(painter, false);
}

void InnerGridLayout::dropOnElement(GElement *target, QMouseEvent *event)
{
    FormContext *form = formContext();
    GElement *pressed = form ? form->pressedElement : nullptr;
    if (target == pressed)
        handleClick(event, false);
    else if (pressed)
        sendBlock(pressed, target, event);
    if (form)
        form->pressedElement = nullptr;
}

void InnerGridLayout::sendBlock(GElement *pressed, GElement *target, QMouseEvent *event)
{
    int a = elementIndex(pressed);
    int b = elementIndex(target);
    if (a < 0 || b < 0)
        return;
    if (b < a)
        std::swap(a, b);
    const int count = elements().size();
    const int k = std::max(1, m_columns);
    auto send = [&](int first, int second, quint8 state) {
        bceeventTyp record;
        record.evnr = formContext() ? formContext()->windowNumber : 0;
        record.evtext = ZWQeevent::MouseEvent;
        record.mbutton = ZWQeevent::mouseButton(event->button());
        if (record.mbutton == 0)
            record.mbutton = 3;
        record.mstat = state;
        elements().at(first)->eventSource(&record.evsub, &record.evtyp, &record.evfkt,
                                          &record.parlayevnr);
        elements().at(second)->eventSource(&record.evsub2, &record.evtyp, &record.evfkt,
                                           &record.parlayevnr2);
        bcallTyp buffer;
        std::memcpy(buffer.bytes, &record, sizeof record);
        emit sendEvent(buffer);
    };
    if (b <= a - a % k + k) {
        send(a, b, ZWQeevent::Released);
        return;
    }
    const int left = std::min(a % k, b % k);
    const int right = std::max(a % k, b % k);
    const int lastRow = b / k;
    for (int row = a / k; row <= lastRow; ++row) {
        // A short last row holds no element under the block's right edge.
        const int first = std::min(row * k + left, count - 1);
        const int second = std::min(row * k + right, count - 1);
        send(first, second, row == lastRow ? quint8(ZWQeevent::Released) : MoreToCome);
    }
}
