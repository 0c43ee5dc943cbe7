/*
 * Holds the element designs and copies them into frame and pattern records. The record constructor
 * first snaps the lengths in the record to the pixel grid, so the setters can hand out plain
 * values. A setter looks up the kind's row of byte offsets, reads the design record there and
 * writes the target record; an unknown kind is reported and changes nothing. Designs of single
 * programs come from the container's models instead.
 */
#include "model/designmodel.h"

#include "model/lengthsnapping.h"
#include "model/specialappmodel.h"
#include "model/specialappmodelcontainer.h"
#include "records/designrecords.h"
#include "records/shaperecords.h"
#include "service/errornotifier.h"
#include "utilitys/krsglobals.h"

#include <algorithm>

namespace {

// Marks kinds whose pattern radius is left as the caller set it.
constexpr int None = -1;

struct KindDesign
{
    int frameStyle;    // byte offsets
    int frameRadius;   // double offsets
    int frameWidth;
    int pattern;
    int patternVariant;
    int patternRadius; // None: the pattern's radius is not set
};

// Returns null for kinds 8 and 9, for 13 and up and for negative kinds. The table is indexed by
// kind, so its rows must stay in order.
const KindDesign *kindDesign(int kind)
{
    static const KindDesign kinds[] = {
        {117, 416, 408, 131, 115, None}, // 0 windows
        {135, 160, 240, 127, 130, 160},  // 1 help dialog
        {138, 176, 264, 129, 129, 176},  // 2 toolbar panel
        {141, 200, 288, 131, 120, 200},  // 3
        {140, 192, 280, 114, 114, 192},  // 4
        {132, 144, 224, 122, 122, 144},  // 5 input fields
        {139, 184, 272, 131, 115, None}, // 6 main window
        {143, 216, 304, 118, 120, None}, // 7
    };
    static const KindDesign dialogs = {137, 168, 256, 128, 128, 168}; // kinds 10 to 12
    if (kind >= 0 && kind <= 7)
        return &kinds[kind];
    if (kind >= 10 && kind <= 12)
        return &dialogs;
    return nullptr;
}

constexpr int ButtonKind = 8;
// Asks for no design at all: the setters return at once and report nothing, unlike for an unknown
// kind.
constexpr int NoDesignKind = -2;

} // namespace

DesignModel::DesignModel() = default;

DesignModel::DesignModel(const char *record, GlobalContext *context) : ZWQbcsmoddes(record)
{
    using LengthSnapping::snap;
    if (context) {
        // The tabs' frame style doubles as a length in whole millimetres.
        const double length = LengthSnapping::snapped(value<quint8>(116), LengthSnapping::Both, context);
        // The clamp comes before the cast, because converting a double outside 0 to 255 to a byte
        // is undefined. The cast drops the fraction: 3.8 is stored as 3 and 300 as 255.
        setValue<quint8>(116, quint8(std::clamp(length, 0.0, 255.0)));
    }
    // Covers 26 doubles, among them the radii and widths of kinds 1 to 5, 7 and 10 to 12, and of
    // kind 6. Those of kind 0, at 416 and 408, fall into the later loop. The doubles at 352 and
    // 360 are left as they came.
    for (int offset = 144; offset <= 344; offset += 8)
        snap(*this, offset, LengthSnapping::Both, context);
    snap(*this, 368, LengthSnapping::Both, context);
    // Horizontal and vertical lengths alternate here: 376 and 392 follow the horizontal grid, 384
    // and 400 the vertical one.
    snap(*this, 376, LengthSnapping::Horizontal, context);
    snap(*this, 392, LengthSnapping::Horizontal, context);
    snap(*this, 384, LengthSnapping::Vertical, context);
    snap(*this, 400, LengthSnapping::Vertical, context);
    for (int offset = 408; offset <= 456; offset += 8)
        snap(*this, offset, LengthSnapping::Both, context);
    // Six pairs of a horizontal and a vertical length, from 464 and 472 up to 544 and 552.
    for (int offset = 464; offset <= 544; offset += 16) {
        snap(*this, offset, LengthSnapping::Horizontal, context);
        snap(*this, offset + 8, LengthSnapping::Vertical, context);
    }
}

// Copies lengths that are already snapped, so they are not snapped a second time.
DesignModel::DesignModel(const DesignModel &other, SpecialAppModelContainer *container)
    : DesignModel(other)
{
    m_container = container;
}

DesignModel::~DesignModel() = default;

void DesignModel::reportUnknownKind(int kind) const
{
    if (m_notifier)
        m_notifier->raiseError(223, QStringLiteral("Dmod = ") + QString::number(kind), krsGlobals::LogOnly, 0u);
}

void DesignModel::setFrameDesign(int kind, ZWQobject &frame) const
{
    if (kind == NoDesignKind)
        return;
    const KindDesign *design = kindDesign(kind);
    if (!design) {
        reportUnknownKind(kind);
        return;
    }
    // The style must be written before ColorModel::setFrameColors runs on this frame, since that
    // reads it back to decide on swapping the colours.
    frame.setValue<quint8>(FrameRecord::Style, value<quint8>(design->frameStyle));
    frame.setValue<double>(FrameRecord::Radius, value<double>(design->frameRadius));
    frame.setValue<double>(FrameRecord::LineWidth, value<double>(design->frameWidth));
}

void DesignModel::setPatternDesign(int kind, ZWQobject &pattern, bool variant) const
{
    if (kind == NoDesignKind || kind == ButtonKind)
        return;
    const KindDesign *design = kindDesign(kind);
    if (!design) {
        reportUnknownKind(kind);
        return;
    }
    // For the help dialog, kind 1, this reads byte 127, or byte 130 for the variant.
    pattern.setValue<quint8>(PatternRecord::Style,
                             value<quint8>(variant ? design->patternVariant : design->pattern));
    if (design->patternRadius != None)
        pattern.setValue<double>(PatternRecord::Radius, value<double>(design->patternRadius));
}

bool DesignModel::hasProgramModel(int appId) const
{
    // Without the sign test, -1 would turn into 4294967295 and be looked up as a program number.
    return m_container && appId >= 0 && m_container->contains(uint(appId));
}

ZWQbcsprofab DesignModel::programRecord(int appId) const
{
    if (!hasProgramModel(appId))
        return ZWQbcsprofab();
    return ZWQbcsprofab(*m_container->model(uint(appId)));
}

void DesignModel::setProgramFrameDesign(int appId, ZWQobject &frame) const
{
    if (!hasProgramModel(appId))
        return;
    const SpecialAppModel *program = m_container->model(uint(appId));
    frame.setValue<quint8>(FrameRecord::Style, program->value<quint8>(ProgramDesignRecord::FrameStyle));
    frame.setValue<double>(FrameRecord::LineWidth,
                           program->value<double>(ProgramDesignRecord::FrameLineWidth));
    frame.setValue<double>(FrameRecord::Radius,
                           program->value<double>(ProgramDesignRecord::FrameRadius));
    program->frameColors(frame);
}
