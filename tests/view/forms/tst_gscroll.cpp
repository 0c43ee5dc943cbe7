/*
 * Builds a GScroll from a hand-filled record and checks what the bar takes over: orientation, page
 * step, maximum and value, with the minimum at 0. makesScrollBar is asked first whether a record
 * wants a bar at all, then the record goes to the constructor. The last test moves the bar and
 * expects valueChanged but no sendEvent.
 */
#include "krstest.h"

#include "view/forms/gscroll.h"

#include <QSignalSpy>

#include <limits>

namespace {

// Writes the fields at their byte offsets. The 7 at offset 56 is no scroll value; it is read back
// through bar->record() to show that the bar keeps the record's content.
ZWQbcgscroll scrollRecord(quint8 make, quint8 flags, double value, double page, double maximum)
{
    ZWQbcgscroll record;
    record.setValue<quint8>(8, make);
    record.setValue<quint8>(9, flags);
    record.setValue<double>(16, value);
    record.setValue<double>(24, page);
    record.setValue<double>(32, maximum);
    record.setValue<qint32>(40 + 16, 7);
    return record;
}

} // namespace

class TstGScroll : public QObject
{
    Q_OBJECT

private slots:
    void madeFromTheRecord_data();
    void madeFromTheRecord();
    void onlyWhenAskedFor();
    void movingReportsNothing();
};

void TstGScroll::madeFromTheRecord_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("page");
    QTest::addColumn<double>("maximum");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<int>("expectedValue");
    QTest::addColumn<int>("expectedPage");
    QTest::addColumn<int>("expectedMaximum");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int big = std::numeric_limits<int>::max();
    QTest::newRow("horizontal") << 1 << 30.0 << 10.0 << 100.0 << int(Qt::Horizontal) << 30 << 10 << 100;
    // Fractions are cut, not rounded: 12.9 gives 12 and 40.7 gives 40.
    QTest::newRow("vertical, fractions cut") << 2 << 12.9 << 5.5 << 40.7 << int(Qt::Vertical) << 12 << 5 << 40;
    // C++ leaves the cast of a NaN or of 1e300 to int undefined, so this row and the next need a
    // value chosen before any cast.
    QTest::newRow("not a number reads as 0") << 0 << nan << nan << nan << int(Qt::Vertical) << 0 << 0 << 0;
    QTest::newRow("huge values are held within int")
        << 1 << 1e300 << 1e300 << 1e300 << int(Qt::Horizontal) << big << big << big;
}

void TstGScroll::madeFromTheRecord()
{
    QFETCH(int, flags);
    QFETCH(double, value);
    QFETCH(double, page);
    QFETCH(double, maximum);
    QFETCH(int, orientation);
    QFETCH(int, expectedValue);
    QFETCH(int, expectedPage);
    QFETCH(int, expectedMaximum);
    QWidget layout;
    const ZWQbcgscroll record = scrollRecord(1, quint8(flags), value, page, maximum);
    QVERIFY(GScroll::makesScrollBar(record));
    auto *bar = new GScroll(record, &layout); // owned by the layout widget
    QCOMPARE(bar->parentWidget(), &layout);
    QCOMPARE(int(bar->orientation()), orientation);
    QCOMPARE(bar->minimum(), 0);
    QCOMPARE(bar->maximum(), expectedMaximum);
    QCOMPARE(bar->pageStep(), expectedPage);
    QCOMPARE(bar->value(), expectedValue);
    QCOMPARE(bar->scale(), 1);
    QCOMPARE(bar->record().value<qint32>(56), 7);
}

void TstGScroll::onlyWhenAskedFor()
{
    QVERIFY(!GScroll::makesScrollBar(scrollRecord(0, 1, 1, 1, 10)));
    // Being non-zero is not enough: make 2 is refused just like 0.
    QVERIFY(!GScroll::makesScrollBar(scrollRecord(2, 1, 1, 1, 10)));
    QVERIFY(!GScroll::makesScrollBar(ZWQbcgrect()));
}

void TstGScroll::movingReportsNothing()
{
    QWidget layout;
    auto *bar = new GScroll(scrollRecord(1, 0, 0, 10, 100), &layout); // owned by the layout widget
    bar->resize(16, 200);
    layout.show();
    QVERIFY(QTest::qWaitForWindowExposed(&layout));
    QSignalSpy events(bar, &GScroll::sendEvent);
    QSignalSpy values(bar, &QScrollBar::valueChanged);
    // What a click near the lower end does depends on the style, so only setValue(55) fixes the
    // value.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, QPoint(8, 190));
    bar->setValue(55);
    QVERIFY(values.count() >= 1);
    QCOMPARE(bar->value(), 55);
    QCOMPARE(events.count(), 0);
}

KRS_TEST_MAIN(TstGScroll)
#include "tst_gscroll.moc"
