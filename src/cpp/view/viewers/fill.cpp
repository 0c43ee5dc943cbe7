#include "view/viewers/fill.h"

#include "view/viewers/paintsettings.h"

#include <vector>

namespace {

// Each channel of b within t of a's: a channel fails when b > a + t or b < a - t.
struct FillMatch
{
    QRgb start;
    float tolerance;
    bool alpha;

    bool channel(int a, int b) const
    {
        return !(float(b) > float(a) + tolerance || float(b) < float(a) - tolerance);
    }
    bool operator()(QRgb pixel) const
    {
        if (tolerance == 0.0f)
            return alpha ? pixel == start : (pixel & 0x00FFFFFF) == (start & 0x00FFFFFF);
        return channel(qRed(start), qRed(pixel)) && channel(qGreen(start), qGreen(pixel))
            && channel(qBlue(start), qBlue(pixel)) && (!alpha || channel(qAlpha(start), qAlpha(pixel)));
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
    const FillMatch matches{start, float(tolerance * 0.01 * 255.0), !tolerateAlpha};
    // Pixels already taken: the fill colour may itself match the start colour.
    std::vector<bool> taken(size_t(width) * size_t(height), false);
    const auto line = [&image](int row) { return reinterpret_cast<QRgb *>(image.scanLine(row)); };
    const auto open = [&](int px, int row) {
        return !taken[size_t(row) * size_t(width) + size_t(px)] && matches(line(row)[px]);
    };
    std::vector<FillSeed> seeds;
    seeds.push_back({x, y});
    while (!seeds.empty()) {
        const FillSeed seed = seeds.back();
        seeds.pop_back();
        if (!open(seed.x, seed.y))
            continue;
        QRgb *row = line(seed.y);
        int left = seed.x;
        while (left > 0 && open(left - 1, seed.y))
            --left;
        int right = seed.x;
        while (right + 1 < width && open(right + 1, seed.y))
            ++right;
        const size_t base = size_t(seed.y) * size_t(width);
        for (int px = left; px <= right; ++px) {
            row[px] = color;
            taken[base + size_t(px)] = true;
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
