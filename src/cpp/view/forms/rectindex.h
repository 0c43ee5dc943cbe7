#pragma once

#include <QPoint>
#include <QRect>
#include <QVector>

// Finds which of many rectangles hold a point without walking them all: a uniform grid of
// buckets over the rectangles' bounds, each listing the places of the rectangles that reach into
// it, in ascending order. A rectangle that covers many buckets is listed once apart and looked at
// for every point. The index knows the rectangles only as they were when it was built: its owner
// builds it again whenever one of them may have changed.
class RectIndex
{
public:
    void build(const QVector<QRect> &rects);
    void clear();
    bool isBuilt() const { return m_built; }

    // The places whose rectangle holds the point, visited from the last place to the first
    // until the visitor returns true; that place, or -1.
    template <typename Visitor>
    int findLast(const QPoint &point, Visitor visitor) const;
    // The same from the first place to the last.
    template <typename Visitor>
    int findFirst(const QPoint &point, Visitor visitor) const;

private:
    // The bucket's slice of m_places, empty for a point outside the bounds.
    void bucketAt(const QPoint &point, int *begin, int *end) const;

    bool m_built = false;
    QRect m_bounds;
    qint64 m_bucketWidth = 1;
    qint64 m_bucketHeight = 1;
    int m_columns = 0;
    int m_rows = 0;
    QVector<QRect> m_rects;
    QVector<int> m_starts;  // per bucket, its first entry in m_places; one more at the end
    QVector<int> m_places;
    QVector<int> m_wide;  // rectangles too large to list per bucket
};

template <typename Visitor>
int RectIndex::findLast(const QPoint &point, Visitor visitor) const
{
    int begin = 0;
    int end = 0;
    bucketAt(point, &begin, &end);
    // Both lists ascend; walked backwards together, the larger place comes first.
    int wide = m_wide.size() - 1;
    int inBucket = end - 1;
    while (inBucket >= begin || wide >= 0) {
        int place;
        if (wide < 0 || (inBucket >= begin && m_places.at(inBucket) > m_wide.at(wide)))
            place = m_places.at(inBucket--);
        else
            place = m_wide.at(wide--);
        if (m_rects.at(place).contains(point) && visitor(place))
            return place;
    }
    return -1;
}

template <typename Visitor>
int RectIndex::findFirst(const QPoint &point, Visitor visitor) const
{
    int begin = 0;
    int end = 0;
    bucketAt(point, &begin, &end);
    int wide = 0;
    int inBucket = begin;
    while (inBucket < end || wide < m_wide.size()) {
        int place;
        if (wide >= m_wide.size() || (inBucket < end && m_places.at(inBucket) < m_wide.at(wide)))
            place = m_places.at(inBucket++);
        else
            place = m_wide.at(wide++);
        if (m_rects.at(place).contains(point) && visitor(place))
            return place;
    }
    return -1;
}
