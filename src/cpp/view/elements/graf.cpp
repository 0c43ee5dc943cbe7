/*
 * Keeps a list of sub-elements and a table of numbered paths, and replays the list on a painter.
 * Sub-elements enter through addGrafel, which converts their lengths to pixels in place and then
 * appends, replaces or removes them, or hands path commands on to addPath. The list works like a
 * small program: brush, pen, font, transform and clip entries change the state for the entries
 * after them, so its order matters. Drawing and clipping entries name paths by their index in the
 * table, looked up at paint time, so a path may change after the entry that uses it was added.
 */
#include "view/elements/graf.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "utilitys/krsglobals.h"
#include "view/elements/gpath.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

constexpr int GrafelFkt = 8;
constexpr int Stru = 9;
constexpr int GrafelTyp = 10;
constexpr int Id = 12;
constexpr quint8 RelativeToAssigned = 0x10;
constexpr int ElementTextLength = 36;
constexpr int PathTextLength = 12;
// Stops a path that keeps adding itself from doubling without end.
constexpr int MaxPathElements = 100000;
constexpr float MaxGrafPenPixels = 1000.0f;
constexpr int MaxFontPixels = 1000;

// The kinds paint tells apart. AddPath and the two ignored kinds are dealt with in addGrafel and
// do not enter m_elements.
enum GrafKind : quint16 {
    Brush = 1,
    NoBrush = 2,
    Pen = 3,
    NoPen = 4,
    TextFont = 5,
    Rectangle = 257,
    Ellipse = 258,
    Text = 259,
    DrawPath = 262,
    Ignored1 = 513,
    Ignored2 = 514,
    AddPath = 515,
    SaveState = 769,
    RestoreState = 770,
    Rotate = 771,
    Translate = 772,
    Scale = 773,
    ClipRect = 774,
    ClipPath = 775,
};

float field(const ZWQbcgrafel &element, int offset)
{
    // NaN and infinity become 0, so path commands and painter calls need no checks of their own.
    const float v = element.value<float>(offset);
    return std::isfinite(v) ? v : 0.0f;
}

QRectF rectAt(const ZWQbcgrafel &element)
{
    return QRectF(field(element, 16), field(element, 20), field(element, 24), field(element, 28));
}

// A font's pixel size from a record's float, truncated; 0 below one pixel, where the font keeps
// the size of its design.
int fontPixels(float pixels)
{
    return pixels < 1.0f ? 0 : int(std::min(pixels, float(MaxFontPixels)));
}

} // namespace

Graf::Graf(const char *command, GlobalContext *context, int appId)
    : DrawnRecordElement(command, context, appId)
{
}

Graf::~Graf() = default;

const QPainterPath *Graf::storedPath(int index) const
{
    if (index < 0 || index >= int(m_paths.size()))
        return nullptr;
    return m_paths[size_t(index)].get();
}

QString Graf::describe() const
{
    return QStringLiteral("graf(evsub:%1, parevnr:%2, parevsub:%3).")
        .arg(gpos()->evsub)
        .arg(gpos()->parevnr)
        .arg(gpos()->parevsub);
}

void Graf::setLogicalWidth(double mm)
{
    // The same bit gives stored paths their winding fill in addPath, and the height's bit turns
    // antialiasing off in paint.
    if (value<quint8>(9) & WidthFollows)
        GElement::setLogicalWidth(mm);
}

void Graf::setLogicalHeight(double mm)
{
    if (value<quint8>(9) & HeightFollows)
        GElement::setLogicalHeight(mm);
}

bool Graf::isAutoSize(bool horizontal) const
{
    Q_UNUSED(horizontal)
    return false;
}

bool Graf::updateFromElement(GElement *newer, QString *log)
{
    Q_UNUSED(log)
    const Graf *other = copyRecordFrom(newer);
    if (!other || other == this)
        return false;
    // Sub-elements can be neither converted nor stored without a context, so an element that has
    // none takes over the newer one's and keeps its own appId.
    if (!context())
        rebind(other->context(), appId());
    clearElements();
    return true;
}

// List and path table are emptied together because entries refer to paths by index. Afterwards the
// next new path must have index 0 again, and errors already reported may be reported once more.
void Graf::clearElements()
{
    m_elements.clear();
    m_paths.clear();
    m_reported.clear();
}

void Graf::report(int number, const QString &detail) const
{
    if (GlobalContext *g = context())
        g->processModelError(number, describe() + detail, krsGlobals::Error, uint(appId()));
}

void Graf::reportOnce(qint32 id, quint32 index) const
{
    // paint runs again and again over the same list, so a bad index would otherwise raise an error
    // at each repaint. The id alone is the key: a second bad index under the same id stays silent
    // until clearElements.
    if (m_reported.contains(id))
        return;
    m_reported.insert(id);
    report(295, QStringLiteral(" bcgrafel.id:%1 bcgrafel.path.pind:%2").arg(id).arg(index));
}

// Takes ownership of the element. Conversion comes first because the later steps and paint read
// pixels; it overwrites the values, so an element must pass through here just once. An element
// that is not stored in the list is destroyed on return.
void Graf::addGrafel(std::unique_ptr<ZWQbcgrafel> element)
{
    GlobalContext *g = context();
    if (!element || !g)
        return;
    double sx = 1.0;
    double sy = 1.0;
    if (gpos()->flags & RelativeToAssigned) {
        sx = assignedSize().width();
        sy = assignedSize().height();
    }
    // Rewrites one float in place, from millimetres or a fraction to pixels. With the relative
    // flag and an assigned width of 50 mm, a horizontal 0.5 counts as 25 mm.
    const auto convert = [&](int offset, bool horizontal) {
        const double v = double(element->value<float>(offset));
        element->setValue<float>(offset, horizontal ? g->mmToPixelXF(v * sx) : g->mmToPixelYF(v * sy));
    };
    const quint8 stru = element->value<quint8>(Stru);
    const quint16 typ = element->value<quint16>(GrafelTyp);
    const qint32 id = element->value<qint32>(Id);
    // The layout code says which offsets hold lengths: 1 covers the pen width at 36 and the font
    // size at 40, 4 and 5 a rectangle at 16 to 28, 6 the two points of a path command at 24 to 36.
    // Code 2 leaves the element as it came. With an unknown code the lengths cannot be found, so
    // the element is reported and dropped.
    switch (stru) {
    case 1:
        convert(36, true);
        convert(40, false);
        break;
    case 2:
        break;
    case 3:
        convert(16, true);
        convert(20, false);
        break;
    case 4:
    case 5:
        convert(16, true);
        convert(24, true);
        convert(20, false);
        convert(28, false);
        break;
    case 6:
        convert(24, true);
        convert(32, true);
        convert(28, false);
        convert(36, false);
        break;
    default:
        report(293, QStringLiteral(" bcgrafpel->id:%1 bcgrafpel->typ:%2 bcgrafpel->stru:%3")
                        .arg(id)
                        .arg(typ, 0, 16)
                        .arg(stru));
        return;
    }
    if (typ == Ignored1 || typ == Ignored2)
        return;
    if (typ == AddPath) {
        addPath(*element);
        return;
    }
    const quint8 fkt = element->value<quint8>(GrafelFkt);
    // Appending does not look for an entry with the same id, so duplicates can exist.
    if (fkt == 0) {
        m_elements.push_back(std::move(element));
        return;
    }
    if (fkt == 1 || fkt == 3) {
        // Id and kind together identify an entry. The first match is taken, so of two equal
        // entries the one painted earlier is changed.
        const auto found = std::find_if(m_elements.begin(), m_elements.end(), [&](const auto &e) {
            return e->template value<qint32>(Id) == id && e->template value<quint16>(GrafelTyp) == typ;
        });
        if (found == m_elements.end()) {
            report(298, QStringLiteral(" bcgrafpel->id:%1 bcgrafpel->typ:%2").arg(id).arg(typ, 0, 16));
            return;
        }
        // The replacement takes over the old entry's slot and with it the place in the paint
        // order; removal closes the gap.
        if (fkt == 1)
            *found = std::move(element);
        else
            m_elements.erase(found);
        return;
    }
    report(299, QStringLiteral(" bcgrafpel->id:%1 bcgrafpel->typ:%2").arg(id).arg(typ, 0, 16));
}

// Applies one command to a path of the table. Function 0 opens a new path, 2 extends an existing
// one, 3 deletes it, and other values start it afresh. New paths must come without gaps: with two
// stored, index 2 is accepted, index 1 is reported as 291 and index 5 as 294.
void Graf::addPath(const ZWQbcgrafel &element)
{
    const quint32 pind = element.value<quint32>(20);
    const size_t n = m_paths.size();
    const quint8 fkt = element.value<quint8>(GrafelFkt);
    const QString index = QStringLiteral(" bcgrafel.path.pind:%1").arg(pind);
    QPainterPath *path = nullptr;
    if (fkt == 0) {
        if (pind < n) {
            report(291, index);
            return;
        }
        if (pind > n) {
            report(294, index);
            return;
        }
        m_paths.push_back(std::make_unique<QPainterPath>());
        path = m_paths.back().get();
    } else {
        if (pind >= n) {
            report(247, index);
            return;
        }
        auto &slot = m_paths[pind];
        // Deleting empties the slot but keeps it in the table, so the indices of later paths stay
        // valid. Code that reads m_paths therefore has to expect null entries.
        if (fkt == 3) {
            slot.reset();
            return;
        }
        // A path that was deleted grows again from empty.
        if (fkt != 2 || !slot)
            slot = std::make_unique<QPainterPath>();
        path = slot.get();
    }
    path->setFillRule((value<quint8>(9) & WidthFollows) ? Qt::WindingFill : Qt::OddEvenFill);
    // A refused command leaves the path in the table, even one just created, so its index stays in
    // use.
    if (!applyPathCommand(*path, element))
        return;
    if (GlobalContext *g = context()) {
        const QRectF bounds = path->boundingRect();
        // The block only grows here, so it covers the largest path seen so far; deleting a path
        // does not shrink it.
        gpos()->width = std::max(gpos()->width, g->pixelToMmX(bounds.width()));
        gpos()->height = std::max(gpos()->height, g->pixelToMmY(bounds.height()));
    }
}

// Returns false when the command was refused, after reporting why. The cubic and text cases use
// the context without a check and rely on addGrafel having turned back when there is none.
bool Graf::applyPathCommand(QPainterPath &path, const ZWQbcgrafel &element)
{
    GlobalContext *g = context();
    const quint8 command = element.value<quint8>(16);
    const quint32 pind = element.value<quint32>(20);
    // Checked before the command runs, so one addition may still overshoot. A path of 4 elements
    // that keeps adding itself reaches 4 * 2^15 = 131072 after 15 additions, and the next command
    // is refused.
    if (path.elementCount() > MaxPathElements) {
        report(292, QStringLiteral(" bcgrafel.pind:%1 bcgrafel.typ:%2").arg(pind).arg(command));
        return false;
    }
    const QPointF p1(field(element, 24), field(element, 28));
    const QPointF p2(field(element, 32), field(element, 36));
    const QRectF box(p1, QSizeF(p2.x(), p2.y()));
    const float sta = field(element, 40);
    const float sweep = field(element, 44);
    switch (command) {
    case 1:
        path.moveTo(p1);
        break;
    // Turns clockwise angles from twelve o'clock into Qt's counter-clockwise ones from three
    // o'clock: a start of 90 becomes 0.
    case 2:
        path.arcMoveTo(box, 90.0 - sta);
        break;
    case 3:
        path.moveTo(path.currentPosition());
        break;
    case 10:
        path.lineTo(p1);
        break;
    case 11:
        path.arcTo(box, 90.0 - sta, -sweep);
        break;
    case 12:
        path.quadTo(p1, p2);
        break;
    // The floats at 40 and 44 are angles for an arc, so addGrafel leaves them unconverted. Here
    // they are the end point, which is why this point alone is converted at this stage.
    case 13: {
        const double s = (gpos()->flags & RelativeToAssigned) ? assignedSize().width() : 1.0;
        path.cubicTo(p1, p2, GPath::cubicEndPoint(g, sta, sweep, s, s));
        break;
    }
    case 20:
        path.addEllipse(box);
        break;
    case 21:
        path.addRect(box);
        break;
    case 22: {
        const qint8 number = element.value<qint8>(18);
        QFont font = g->font(number, number > 0 ? appId() : 0);
        if (const int pixels = fontPixels(float(p2.x())))
            font.setPixelSize(pixels);
        path.addText(p1, font,
                     krsGlobals::readTextField(element.getPackage() + 36, PathTextLength)
                         .left(PathTextLength));
        break;
    }
    case 30:
        path.translate(p2.x(), p2.y());
        break;
    // Accepted without effect; it has its own case so that it is not reported as unknown.
    case 31:
        break;
    case 100:
        path.closeSubpath();
        break;
    // The start angle's field carries a path index here, cut to a whole number: 1.7 means path 1.
    // The range is tested on the float before the cast, and a deleted path counts as missing.
    case 101: {
        const QPainterPath *reference =
            sta >= 0.0f && sta < float(m_paths.size()) ? m_paths[size_t(sta)].get() : nullptr;
        if (!reference) {
            report(284, QStringLiteral(" bcgrafel.path.pind:%1 bcgrafel.path.sta :%2").arg(pind).arg(double(sta)));
            return false;
        }
        // The reference may be the very path being extended, so a copy is added and the source
        // does not grow while it is read.
        path.addPath(QPainterPath(*reference));
        break;
    }
    default:
        report(292, QStringLiteral(" bcgrafel.pind:%1 bcgrafel.typ:%2").arg(pind).arg(command));
        return false;
    }
    return true;
}

// A numbered colour comes from the colour model and keeps the model's alpha, unless the caller
// allows an override and the element's alpha is above 0. Brushes and pens allow it, fonts do not.
// With number 0 the colour is built from the element's floats, and its alpha is used even when it
// is 0.
QColor Graf::elementColor(const ZWQbcgrafel &element, int alphaOffset, bool numberedTakesAlpha) const
{
    const qint8 number = element.value<qint8>(18);
    const float alpha = field(element, alphaOffset);
    if (number != 0 && context()) {
        QColor color = context()->colorModel().color(number, appId());
        if (numberedTakesAlpha && alpha > 0.0f)
            color.setAlphaF(std::min(1.0, double(alpha)));
        return color;
    }
    return krsGlobals::colorFromRgbF(field(element, 20), field(element, 24), field(element, 28), alpha);
}

void Graf::drawText(QPainter *painter, const ZWQbcgrafel &element, QFont font) const
{
    QRectF r = rectAt(element);
    const qint32 flags = element.value<qint32>(32);
    // font is a by-value copy, so bold, underline and italic apply to this text and do not carry
    // over to the next.
    font.setWeight((flags & 0x100) ? 75 : 50);
    font.setUnderline(flags & 0x400);
    font.setItalic(flags & 0x200);
    painter->setFont(font);
    const QString text = krsGlobals::readTextFieldUtf8(element.getPackage() + 36, ElementTextLength);
    const int oneLine = Qt::TextSingleLine | Qt::TextDontClip;
    // With a real rectangle the text is aligned inside it. Otherwise left and top are an anchor
    // point, and the code further down places the text around it.
    if (r.width() > 0 && r.height() > 0) {
        int align = Qt::AlignLeft;
        if (!(flags & 0x01) && (flags & 0x02))
            align = Qt::AlignHCenter;
        else if (!(flags & 0x01) && (flags & 0x04))
            align = Qt::AlignRight;
        if (flags & 0x10)
            align |= Qt::AlignTop;
        else if (flags & 0x20)
            align |= Qt::AlignVCenter;
        else if (flags & 0x40)
            align |= Qt::AlignBottom;
        else
            align |= Qt::AlignTop;
        painter->drawText(r, align | oneLine, text);
        return;
    }
    // Measured after the style flags are set, because weight and slant change the advance. Just
    // the missing dimension is taken from the font; one that was given is kept.
    const QFontMetricsF metrics(font);
    if (!(r.height() > 0))
        r.setHeight(metrics.lineSpacing());
    if (!(r.width() > 0))
        r.setWidth(metrics.horizontalAdvance(text));
    // Shifts the box about the anchor. With the anchor at x 100 and a text 40 wide, 0x02 puts the
    // left edge at 80 and 0x04 at 60.
    if (flags & 0x02)
        r.moveLeft(r.left() - r.width() / 2);
    else if (flags & 0x04)
        r.moveLeft(r.left() - r.width());
    if (flags & 0x20)
        r.moveTop(r.top() - r.height() / 2);
    else if (flags & 0x40)
        r.moveTop(r.top() - r.height());
    painter->drawText(r, Qt::AlignLeft | Qt::AlignTop | oneLine, text);
}

void Graf::paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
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
    painter->save();
    // The font is kept in a local and not in the painter, so it lasts until the next TextFont
    // entry, across SaveState and RestoreState as well.
    QFont font = g->font(1, appId());
    painter->setRenderHint(QPainter::Antialiasing, !(value<quint8>(9) & HeightFollows));
    painter->setBrush(Qt::NoBrush);
    painter->setPen(Qt::NoPen);
    if (gpos()->x != 0.0 || gpos()->y != 0.0)
        painter->translate(g->mmToPixelXF(gpos()->x), g->mmToPixelYF(gpos()->y));
    // Saves of the sub-elements still open; a restore beyond them would pop the layout's state.
    int saved = 0;
    for (const auto &element : m_elements) {
        const ZWQbcgrafel &e = *element;
        switch (e.value<quint16>(GrafelTyp)) {
        case Brush: {
            // Styles 1 to 14 are passed to Qt as they are. Style 0 would be Qt's NoBrush but
            // paints solid here, since switching the brush off has a kind of its own.
            const quint8 style = e.value<quint8>(17);
            // Gradient and texture styles need data the record does not carry.
            const Qt::BrushStyle brushStyle = (style == 0 || style > Qt::DiagCrossPattern)
                ? Qt::SolidPattern
                : Qt::BrushStyle(style);
            painter->setBrush(QBrush(elementColor(e, 32, true), brushStyle));
            break;
        }
        case NoBrush:
            painter->setBrush(Qt::NoBrush);
            break;
        case Pen: {
            // The width is cut to whole pixels, 1.9 to 1. Anything below 1 becomes 0, which Qt
            // draws as a line one pixel wide whatever the scale.
            const float width = qBound(0.0f, field(e, 36), MaxGrafPenPixels);
            painter->setPen(QPen(elementColor(e, 32, true), int(width)));
            break;
        }
        case NoPen:
            painter->setPen(Qt::NoPen);
            break;
        case TextFont: {
            const qint8 number = e.value<qint8>(19);
            font = g->font(number, number > 0 ? appId() : 0);
            if (const int pixels = fontPixels(field(e, 40)))
                font.setPixelSize(pixels);
            // Text is drawn with the painter's pen, so the font entry sets it too. Shapes that
            // follow are outlined in the text colour until another pen entry comes.
            painter->setPen(elementColor(e, 36, false));
            break;
        }
        case Rectangle: {
            const QRectF r = rectAt(e);
            if (field(e, 32) > 0.0f)
                painter->drawRoundedRect(r, field(e, 32), field(e, 36), Qt::AbsoluteSize);
            else
                painter->drawRect(r);
            break;
        }
        case Ellipse:
            painter->drawEllipse(rectAt(e));
            break;
        case Text:
            drawText(painter, e, font);
            break;
        case DrawPath: {
            const quint32 index = e.value<quint32>(20);
            if (index >= m_paths.size()) {
                reportOnce(e.value<qint32>(Id), index);
                break;
            }
            // An index past the table is reported, while a deleted path is simply not drawn.
            const QPainterPath *path = m_paths[index].get();
            if (!path)
                break;
            painter->drawPath(*path);
            if (e.value<quint8>(17) & 0x01) {
                // The shadow is painted after the path, so the path's own area is cut out of it;
                // otherwise the shadow would cover the shape that casts it.
                painter->save();
                const QPainterPath shadow =
                    path->translated(field(e, 32), field(e, 36)).subtracted(*path);
                const float grey = qBound(0.0f, field(e, 44), 1.0f);
                const float alpha = qBound(0.0f, field(e, 40), 1.0f);
                painter->setPen(Qt::NoPen);
                painter->fillPath(shadow, krsGlobals::colorFromRgbF(grey, grey, grey, alpha));
                painter->restore();
            }
            break;
        }
        case SaveState:
            painter->save();
            ++saved;
            break;
        case RestoreState:
            if (saved > 0) {
                painter->restore();
                --saved;
            }
            break;
        case Rotate:
            painter->rotate(field(e, 32));
            break;
        case Translate:
            painter->translate(field(e, 24), field(e, 28));
            break;
        case Scale:
            painter->scale(field(e, 32), field(e, 36));
            break;
        case ClipRect: {
            const QRectF r = rectAt(e);
            // An empty rectangle is the way to switch clipping off, not a clip that hides
            // everything.
            if (r.width() == 0.0 || r.height() == 0.0)
                painter->setClipping(false);
            else
                painter->setClipRect(r);
            break;
        }
        case ClipPath: {
            const quint32 index = e.value<quint32>(20);
            if (index >= m_paths.size()) {
                reportOnce(e.value<qint32>(Id), index);
                break;
            }
            // When the path was deleted, the clip in force stays as it is.
            if (const QPainterPath *path = m_paths[index].get())
                painter->setClipPath(*path);
            break;
        }
        default:
            break;
        }
    }
    // Closes the saves the list left open, so that the final restore matches the save at the top
    // and the caller gets its painter state back.
    while (saved-- > 0)
        painter->restore();
    painter->restore();
}
