/*
 * Replays a list of drawing commands from a record into a single painter path and draws it with an
 * optional outline and an optional fill. applyRecord prepares the pen width and alpha and has
 * buildPath convert the commands to pixels; updateColors fills in the two colours separately.
 * paint only shifts, colours and draws what these have left behind, so a changed record shows its
 * new shape only after applyRecord has run.
 */
#include "view/elements/gpath.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"

#include <QFont>
#include <QPainter>
#include <QPen>

#include <cmath>

namespace {

constexpr int PathFlags = 9;
constexpr int FillIndex = 10;
constexpr int OutlineIndex = 12;
constexpr int FontIndex = 13;
constexpr int DrawingByte = 14;
constexpr int AlphaField = 24;
constexpr int PathCount = 28;
constexpr int FillRgb = 32;
constexpr int OutlineRgb = 44;
constexpr int PathLineWidth = 56;
constexpr int FirstCommand = 120;
constexpr int CommandSize = 28;
constexpr int TextLength = 12;
constexpr quint8 PathRelativeToAssigned = 0x10;
constexpr float MaxPathPenPixels = 1000.0f;
constexpr int MaxTextPixels = 1000;

} // namespace

GPath::GPath(const char *command, GlobalContext *context, int appId)
    : DrawnRecordElement(command, context, appId)
{
}

// Each value is converted along the axis it arrives on and exchanged only afterwards, so first
// passes through scaleX and mmToPixelX but ends up as y. At scale 1 and, say, 4 pixels per
// millimetre, first 10 and second 20 give the point (80, 40).
QPointF GPath::cubicEndPoint(const GlobalContext *context, double first, double second,
                             double scaleX, double scaleY)
{
    const int x = context->mmToPixelX(first * scaleX);
    const int y = context->mmToPixelY(second * scaleY);
    return QPointF(y, x);
}

int GPath::commandCount() const
{
    return qBound(0, value<qint32>(PathCount), MaxCommands);
}

float GPath::alpha() const
{
    // Zero, negative and NaN values all fail this comparison and count as opaque.
    const float a = value<float>(AlphaField);
    return a > 0.0f ? a : 1.0f;
}

bool GPath::applyRecord()
{
    if (GlobalContext *g = context())
        m_lineWidth = qBound(0.0f, float(g->mmToPixel(value<double>(PathLineWidth), true)), MaxPathPenPixels);
    if (!(value<float>(AlphaField) > 0.0f))
        setValue<float>(AlphaField, 1.0f);
    buildPath();
    return false;
}

void GPath::applyPosition()
{
    GElement::applyPosition();
    applyRecord();
}

void GPath::buildPath()
{
    GlobalContext *g = context();
    if (!g)
        return;
    double sx = 1.0;
    double sy = 1.0;
    // With this bit set the commands hold fractions of the assigned size instead of millimetres.
    if (gpos()->flags & PathRelativeToAssigned) {
        sx = assignedSize().width();
        sy = assignedSize().height();
    }
    QPainterPath path;
    path.setFillRule((value<quint8>(PathFlags) & WindingFill) ? Qt::WindingFill : Qt::OddEvenFill);
    const int count = commandCount();
    for (int i = 0; i < count; ++i) {
        // A command takes 28 bytes, its code at 0 and six floats from 4 on. Command 2 starts at
        // 120 + 28 * 2 = 176 and its first float at 180.
        const int at = FirstCommand + CommandSize * i;
        const quint8 command = value<quint8>(at);
        float c[6];
        // Tested by the arc and cubic cases rather than for the whole command, because a text
        // command keeps its characters in bytes 16 to 27, where the last three floats are read.
        bool finite = true;
        for (int k = 0; k < 6; ++k) {
            c[k] = value<float>(at + 4 + 4 * k);
            finite = finite && std::isfinite(c[k]);
        }
        const QPointF p1(g->mmToPixelX(c[0] * sx), g->mmToPixelY(c[1] * sy));
        const QPointF p2(g->mmToPixelX(c[2] * sx), g->mmToPixelY(c[3] * sy));
        const QRectF box(p1, QSizeF(p2.x(), p2.y()));
        switch (command) {
        case 1:
            path.moveTo(p1);
            break;
        // Record angles run clockwise from twelve o'clock, Qt's run counter-clockwise from three.
        // A start of 0 and a sweep of 90 become 90 and -90, an arc from the top to the right.
        case 2:
            if (finite)
                path.arcMoveTo(box, 90.0 - c[4]);
            break;
        // Opens a new subpath on the spot, so a later close returns to this point and not to the
        // earlier start.
        case 3:
            path.moveTo(path.currentPosition());
            break;
        case 10:
            path.lineTo(p1);
            break;
        case 11:
            if (finite)
                path.arcTo(box, 90.0 - c[4], -c[5]);
            break;
        case 12:
            path.quadTo(p1, p2);
            break;
        case 13:
            if (finite)
                path.cubicTo(p1, p2, cubicEndPoint(g, c[4], c[5], sx, sy));
            break;
        case 20:
            path.addEllipse(box);
            break;
        case 21:
            path.addRect(box);
            break;
        case 22: {
            const qint8 fontNumber = value<qint8>(FontIndex);
            QFont font = g->font(fontNumber, fontNumber > 0 ? appId() : 0);
            // QFont accepts no pixel size below 1, so a size of 0 is raised to 1.
            font.setPixelSize(qBound(1, int(p2.x()), MaxTextPixels));
            const QString text =
                krsGlobals::readTextField(getPackage() + at + 16, TextLength).left(TextLength);
            path.addText(p1, font, text);
            break;
        }
        // Moves what the path holds so far; commands that follow are placed without this shift.
        case 30:
            path.translate(p2.x(), p2.y());
            break;
        case 100:
            path.closeSubpath();
            break;
        default:
            break;
        }
    }
    m_path = path;
    const QRectF bounds = m_path.boundingRect();
    // Just the size goes back into the block. Its x and y stay as they were, and paint shifts the
    // path by them.
    gpos()->width = g->pixelToMmX(bounds.width());
    gpos()->height = g->pixelToMmY(bounds.height());
}

QString GPath::describe() const
{
    return QStringLiteral("gpath(evsub =%1, parevnr = %2).").arg(gpos()->evsub).arg(gpos()->parevnr);
}

void GPath::setLogicalWidth(double mm)
{
    // This bit also selects the winding fill in buildPath, so a record cannot ask for one without
    // the other. The height is tied to the antialiasing bit in the same way.
    if (value<quint8>(PathFlags) & WindingFill)
        GElement::setLogicalWidth(mm);
}

void GPath::setLogicalHeight(double mm)
{
    if (value<quint8>(PathFlags) & NoAntialiasing)
        GElement::setLogicalHeight(mm);
}

bool GPath::isAutoSize(bool horizontal) const
{
    Q_UNUSED(horizontal)
    return false;
}

void GPath::updateColors()
{
    // A non-zero index wins and takes the model's colour as it is; the record's alpha counts only
    // for the colour given as floats.
    const auto colorOf = [this](int indexOffset, int rgbOffset) {
        const qint8 index = value<qint8>(indexOffset);
        if (index != 0 && context())
            return context()->colorModel().color(index, appId());
        return krsGlobals::colorFromRgbF(value<float>(rgbOffset), value<float>(rgbOffset + 4),
                                         value<float>(rgbOffset + 8), alpha());
    };
    m_outline = colorOf(OutlineIndex, OutlineRgb);
    m_fill = colorOf(FillIndex, FillRgb);
    GElement::updateColors();
}

bool GPath::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const GPath *other = copyRecordFrom(newer);
    if (!other || other == this)
        return false;
    // Has to come before applyRecord: without a context buildPath returns at once and the old path
    // would stay.
    if (!context())
        rebind(other->context(), appId());
    applyRecord();
    return true;
}

void GPath::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
                  int caseSensitivity, const QString &searchText)
{
    Q_UNUSED(renderer)
    Q_UNUSED(searchActive)
    Q_UNUSED(hitType)
    Q_UNUSED(caseSensitivity)
    Q_UNUSED(searchText)
    GlobalContext *g = context();
    if (!painter || !g)
        return;
    const quint8 drawing = value<quint8>(DrawingByte);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing, !(value<quint8>(PathFlags) & NoAntialiasing));
    QPainterPath path = m_path;
    if (gpos()->x != 0.0 || gpos()->y != 0.0)
        path.translate(g->mmToPixelX(gpos()->x), g->mmToPixelY(gpos()->y));
    // The two bits are independent. Qt::NoPen is needed when the outline is off, since a pen of
    // width 0 still draws a line one pixel wide.
    painter->setPen((drawing & Outline) ? QPen(m_outline, qreal(m_lineWidth)) : QPen(Qt::NoPen));
    painter->setBrush((drawing & Fill) ? QBrush(m_fill, Qt::SolidPattern) : QBrush(Qt::NoBrush));
    painter->drawPath(path);
    painter->restore();
}
