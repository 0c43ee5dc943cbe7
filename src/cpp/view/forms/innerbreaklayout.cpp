#include "view/forms/innerbreaklayout.h"

#include "records/bcgpos.h"
#include "service/globalcontext.h"
#include "view/elements/gelement.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/windows/layoutrecord.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace LayoutRecord;

namespace {

constexpr quint8 EigenStep = 0x10;
constexpr quint8 EigenSeparators = 0x20;

} // namespace

InnerBreakLayout::InnerBreakLayout(GlobalContext *context, int appId, const char *record,
                                   QWidget *parent)
    : InnerLayoutBase(context, appId, record, parent)
{
}

InnerBreakLayout::~InnerBreakLayout() = default;

bool InnerBreakLayout::isSubLayout(const GElement *element)
{
    return element->recordType() == LayoutElementType;
}

bool InnerBreakLayout::isSkipped(const GElement *element)
{
    return element->isChild() || element->isElementHidden();
}

bool InnerBreakLayout::hasCaptionColumn() const
{
    return recordByte(Flag1) & Flag1CaptionColumn;
}

bool InnerBreakLayout::separatorsOn() const
{
    return recordByte(Eigen) & EigenSeparators;
}

InnerBreakLayout::Distances InnerBreakLayout::distancesOf(GElement *element) const
{
    Distances d;
    if (isSubLayout(element)) {
        if (auto *layout = dynamic_cast<GLayout *>(element)) {
            d.left = layout->record().value<double>(Rand);
            d.top = layout->record().value<double>(Rand + 8);
            d.right = layout->record().value<double>(Rand + 16);
            d.bottom = layout->record().value<double>(Rand + 24);
        }
        return d;
    }
    return ownDistances();
}

InnerBreakLayout::Distances InnerBreakLayout::ownDistances() const
{
    Distances d;
    d.left = abst(0);
    d.top = abst(1);
    d.right = abst(2);
    d.bottom = abst(3);
    return d;
}

InnerBreakLayout::Distances InnerBreakLayout::distancesOf(GElement *element,
                                                          const Distances &own) const
{
    return isSubLayout(element) ? distancesOf(element) : own;
}

InnerBreakLayout::Limit InnerBreakLayout::limitFor(int fixedCount, int perLine) const
{
    Limit limit;
    if (fixedCount == 0) {
        limit.g = perLine > 0 ? perLine : 0;
    } else if (perLine != 0) {
        limit.g = fixedCount;
    } else if (recordByte(Eigen) & EigenStep) {
        limit.m = fixedCount;
    } else {
        limit.g = fixedCount;
    }
    return limit;
}

InnerBreakLayout::FlowPass InnerBreakLayout::beginFlow(int fixedCount, int perLine)
{
    m_separators.clear();
    m_lineWidths.clear();
    if (m_statisticsWanted)
        restartStatistics();
    FlowPass pass;
    pass.elements = elements();
    pass.fixedCount = fixedCount;
    pass.limit = limitFor(fixedCount, perLine);
    pass.startOffset = startOffset();
    pass.own = ownDistances();
    if (!pass.elements.isEmpty() && !isSubLayout(pass.elements.first()))
        pass.start = pass.startOffset;
    pass.line.swap(m_line);
    pass.line.clear();
    return pass;
}

InnerBreakLayout::FlowStep InnerBreakLayout::flowStep(FlowPass &pass, GElement *element,
                                                      bool overflows, int *index, int *inLine,
                                                      double *position)
{
    Limit &limit = pass.limit;
    if (limit.g > 0 && limit.m == 1) {
        if (*inLine >= limit.g)
            return FlowStep::NewLine;
    } else if (overflows) {
        if (limit.m == 1)
            return FlowStep::NewLine;
        limit.m = 1;
        if (limit.g == 0) {
            limit.g = pass.fixedCount;
            return FlowStep::SameLine;
        }
        // The line keeps its first g elements; the next one, the overflowing element itself at
        // the latest, opens the next line.
        cutStatistics(limit.g);
        const auto from = std::find_if(pass.line.begin(), pass.line.end(),
                                       [&](const Placed &p) { return p.inLine >= limit.g; });
        if (from != pass.line.end()) {
            *index = from->index;
            *position = from == pass.line.begin() ? *position : std::prev(from)->end;
            pass.line.erase(from, pass.line.end());
        }
        *inLine = limit.g;
        --*index;
        return FlowStep::Restart;
    }
    return element->breaksLine() ? FlowStep::NewLine : FlowStep::SameLine;
}

double InnerBreakLayout::startOffset() const
{
    return layoutIndex() == 0 ? captionOffset() : 0.0;
}

void InnerBreakLayout::clearStatistics()
{
    m_counts.clear();
    m_captions.clear();
    m_inputs.clear();
    m_columnElements.clear();
    m_positions.clear();
}

void InnerBreakLayout::restartStatistics()
{
    m_counts.erase(m_counts.begin(), m_counts.end());
    m_captions.erase(m_captions.begin(), m_captions.end());
    m_inputs.erase(m_inputs.begin(), m_inputs.end());
    m_columnElements.erase(m_columnElements.begin(), m_columnElements.end());
}

void InnerBreakLayout::cutStatistics(int n)
{
    while (m_counts.size() > n) {
        m_counts.removeLast();
        m_captions.removeLast();
        m_inputs.removeLast();
        m_columnElements.removeLast();
    }
}

void InnerBreakLayout::enterColumn(int column, GElement *element, int rows, int caption, int input)
{
    if (column < m_counts.size()) {
        m_counts[column] += rows;
        m_captions[column] = std::max(m_captions.at(column), caption);
        m_columnElements[column].append(element);
        m_inputs[column] = std::max(m_inputs.at(column), input);
        return;
    }
    m_counts.append(rows);
    m_captions.append(caption);
    m_inputs.append(input);
    m_columnElements.append(QList<GElement *>());
    m_columnElements.last().append(element);
}

bool InnerBreakLayout::addElement(GElement *element)
{
    InnerLayoutBase::addElement(element);
    if (hasCaptionColumn())
        m_statisticsWanted = true;
    return true;
}

// The statistics would otherwise reach elements that have left the layout.
bool InnerBreakLayout::removeElement(quint8 recordType, qint32 evsub, QString *log)
{
    const bool removed = InnerLayoutBase::removeElement(recordType, evsub, log);
    if (removed) {
        clearStatistics();
        m_statisticsWanted = hasCaptionColumn();
    }
    return removed;
}

bool InnerBreakLayout::removeEvsub(qint32 evsub)
{
    const bool removed = InnerLayoutBase::removeEvsub(evsub);
    if (removed) {
        clearStatistics();
        m_statisticsWanted = hasCaptionColumn();
    }
    return removed;
}

void InnerBreakLayout::processDeleteCommand(const ZWQobject &command)
{
    const int before = elements().size();
    InnerLayoutBase::processDeleteCommand(command);
    if (elements().size() != before) {
        clearStatistics();
        m_statisticsWanted = hasCaptionColumn();
    }
}

void InnerBreakLayout::clearElements()
{
    clearStatistics();
    m_separators.clear();
    m_lineWidths.clear();
    InnerLayoutBase::clearElements();
}

void InnerBreakLayout::applyFillRule()
{
    GlobalContext *ctx = context();
    if (elements().isEmpty() || !ctx)
        return;
    GElement *e = elements().first();
    const Distances d = distancesOf(e);
    const QSize last = lastAvailableSize();
    bool applied = false;
    if (e->isAutoSize(true)) {
        e->setLogicalWidth(ctx->pixelToMmX(last.width()) - d.left - d.right);
        applied = true;
    }
    if (e->isAutoSize(false)) {
        e->setLogicalHeight(ctx->pixelToMmY(last.height()) - d.top - d.bottom);
        applied = true;
    }
    if (applied)
        e->updateGeometry();
}

void InnerBreakLayout::calculateSize()
{
    applyFillRule();
}

void InnerBreakLayout::placeSingleElement(double *width, double *height)
{
    applyFillRule();
    GElement *e = elements().first();
    const Distances d = distancesOf(e);
    *height = e->gpos()->height + d.top;
    *width = e->gpos()->width + d.left;
    double x = d.left;
    double y = d.top;
    e->updatePosition(&x, &y);
}

int InnerBreakLayout::rowCount() const
{
    if (elements().isEmpty() || m_columnElements.isEmpty())
        return 0;
    int rows = 0;
    for (GElement *element : m_columnElements.first()) {
        if (auto *layout = isSubLayout(element) ? dynamic_cast<GLayout *>(element) : nullptr)
            rows += layout->rowCount();
        else
            rows += 1;
    }
    return rows;
}

int InnerBreakLayout::columnCount() const
{
    return elements().isEmpty() ? 0 : m_counts.size();
}

void InnerBreakLayout::lineCounts(int *rows, int *captionPixels, int *inputPixels) const
{
    if (m_counts.isEmpty())
        return;
    if (rows)
        *rows = m_counts.first();
    if (captionPixels)
        *captionPixels = m_captions.first();
    if (inputPixels)
        *inputPixels = m_inputs.first();
}

int InnerBreakLayout::captionColumnPixels() const
{
    return m_captions.isEmpty() ? 0 : m_captions.first();
}

int InnerBreakLayout::inputColumnPixels() const
{
    return m_inputs.isEmpty() ? 0 : m_inputs.first();
}

void InnerBreakLayout::applyLayoutOptions(quint32 options, int captionPixels)
{
    captionsApplied();
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    if (captionPixels == 0)
        captionPixels = ctx->charWidth(-1, 1, -1) * int((options >> 8) & 0xFF);
    if (captionPixels >= 0)
        setCaptionColumnWidth(ctx->pixelToMmX(captionPixels));
    for (int column = 0; column < m_columnElements.size(); ++column) {
        for (GElement *element : m_columnElements.at(column))
            element->applyLayoutOptions(options, column == 0 ? captionPixels : 0);
    }
    if (!elements().isEmpty())
        markSizesDirty();
}

void InnerBreakLayout::setCaptionWidth(int pixels)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const double c = ctx->pixelToMmX(pixels);
    if (c == captionColumnWidth())
        return;
    setCaptionColumnWidth(c);
    if (!elements().isEmpty()) {
        elements().first()->setCaptionWidth(pixels);
        markSizesDirty();
    }
}

bool InnerBreakLayout::sizeChanged(QSize available, bool deep)
{
    if (available != lastAvailableSize()) {
        if (hasCaptionColumn()) {
            clearStatistics();
            m_statisticsWanted = true;
        }
        if (GlobalContext *ctx = context())
            m_available = ctx->pixelToMmSize(available);
    }
    return InnerLayoutBase::sizeChanged(available, deep);
}

void InnerBreakLayout::dropOnElement(GElement *target, QMouseEvent *event)
{
    Q_UNUSED(target)
    handleClick(event, false);
    if (FormContext *form = formContext())
        form->pressedElement = nullptr;
}

void InnerBreakLayout::setSeparatorLineWidth(double mm)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    m_separatorPx = ctx->mmToPixel(mm, true);
    m_separatorMm = ctx->pixelToMm(m_separatorPx, true);
}

void InnerBreakLayout::recordSeparator(double position, double length)
{
    if (!m_separators.isEmpty() && length > m_separators.last().second)
        m_separators.last().second = length;
    m_separators.append(qMakePair(position, length));
}

void InnerBreakLayout::extendLastSeparator(double length)
{
    if (!m_separators.isEmpty() && length > m_separators.last().second)
        m_separators.last().second = length;
}

void InnerBreakLayout::distributeStretch(double automaticMm, double fixedMm, QSize offer,
                                         quint16 leadFlags)
{
    GlobalContext *ctx = context();
    if (!ctx)
        return;
    const double sa = ctx->mmToPixelY(automaticMm);
    const double sf = ctx->mmToPixelY(fixedMm);
    offer.setHeight(int(lastAvailableSize().height() - sf));
    for (qint32 number : subLayoutNumbers()) {
        GLayout *layout = subLayout(number);
        if (!layout || !layout->isStretchable(false))
            continue;
        const int hp = layout->logicalSizePixels().height();
        const int share = sa == 0.0 ? offer.height() : int(std::floor(offer.height() * hp / sa));
        layout->reorderElements(QSize(offer.width(), share), leadFlags, false);
    }
}

void InnerBreakLayout::finishFlow(double width, double height)
{
    GlobalContext *ctx = context();
    if (ctx)
        setContentSize(QSize(ctx->mmToPixelX(abst(2) + width), ctx->mmToPixelY(abst(3) + height)));
    finishPlacement();
}

void InnerBreakLayout::paintElements(QPainter *painter, const QRegion &region)
{
    InnerLayoutBase::paintElements(painter, region);
    if (!separatorsOn() || m_separators.isEmpty())
        return;
    const quint8 typ = recordByte(Typ);
    if (typ != 2 && typ != 4)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, false);
    painter->setPen(QPen(QBrush(m_separatorColor, Qt::SolidPattern), m_separatorPx, Qt::SolidLine,
                         Qt::SquareCap, Qt::BevelJoin));
    for (const auto &line : qAsConst(m_separators)) {
        const int a = int(line.first);
        const int end = int(line.second - m_separatorPx);
        if (typ == 2)
            painter->drawLine(0, a, end, a);
        else
            painter->drawLine(a, 0, a, end);
    }
    painter->restore();
}
