/*
 * Serves the design values of one server program from its record: colours, font heights, frame and
 * background. The constructor first snaps the lengths inside the model's own record, so later
 * reads get the snapped values. Colours lie in the record as three floats, are limited to 0..1 on
 * reading and become QColor and QBrush objects cached on first use. Fonts come in through
 * storeFont together with their metrics; charWidth goes through fontMetrics, which builds missing
 * metrics from the font stored for the position.
 */
#include "model/specialappmodel.h"

#include "model/lengthsnapping.h"
#include "model/zwfontmetrics.h"
#include "records/designrecords.h"
#include "records/shaperecords.h"

#include <QGuiApplication>

#include <algorithm>

namespace {

constexpr int ColorsOffset = 92;       // colour n at 92 + 12n, n from 1
constexpr int FontHeightsOffset = 1304;
constexpr int SecondFrameColorOffset = 1408;
constexpr int FirstFrameColorOffset = 1420;
constexpr int BackgroundColorOffset = 1432;

// The negated test also catches NaN, for which the comparison is false, and sends it to 0.
float unitValue(float value)
{
    // A float outside 0..1 (or not a number) would give an invalid toolkit colour.
    if (!(value > 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

} // namespace

SpecialAppModel::SpecialAppModel(const char *record, int appId, GlobalContext *context)
    : ZWQbcsprofab(record), m_appId(appId)
{
    // Ten doubles in bytes 1304 to 1383, snapped in place; fontHeight reads the same bytes.
    for (int position = 0; position < maxFontIndex(); ++position)
        LengthSnapping::snap(*this, FontHeightsOffset + 8 * position, LengthSnapping::Vertical, context);
    LengthSnapping::snap(*this, ProgramDesignRecord::ListLineWidth, LengthSnapping::Both, context);
    for (int offset :
         {ProgramDesignRecord::FrameLineWidth, ProgramDesignRecord::FrameRadius, 1464})
        LengthSnapping::snap(*this, offset, LengthSnapping::Vertical, context);
}

SpecialAppModel::~SpecialAppModel() = default;

int SpecialAppModel::colorOffset(int n)
{
    // Colour 1 lies at 104 and colour 100 at 1292; its 12 bytes end at 1304, where the font
    // heights begin.
    return ColorsOffset + 12 * (n >= 1 && n <= 100 ? n : 1);
}

QColor SpecialAppModel::color(int n)
{
    // Reduced before the lookup, so that 0 or 101 shares the cache entry of colour 1.
    const int key = n >= 1 && n <= 100 ? n : 1;
    auto found = m_colors.constFind(key);
    if (found != m_colors.constEnd())
        return *found;
    float rgb[3];
    colorRgbF(key, rgb);
    const QColor made = QColor::fromRgbF(rgb[0], rgb[1], rgb[2], 1.0);
    m_colors.insert(key, made);
    return made;
}

QBrush SpecialAppModel::brush(int n)
{
    const int key = n >= 1 && n <= 100 ? n : 1;
    auto found = m_brushes.constFind(key);
    if (found != m_brushes.constEnd())
        return *found;
    const QBrush made(color(key), Qt::SolidPattern);
    m_brushes.insert(key, made);
    return made;
}

void SpecialAppModel::colorRgbF(int n, float rgb[3]) const
{
    const int offset = colorOffset(n);
    for (int i = 0; i < 3; ++i)
        rgb[i] = unitValue(value<float>(offset + 4 * i));
}

void SpecialAppModel::frameColors(ZWQobject &frameRecord) const
{
    for (int i = 0; i < 3; ++i) {
        frameRecord.setValue<float>(FrameRecord::Color1 + 4 * i,
                                    unitValue(value<float>(FirstFrameColorOffset + 4 * i)));
        frameRecord.setValue<float>(FrameRecord::Color2 + 4 * i,
                                    unitValue(value<float>(SecondFrameColorOffset + 4 * i)));
    }
}

void SpecialAppModel::backgroundColor(float rgb[3]) const
{
    for (int i = 0; i < 3; ++i)
        rgb[i] = unitValue(value<float>(BackgroundColorOffset + 4 * i));
}

QString SpecialAppModel::fontFamily() const
{
    return text(5); // the text at 1480
}

double SpecialAppModel::fontHeight(int position) const
{
    if (position < 0 || position >= maxFontIndex())
        return 0.0;
    return value<double>(FontHeightsOffset + 8 * position);
}

bool SpecialAppModel::hasFont(int position) const
{
    return m_fonts.contains(position);
}

QFont SpecialAppModel::font(int position) const
{
    return m_fonts.value(position, QGuiApplication::font());
}

void SpecialAppModel::storeFont(int position, const QFont &font, std::unique_ptr<ZWFontMetrics> metrics)
{
    if (position < 0 || position >= maxFontIndex())
        return;
    // Font and metrics are replaced together, or the widths would still describe the old font. A
    // pointer got earlier from fontMetrics for this position is no longer valid; null metrics are
    // rebuilt on the next request.
    m_fonts.insert(position, font);
    m_metrics[position] = std::move(metrics);
}

ZWFontMetrics *SpecialAppModel::fontMetrics(int position, ErrorNotifier *notifier)
{
    // Unlike in fontHeight, a position out of range falls back to 0, so charWidth has metrics to
    // read.
    if (position < 0 || position >= maxFontIndex())
        position = 0;
    std::unique_ptr<ZWFontMetrics> &entry = m_metrics[position];
    if (!entry)
        entry = std::make_unique<ZWFontMetrics>(font(position), notifier, m_appId);
    return entry.get();
}

int SpecialAppModel::charWidth(int position, int kind, ErrorNotifier *notifier)
{
    const ZWFontMetrics *metrics = fontMetrics(position, notifier);
    // Kind 1 and unknown kinds give the average width.
    switch (kind) {
    case 0:
        return metrics->narrowWidth();
    case 2:
        return metrics->wideWidth();
    case 3:
        return metrics->digitWidth();
    default:
        return metrics->averageWidth();
    }
}
