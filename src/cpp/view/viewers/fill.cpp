#include "view/viewers/fill.h"

#include "view/viewers/paintsettings.h"

#include <cmath>
#include <vector>

namespace {

// The bounds each channel of a matching pixel lies within: a channel b fails against the start's
// a when b > a + t or b < a - t, the sums taken in float as the comparison does.
struct FillMatch
{
    int low[4];
    int high[4];
    bool alpha;

    FillMatch(QRgb start, float tolerance, bool compareAlpha) : alpha(compareAlpha)
    {
        const int channels[4] = {qRed(start), qGreen(start), qBlue(start), qAlpha(start)};
        for (int i = 0; i < 4; ++i) {
            low[i] = int(std::ceil(float(channels[i]) - tolerance));
            high[i] = int(std::floor(float(channels[i]) + tolerance));
        }
    }
    bool operator()(QRgb pixel) const
    {
        const int channels[4] = {qRed(pixel), qGreen(pixel), qBlue(pixel), qAlpha(pixel)};
        for (int i = 0; i < (alpha ? 4 : 3); ++i) {
            if (channels[i] < low[i] || channels[i] > high[i])
                return false;
        }
        return true;
    }
};

struct FillSeed
{
    int x;
    int y;
};

} // namespace

Fill::Fill(QImage *image, int x, int y, PaintSettings *settings)
    : DrawCommand(image, FillKind, settings), m_x(x), m_y(y)
{
}

void Fill::apply(QImage &target)
{
    if (!settings())
        return;
    fill(target, m_x, m_y, settings()->color(), settings()->fillTolerance(), settings()->tolerateAlpha());
}

void Fill::fill(QImage &image, int x, int y, QRgb color, int tolerance, bool tolerateAlpha)
{
    if (!image.valid(x, y))
        return;
    if (image.format() != QImage::Format_ARGB32)
        image = image.convertToFormat(QImage::Format_ARGB32);
    const int width = image.width();
    const int height = image.height();
    const QRgb start = image.pixel(x, y);
    if (start == color)
        return;
    const FillMatch matches(start, float(tolerance * 0.01 * 255.0), !tolerateAlpha);
    // Pixels already taken: the fill colour may itself match the start colour.
    std::vector<quint8> taken(size_t(width) * size_t(height), 0);
    // One detach, then plain pointers: scanLine() checks for sharing on every call.
    auto *bits = reinterpret_cast<QRgb *>(image.bits());
    const size_t stride = size_t(image.bytesPerLine()) / sizeof(QRgb);
    const auto open = [&](int px, int row) {
        return !taken[size_t(row) * size_t(width) + size_t(px)] && matches(bits[size_t(row) * stride + size_t(px)]);
    };
    std::vector<FillSeed> seeds;
    seeds.push_back({x, y});
    while (!seeds.empty()) {
        const FillSeed seed = seeds.back();
        seeds.pop_back();
        if (!open(seed.x, seed.y))
            continue;
        QRgb *row = bits + size_t(seed.y) * stride;
        int left = seed.x;
        while (left > 0 && open(left - 1, seed.y))
            --left;
        int right = seed.x;
        while (right + 1 < width && open(right + 1, seed.y))
            ++right;
        const size_t base = size_t(seed.y) * size_t(width);
        for (int px = left; px <= right; ++px) {
            row[px] = color;
            taken[base + size_t(px)] = 1;
        }
        // One seed per run of open pixels above and below.
        for (const int next : {seed.y - 1, seed.y + 1}) {
            if (next < 0 || next >= height)
                continue;
            bool inRun = false;
            for (int px = left; px <= right; ++px) {
                const bool isOpen = open(px, next);
                if (isOpen && !inRun)
                    seeds.push_back({px, next});
                inRun = isOpen;
            }
        }
    }
}
