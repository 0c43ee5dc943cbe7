#include "view/forms/rectindex.h"

#include <algorithm>
#include <cmath>

namespace {

// A rectangle reaching into more buckets than this is listed apart.
constexpr qint64 MaxBucketsPerRect = 16;

} // namespace

void RectIndex::build(const QVector<QRect> &rects)
{
    clear();
    m_rects = rects;
    m_built = true;
    // QRect::contains takes a rectangle of negative size as its normalized form.
    qint64 left = 0;
    qint64 top = 0;
    qint64 right = -1;
    qint64 bottom = -1;
    int count = 0;
    for (const QRect &rect : rects) {
        const QRect area = rect.normalized();
        if (area.isEmpty())
            continue;
        if (count++ == 0) {
            left = area.left();
            top = area.top();
            right = area.right();
            bottom = area.bottom();
            continue;
        }
        left = std::min<qint64>(left, area.left());
        top = std::min<qint64>(top, area.top());
        right = std::max<qint64>(right, area.right());
        bottom = std::max<qint64>(bottom, area.bottom());
    }
    if (count == 0)
        return;
    const qint64 width = right - left + 1;
    const qint64 height = bottom - top + 1;
    // About one bucket per rectangle, as square as the bounds allow, and never more buckets
    // than rectangles, however far apart a few of them lie.
    const double aspect = double(width) / double(height);
    const qint64 columns =
        std::clamp<qint64>(std::llround(std::sqrt(count * aspect)), 1, std::min<qint64>(width, count));
    const qint64 rows = std::clamp<qint64>(count / columns, 1, height);
    const qint64 bucketWidth = (width + columns - 1) / columns;
    const qint64 bucketHeight = (height + rows - 1) / rows;
    m_columns = int((width + bucketWidth - 1) / bucketWidth);
    m_rows = int((height + bucketHeight - 1) / bucketHeight);
    m_bucketWidth = bucketWidth;
    m_bucketHeight = bucketHeight;
    m_bounds = QRect(int(left), int(top), 1, 1);
    m_bounds.setRight(int(right));
    m_bounds.setBottom(int(bottom));

    struct Span
    {
        int firstColumn;
        int lastColumn;
        int firstRow;
        int lastRow;
    };
    const auto spanOf = [this, left, top](const QRect &area) {
        return Span {int((area.left() - left) / m_bucketWidth), int((area.right() - left) / m_bucketWidth),
                     int((area.top() - top) / m_bucketHeight), int((area.bottom() - top) / m_bucketHeight)};
    };
    const auto isWide = [](const Span &span) {
        return qint64(span.lastColumn - span.firstColumn + 1) * (span.lastRow - span.firstRow + 1)
            > MaxBucketsPerRect;
    };
    // Counted first, then filled in place order, so that every bucket's list ascends.
    m_starts.fill(0, m_columns * m_rows + 1);
    for (const QRect &rect : rects) {
        const QRect area = rect.normalized();
        if (area.isEmpty())
            continue;
        const Span span = spanOf(area);
        if (isWide(span))
            continue;
        for (int row = span.firstRow; row <= span.lastRow; ++row) {
            for (int column = span.firstColumn; column <= span.lastColumn; ++column)
                ++m_starts[row * m_columns + column + 1];
        }
    }
    for (int bucket = 1; bucket < m_starts.size(); ++bucket)
        m_starts[bucket] += m_starts[bucket - 1];
    m_places.resize(m_starts.last());
    QVector<int> next(m_starts.begin(), m_starts.end() - 1);
    for (int place = 0; place < rects.size(); ++place) {
        const QRect area = rects.at(place).normalized();
        if (area.isEmpty())
            continue;
        const Span span = spanOf(area);
        if (isWide(span)) {
            m_wide.append(place);
            continue;
        }
        for (int row = span.firstRow; row <= span.lastRow; ++row) {
            for (int column = span.firstColumn; column <= span.lastColumn; ++column)
                m_places[next[row * m_columns + column]++] = place;
        }
    }
}

void RectIndex::clear()
{
    m_built = false;
    m_bounds = QRect();
    m_columns = m_rows = 0;
    m_rects.clear();
    m_starts.clear();
    m_places.clear();
    m_wide.clear();
}

void RectIndex::bucketAt(const QPoint &point, int *begin, int *end) const
{
    *begin = *end = 0;
    if (m_columns == 0 || !m_bounds.contains(point))
        return;
    const int column = int((qint64(point.x()) - m_bounds.left()) / m_bucketWidth);
    const int row = int((qint64(point.y()) - m_bounds.top()) / m_bucketHeight);
    const int bucket = row * m_columns + column;
    *begin = m_starts.at(bucket);
    *end = m_starts.at(bucket + 1);
}
