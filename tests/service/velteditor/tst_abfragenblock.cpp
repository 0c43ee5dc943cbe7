/*
 * Checks how a block of text, bounded by an opener and a closer position, reports its two ends,
 * its line span and whether it counts as closed. One table-driven test builds blocks from four
 * numbers, the other from two shared positions, and both read the result back through the getters.
 */
#include "krstest.h"

#include "service/velteditor/abfragenblock.h"

class TstAbfragenBlock : public QObject
{
    Q_OBJECT

private slots:
    void closedAndSpan_data();
    void closedAndSpan();
    void fromPositions();
};

void TstAbfragenBlock::closedAndSpan_data()
{
    QTest::addColumn<int>("startLine");
    QTest::addColumn<int>("startColumn");
    QTest::addColumn<int>("endLine");
    QTest::addColumn<int>("endColumn");
    QTest::addColumn<bool>("closed");
    QTest::addColumn<int>("span");

    // A block is closed when its end lies strictly behind its start, by line first and by column
    // within one line. The span is end line minus start line: 9 - 3 = 6.
    QTest::newRow("over several lines") << 3 << 5 << 9 << 1 << true << 6;
    // An end at 0:0 lies before the start, so the block is open and the span turns negative: 0 - 3
    // = -3.
    QTest::newRow("opener without closer") << 3 << 5 << 0 << 0 << false << -3;
    QTest::newRow("one line, closer behind") << 4 << 2 << 4 << 20 << true << 0;
    QTest::newRow("one line, closer in front") << 4 << 20 << 4 << 2 << false << 0;
    QTest::newRow("closer on the opener") << 4 << 2 << 4 << 2 << false << 0;
    QTest::newRow("end line before start") << 8 << 1 << 2 << 30 << false << -6;
}

void TstAbfragenBlock::closedAndSpan()
{
    QFETCH(int, startLine);
    QFETCH(int, startColumn);
    QFETCH(int, endLine);
    QFETCH(int, endColumn);
    QFETCH(bool, closed);
    QFETCH(int, span);

    // Arguments in the constructor's order: start line, start column, end line, end column.
    const AbfragenBlock block(startLine, startColumn, endLine, endColumn);
    QCOMPARE(block.startLine(), startLine);
    QCOMPARE(block.startColumn(), startColumn);
    QCOMPARE(block.endLine(), endLine);
    QCOMPARE(block.endColumn(), endColumn);
    // A new block is expanded; no argument of the constructor sets this.
    QCOMPARE(block.expanded(), 1);
    QCOMPARE(block.isClosed(), closed);
    QCOMPARE(block.lineSpan(), span);
}

void TstAbfragenBlock::fromPositions()
{
    const AbfragenBlock block(SharedAbfragenPosition::create(2, 7, 0),
                              SharedAbfragenPosition::create(5, 1, 1));
    QCOMPARE(block.startLine(), 2);
    QCOMPARE(block.startColumn(), 7);
    QCOMPARE(block.endLine(), 5);
    QCOMPARE(block.endColumn(), 1);
    QCOMPARE(block.expanded(), 1);
    QVERIFY(block.isClosed());

    // An opener whose closer the lexer never found.
    const AbfragenBlock open(SharedAbfragenPosition::create(2, 7, 0), SharedAbfragenPosition());
    // A null end position reads as 0:0, the same values as the table row without a closer.
    QCOMPARE(open.endLine(), 0);
    QCOMPARE(open.endColumn(), 0);
    QVERIFY(!open.isClosed());
}

KRS_TEST_CORE_MAIN(TstAbfragenBlock)
#include "tst_abfragenblock.moc"
