#include "krstest.h"

#include "view/forms/rectindex.h"

#include <QRandomGenerator>

class TstRectIndex : public QObject
{
    Q_OBJECT

private slots:
    void answersAsAWalk_data();
    void answersAsAWalk();
    void visitorDecides();
    void clearedIndexFindsNothing();
};

void TstRectIndex::answersAsAWalk_data()
{
    QTest::addColumn<QVector<QRect>>("rects");
    QTest::addColumn<QRect>("probe");

    QVector<QRect> grid;
    for (int i = 0; i < 400; ++i)
        grid.append(QRect((i % 20) * 16, (i / 20) * 12, 16, 12));
    QTest::newRow("uniform grid") << grid << QRect(-4, -4, 330, 250);

    QRandomGenerator random(4711);
    QVector<QRect> overlapping;
    for (int i = 0; i < 300; ++i)
        overlapping.append(QRect(random.bounded(400), random.bounded(300), 1 + random.bounded(60),
                                 1 + random.bounded(40)));
    // Some across everything, listed apart from the buckets.
    overlapping.insert(50, QRect(0, 0, 460, 340));
    overlapping.insert(200, QRect(-10, 100, 500, 30));
    QTest::newRow("overlapping, some across all") << overlapping << QRect(-12, -4, 480, 350);

    // QRect::contains takes a negative size as its normalized form; empty ones hold nothing.
    QVector<QRect> odd = grid.mid(0, 40);
    odd.append(QRect(QPoint(50, 30), QPoint(20, 10)));
    odd.append(QRect(10, 10, 0, 5));
    odd.append(QRect());
    QTest::newRow("negative and empty sizes") << odd << QRect(-4, -4, 340, 60);

    // One rectangle far away from the rest: still one bucket per rectangle at most.
    QVector<QRect> far = grid.mid(0, 60);
    far.append(QRect(2000000000, 2000000000, 10, 10));
    far.append(QRect(-2000000000, 5, 10, 10));
    QTest::newRow("far apart") << far << QRect(-4, -4, 340, 60);
}

void TstRectIndex::answersAsAWalk()
{
    QFETCH(QVector<QRect>, rects);
    QFETCH(QRect, probe);
    RectIndex index;
    index.build(rects);
    QVERIFY(index.isBuilt());
    const auto any = [](int) { return true; };
    for (int y = probe.top(); y <= probe.bottom(); ++y) {
        for (int x = probe.left(); x <= probe.right(); ++x) {
            const QPoint point(x, y);
            int last = -1;
            int first = -1;
            for (int i = 0; i < rects.size(); ++i) {
                if (rects.at(i).contains(point)) {
                    last = i;
                    if (first < 0)
                        first = i;
                }
            }
            if (index.findLast(point, any) != last || index.findFirst(point, any) != first)
                QFAIL(qPrintable(QStringLiteral("differs at %1, %2").arg(x).arg(y)));
        }
    }
    const QRect &farAway = rects.last();
    if (farAway.left() < -1000000)
        QCOMPARE(index.findLast(farAway.center(), any), rects.size() - 1);
}

void TstRectIndex::visitorDecides()
{
    const QVector<QRect> rects {QRect(0, 0, 10, 10), QRect(2, 2, 6, 6), QRect(4, 4, 2, 2)};
    RectIndex index;
    index.build(rects);
    QVector<int> visited;
    const auto none = [&visited](int place) {
        visited.append(place);
        return false;
    };
    QCOMPARE(index.findLast(QPoint(5, 5), none), -1);
    QCOMPARE(visited, (QVector<int> {2, 1, 0}));
    visited.clear();
    QCOMPARE(index.findFirst(QPoint(5, 5), none), -1);
    QCOMPARE(visited, (QVector<int> {0, 1, 2}));
    QCOMPARE(index.findLast(QPoint(5, 5), [](int place) { return place != 2; }), 1);
}

void TstRectIndex::clearedIndexFindsNothing()
{
    RectIndex index;
    index.build({QRect(0, 0, 10, 10)});
    QCOMPARE(index.findLast(QPoint(1, 1), [](int) { return true; }), 0);
    index.clear();
    QVERIFY(!index.isBuilt());
    QCOMPARE(index.findLast(QPoint(1, 1), [](int) { return true; }), -1);
    index.build({});
    QVERIFY(index.isBuilt());
    QCOMPARE(index.findFirst(QPoint(1, 1), [](int) { return true; }), -1);
}

KRS_TEST_CORE_MAIN(TstRectIndex)

#include "tst_rectindex.moc"
