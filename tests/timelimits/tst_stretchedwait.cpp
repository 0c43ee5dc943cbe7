/*
 * Checks how a wait limit of 1000 is scaled by the environment variable KRS_TEST_SLOWDOWN. A data
 * row gives the variable's text and the limit expected back; the test sets the variable, asks
 * KrsTest::stretchedWait and restores the earlier state.
 */
#include "krstest.h"

#include <QScopeGuard>

// The tests' waits for a condition stretch with the slowness scripts/test measured, up to
// tenfold; without it, or with a value that says nothing, they keep their own limits.
class TstStretchedWait : public QObject
{
    Q_OBJECT

private slots:
    void followsTheMeasuredSlowness_data();
    void followsTheMeasuredSlowness();
};

void TstStretchedWait::followsTheMeasuredSlowness_data()
{
    QTest::addColumn<QByteArray>("slowdown");
    QTest::addColumn<int>("limit");
    // A null QByteArray stands for an unset variable, which the test tells apart with isNull.
    QTest::newRow("unset") << QByteArray() << 1000;
    QTest::newRow("idle") << QByteArray("100") << 1000;
    // The value is a percentage: 1000 * 300 / 100 = 3000.
    QTest::newRow("three times slower") << QByteArray("300") << 3000;
    QTest::newRow("tenfold") << QByteArray("1000") << 10000;
    QTest::newRow("fiftyfold: the cap") << QByteArray("5000") << 10000;
    QTest::newRow("faster than idle: never shorter") << QByteArray("50") << 1000;
    QTest::newRow("not a number") << QByteArray("schnell") << 1000;
}

void TstStretchedWait::followsTheMeasuredSlowness()
{
    QFETCH(QByteArray, slowdown);
    QFETCH(int, limit);
    const bool wasSet = qEnvironmentVariableIsSet("KRS_TEST_SLOWDOWN");
    const QByteArray was = qgetenv("KRS_TEST_SLOWDOWN");
    // Runs on an early return from QCOMPARE too, so a row's value never reaches the next one.
    const auto restore = qScopeGuard([wasSet, was] {
        if (wasSet)
            qputenv("KRS_TEST_SLOWDOWN", was);
        else
            qunsetenv("KRS_TEST_SLOWDOWN");
    });
    if (slowdown.isNull())
        qunsetenv("KRS_TEST_SLOWDOWN");
    else
        qputenv("KRS_TEST_SLOWDOWN", slowdown);
    QCOMPARE(KrsTest::stretchedWait(1000), limit);
}

QTEST_GUILESS_MAIN(TstStretchedWait)
#include "tst_stretchedwait.moc"
