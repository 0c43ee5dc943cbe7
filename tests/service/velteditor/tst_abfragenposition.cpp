/*
 * Checks the bracket positions of the editor: their order in the text, their construction from a
 * lexer's number pair, and the search for the nearest opener or closer before or behind a place.
 * The search runs over lists sorted by position, from small hand-made nestings to one of 200000
 * levels. A last test sends a shared list of raw position pointers through a queued signal from
 * another thread and checks that the same list arrives.
 */
#include "krstest.h"

#include "crossthread.h"
#include "service/velteditor/abfragenposition.h"

using Positions = QList<SharedAbfragenPosition>;
// The search table keeps whole lists in its cells; addColumn and QFETCH move them through Qt's
// meta-type system, which has to know the type.
Q_DECLARE_METATYPE(Positions)

namespace {

// closing is 0 for an opener and 1 for a closer, the same numbers the search takes as its kind.
SharedAbfragenPosition at(int line, int column, int closing)
{
    return SharedAbfragenPosition::create(line, column, closing);
}

// The positions as "line:column" texts, to compare lists and answers readably.
QString name(const SharedAbfragenPosition &position)
{
    return position ? QStringLiteral("%1:%2").arg(position->line()).arg(position->column())
                    : QStringLiteral("null");
}

using SharedPositionList = QSharedPointer<QList<AbfragenPosition *>>;

// The signal's only job is to take the shared list through a queued connection.
class Carrier : public QObject
{
    Q_OBJECT
signals:
    void carry(SharedPositionList positions);
};

} // namespace

class TstAbfragenPosition : public QObject
{
    Q_OBJECT

private slots:
    void order_data();
    void order();
    void fromLexerPair();
    void findNeighbour_data();
    void findNeighbour();
    void deepNestingStaysOffTheStack();
    void sharedListCrossesThreads();
};

void TstAbfragenPosition::order_data()
{
    QTest::addColumn<int>("line1");
    QTest::addColumn<int>("column1");
    QTest::addColumn<int>("closing1");
    QTest::addColumn<int>("line2");
    QTest::addColumn<int>("column2");
    QTest::addColumn<int>("closing2");
    QTest::addColumn<bool>("less");
    QTest::addColumn<bool>("greater");

    QTest::newRow("same line, smaller column") << 3 << 5 << 0 << 3 << 7 << 0 << true << false;
    QTest::newRow("same line, greater column") << 3 << 7 << 0 << 3 << 5 << 0 << false << true;
    QTest::newRow("smaller line wins over column") << 2 << 9 << 0 << 3 << 1 << 0 << true << false;
    QTest::newRow("greater line wins over column") << 3 << 1 << 0 << 2 << 9 << 0 << false << true;
    QTest::newRow("itself") << 3 << 5 << 0 << 3 << 5 << 0 << false << false;
    // The closing flag plays no part in the order: two positions at the same line and column are
    // neither less nor greater, whatever their kind.
    QTest::newRow("differ only in closing") << 3 << 5 << 1 << 3 << 5 << 0 << false << false;
}

void TstAbfragenPosition::order()
{
    QFETCH(int, line1);
    QFETCH(int, column1);
    QFETCH(int, closing1);
    QFETCH(int, line2);
    QFETCH(int, column2);
    QFETCH(int, closing2);
    QFETCH(bool, less);
    QFETCH(bool, greater);

    const AbfragenPosition a(line1, column1, closing1);
    const AbfragenPosition b(line2, column2, closing2);
    QCOMPARE(a < b, less);
    QCOMPARE(a > b, greater);
}

void TstAbfragenPosition::fromLexerPair()
{
    // The pair holds the line first and the column second.
    const int pair[2] = {14, 3};
    const AbfragenPosition position(pair, 1);
    QCOMPARE(position.line(), 14);
    QCOMPARE(position.column(), 3);
    QCOMPARE(position.closing(), 1);
}

// The search starts strictly before or strictly behind line:column, so an entry at that very place
// is not found. kind 0 asks for an opener, 1 for a closer and 2 for whichever comes first. A
// backward search for an opener pairs brackets on its way, so it yields the enclosing opener and
// not simply the nearest one.
void TstAbfragenPosition::findNeighbour_data()
{
    QTest::addColumn<Positions>("positions");
    QTest::addColumn<int>("line");
    QTest::addColumn<int>("column");
    QTest::addColumn<bool>("backward");
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("found");

    // {1:1 {2:3 }4:3 }5:1
    const Positions nested{at(1, 1, 0), at(2, 3, 0), at(4, 3, 1), at(5, 1, 1)};
    // Going back from 5:1 the closer 4:3 comes first; it uses up the opener 2:3, and 1:1 is the
    // first opener left without a partner.
    QTest::newRow("backward opener passes a nested pair") << nested << 5 << 1 << true << 0 << "1:1";
    QTest::newRow("backward opener from the inner closer") << nested << 4 << 3 << true << 0 << "2:3";
    QTest::newRow("backward any kind") << nested << 5 << 1 << true << 2 << "4:3";
    QTest::newRow("backward closer") << nested << 5 << 2 << true << 1 << "5:1";
    QTest::newRow("backward, nothing before") << nested << 1 << 1 << true << 0 << "null";
    QTest::newRow("forward any kind") << nested << 2 << 3 << false << 2 << "4:3";
    QTest::newRow("forward any kind, same line") << nested << 4 << 1 << false << 2 << "4:3";
    QTest::newRow("forward closer") << nested << 1 << 1 << false << 1 << "4:3";
    QTest::newRow("forward opener after the last") << nested << 2 << 3 << false << 0 << "null";
    QTest::newRow("forward, nothing behind") << nested << 5 << 1 << false << 2 << "null";
    QTest::newRow("empty list forward") << Positions() << 1 << 1 << false << 2 << "null";
    QTest::newRow("empty list backward") << Positions() << 1 << 1 << true << 0 << "null";

    // }2:1 without opener in front of it, then {3:1
    const Positions unmatched{at(2, 1, 1), at(3, 1, 0)};
    // The closer at 2:1 has no opener to pair with, so the search ends on the closer itself,
    // although kind 0 was asked for. With balanced pairs and no opener left the answer is null
    // instead.
    QTest::newRow("backward, closer without opener") << unmatched << 2 << 5 << true << 0 << "2:1";
    QTest::newRow("backward, opener right before") << unmatched << 3 << 5 << true << 0 << "3:1";

    // {1:1 (2:1 )2:5 (3:1 )3:5 }4:1: two inner pairs one after the other.
    const Positions siblings{at(1, 1, 0), at(2, 1, 0), at(2, 5, 1), at(3, 1, 0), at(3, 5, 1),
                             at(4, 1, 1)};
    QTest::newRow("backward opener passes two pairs") << siblings << 4 << 1 << true << 0 << "1:1";

    // {1:1 {2:1 {3:1 }4:1 }5:1 }6:1
    const Positions deep{at(1, 1, 0), at(2, 1, 0), at(3, 1, 0), at(4, 1, 1), at(5, 1, 1),
                         at(6, 1, 1)};
    QTest::newRow("backward opener passes the nesting") << deep << 6 << 1 << true << 0 << "1:1";
    // Behind the outer closer every opener has its partner.
    QTest::newRow("backward opener behind balanced pairs") << deep << 7 << 1 << true << 0 << "null";
    // From 5:1 the innermost pair 4:1 and 3:1 is passed, which leaves 2:1 as the partner.
    QTest::newRow("backward opener of the middle pair") << deep << 5 << 1 << true << 0 << "2:1";

    // Forward for a closer, opener first: the opener becomes the new reference.
    const Positions forward{at(1, 1, 0), at(1, 4, 1), at(2, 1, 1)};
    QTest::newRow("forward closer skips opener") << forward << 1 << 0 << false << 1 << "1:4";
}

void TstAbfragenPosition::findNeighbour()
{
    QFETCH(Positions, positions);
    QFETCH(int, line);
    QFETCH(int, column);
    QFETCH(bool, backward);
    QFETCH(int, kind);
    QFETCH(QString, found);

    QCOMPARE(name(AbfragenPosition::findNeighbourPosition(line, column, positions, backward, kind)),
             found);
}

void TstAbfragenPosition::deepNestingStaysOffTheStack()
{
    // Two hundred thousand openers, then their closers: from the last closer the search for
    // its opener follows every nested pair.
    const int depth = 200000;
    Positions positions;
    positions.reserve(2 * depth);
    for (int i = 0; i < depth; ++i)
        positions.append(at(1 + i, 1, 0));
    for (int i = 0; i < depth; ++i)
        positions.append(at(1 + depth + i, 1, 1));
    QCOMPARE(name(AbfragenPosition::findNeighbourPosition(2 * depth, 1, positions, true, 0)),
             QStringLiteral("1:1"));
}

void TstAbfragenPosition::sharedListCrossesThreads()
{
    // A queued connection copies the argument into an event, which needs the type registered
    // before the signal is emitted.
    qRegisterMetaType<SharedPositionList>("QSharedPointer<QList<AbfragenPosition *> >");

    Carrier carrier;
    SharedPositionList received;
    connect(&carrier, &Carrier::carry, this, [&](SharedPositionList list) { received = list; },
            Qt::QueuedConnection);

    // The list holds raw pointers and does not own what they point to, so the deleter frees the
    // positions before the list. It runs once, when the last shared pointer lets go, in whichever
    // thread that happens.
    SharedPositionList sent(new QList<AbfragenPosition *>, [](QList<AbfragenPosition *> *list) {
        qDeleteAll(*list);
        delete list;
    });
    sent->append(new AbfragenPosition(4, 2, 0));
    sent->append(new AbfragenPosition(9, 1, 1));
    KrsTest::runInOtherThread([&] { emit carrier.carry(sent); });
    // The slot runs only when this thread's event loop delivers the event, hence the wait.
    QTRY_VERIFY(received);
    // Same address: the shared pointer was copied, not the list or its positions.
    QCOMPARE(received.data(), sent.data());
    QCOMPARE(received->size(), 2);
    QCOMPARE(received->at(1)->line(), 9);
    QCOMPARE(received->at(1)->closing(), 1);
}

// Both Q_OBJECT classes stand in this source file, so their moc output, with the body of the
// signal, has to be included here as well.
KRS_TEST_CORE_MAIN(TstAbfragenPosition)
#include "tst_abfragenposition.moc"
