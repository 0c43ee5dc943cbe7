/*
 * Builds b/4, g/9 and w/3 records byte by byte and compares what the records' self check reports
 * about them, and writes back, with expected values. Each data function supplies the bytes and the
 * outcome; the matching test turns the bytes into a package through RecordCatalogue, casts it to
 * SelfCheckingPackageInterface, calls checkPackage once and then asks isPackageValid. An issue has
 * different weight in the two halves: a b/4 or g/9 record is corrected and stays valid, while a
 * w/3 record with an issue becomes invalid.
 */
#include "krstest.h"

#include "records/selfcheckingpackageinterface.h"
#include "records/zwqrecords.h"

#include <cstring>
#include <memory>

namespace {

// The argument's type sets the number of bytes written, so callers pass the field's exact type:
// quint32 fills 4 bytes, double 8. The caller keeps offset plus that width inside the record;
// memcpy spares it any alignment rule.
template <typename T>
void put(QByteArray &record, int offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Starts from all zeros, so a field the builders below leave alone reads as 0 and an unset name as
// empty.
QByteArray record(char group, quint8 number, int size)
{
    QByteArray bytes(size, '\0');
    put(bytes, 0, quint32(size));
    bytes[4] = group;
    bytes[5] = char(number);
    return bytes;
}

// b/4 bcbfsize: font index at 9, requested size (double) at 16, name at 24 (256).
QByteArray fontSizeRequest(qint8 index, double size, const QByteArray &name = QByteArray())
{
    QByteArray bytes = record('b', 4, 2328);
    bytes[9] = char(index);
    put(bytes, 16, size);
    // No terminator is copied: the zero fill behind the name ends it, which holds while the name
    // is shorter than its 256 bytes.
    std::memcpy(bytes.data() + 24, name.constData(), size_t(name.size()));
    return bytes;
}

// g/9 bcglayout: art at 11, flag1 at 16, font index at 29, layevnr at 32, name at 160 (128).
QByteArray layout(qint8 index, quint8 flag1, quint8 art, quint32 layevnr,
                  const QByteArray &name = QByteArray())
{
    QByteArray bytes = record('g', 9, 288);
    bytes[11] = char(art);
    bytes[16] = char(flag1);
    bytes[29] = char(index);
    put(bytes, 32, layevnr);
    std::memcpy(bytes.data() + 160, name.constData(), size_t(name.size()));
    return bytes;
}

// w/3 bcwcur: evnr at 8, curfkt at 16, selfkt at 19.
QByteArray cursor(quint32 evnr, quint8 curfkt, quint8 selfkt)
{
    QByteArray bytes = record('w', 3, 152);
    put(bytes, 8, evnr);
    bytes[16] = char(curfkt);
    bytes[19] = char(selfkt);
    return bytes;
}

// Expected values for one reported issue, compared member by member, the text to the letter.
struct Issue
{
    int number;
    int type;
    QString text;
};

} // namespace

// QTest columns store their values by metatype, so both types are declared here, at global scope
// and ahead of the first addColumn that uses them.
Q_DECLARE_METATYPE(Issue)
Q_DECLARE_METATYPE(QList<Issue>)

class TstSelfChecks : public QObject
{
    Q_OBJECT

private slots:
    void checks_data();
    void checks();
    void cursorChecks_data();
    void cursorChecks();
};

// The index rows sit on both sides of each limit: 10 and -20 pass, 11 and -21 are the first to be
// replaced, by 1 and -1. The texts read found value/limit/record.
void TstSelfChecks::checks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("indexOffset");
    QTest::addColumn<int>("correctedIndex");
    QTest::addColumn<QList<Issue>>("issues");

    const QList<Issue> none;
    QTest::newRow("b/4 index 10 passes") << fontSizeRequest(10, 0.0) << 9 << 10 << none;
    QTest::newRow("b/4 index 11 becomes 1")
        << fontSizeRequest(11, 0.0, "Kopfzeile") << 9 << 1
        << QList<Issue>{{228, 4, QStringLiteral("11/10/bfsize(find =11) 'Kopfzeile'")}};
    QTest::newRow("b/4 index -20 passes") << fontSizeRequest(-20, 0.0) << 9 << -20 << none;
    QTest::newRow("b/4 index -21 becomes -1")
        << fontSizeRequest(-21, 0.0) << 9 << -1
        << QList<Issue>{{229, 4, QStringLiteral("-21/-20/bfsize(find =-21)")}};
    QTest::newRow("b/4 index 0 passes") << fontSizeRequest(0, 0.0) << 9 << 0 << none;
    // Index 5 is within the limits, yet a size of 4.5 turns it into 1 without an issue. In the
    // next row the too low -25 still ends as -1.
    QTest::newRow("b/4 with a size asks font 1") << fontSizeRequest(5, 4.5) << 9 << 1 << none;
    QTest::newRow("b/4 with a size and index -25")
        << fontSizeRequest(-25, 4.5) << 9 << -1
        << QList<Issue>{{229, 4, QStringLiteral("-25/-20/bfsize(find =-25)")}};
    QTest::newRow("b/4 index 127") << fontSizeRequest(127, 0.0) << 9 << 1
                                   << QList<Issue>{{228, 4, QStringLiteral("127/10/bfsize(find =127)")}};
    QTest::newRow("b/4 index -128") << fontSizeRequest(-128, 0.0) << 9 << -1
                                    << QList<Issue>{{229, 4, QStringLiteral("-128/-20/bfsize(find =-128)")}};

    QTest::newRow("g/9 clean") << layout(-3, 1, 32, 77) << 29 << -3 << none;
    QTest::newRow("g/9 index 12 becomes 1")
        << layout(12, 0, 0, 77, "Kopf") << 29 << 1
        << QList<Issue>{{228, 4, QStringLiteral("12/10/glayout(layevnr =77), 'Kopf'")}};
    // 0x41 is the 65 in the text and lacks the bit 32 that lets flag1 pass in the clean row. The
    // layevnr above the signed 32-bit range must be printed unsigned.
    QTest::newRow("g/9 flag1 without art bit")
        << layout(2, 3, 0x41, 4000000000u) << 29 << 2
        << QList<Issue>{{230, 4, QStringLiteral("3/65/glayout(layevnr =4000000000)")}};
    QTest::newRow("g/9 both, in order")
        << layout(-30, 9, 0, 5) << 29 << -1
        << QList<Issue>{{229, 4, QStringLiteral("-30/-20/glayout(layevnr =5)")},
                        {230, 4, QStringLiteral("9/0/glayout(layevnr =5)")}};
}

void TstSelfChecks::checks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, indexOffset);
    QFETCH(int, correctedIndex);
    QFETCH(QList<Issue>, issues);

    const std::unique_ptr<ZWQobject> package = RecordCatalogue::createRecord(bytes.constData());
    QVERIFY(package);
    // A second view of the object that package owns: never deleted through this pointer, and null
    // if the record has no self check.
    auto *checked = dynamic_cast<SelfCheckingPackageInterface *>(package.get());
    QVERIFY(checked);
    const QList<InteractionModel> found = checked->checkPackage(nullptr);
    // A differing count ends the test here, which keeps at(i) below within both lists.
    QCOMPARE(found.count(), issues.count());
    for (int i = 0; i < issues.count(); ++i) {
        QCOMPARE(found.at(i).ptxNr(), issues.at(i).number);
        QCOMPARE(found.at(i).type(), issues.at(i).type);
        QCOMPARE(found.at(i).getText(), issues.at(i).text);
        QCOMPARE(found.at(i).textGroup(), 0);
        QCOMPARE(found.at(i).fileName(), QString());
    }
    // Corrected in place, in the record bytes; the record stays usable.
    QCOMPARE(int(package->value<qint8>(indexOffset)), correctedIndex);
    QVERIFY(checked->isPackageValid());
}

// Text number 0 marks a row that expects no issue.
void TstSelfChecks::cursorChecks_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<QString>("text");

    QTest::newRow("function and event number") << cursor(42, 1, 0) << 0 << QString();
    QTest::newRow("only a selection function") << cursor(42, 0, 3) << 0 << QString();
    // The message window shows the long text, one blank and this text.
    QTest::newRow("no function at all") << cursor(42, 0, 0) << 286
                                        << QStringLiteral("wcur.evnr=42.");
    // Without a function the missing event number is not reported on top.
    QTest::newRow("nothing set") << cursor(0, 0, 0) << 286 << QStringLiteral("wcur.evnr=0.");
    // The text equals that of the row before, so the number 287 alone tells the two cases apart.
    QTest::newRow("no event number") << cursor(0, 2, 0) << 287 << QStringLiteral("wcur.evnr=0.");
}

void TstSelfChecks::cursorChecks()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, textNumber);
    QFETCH(QString, text);

    const std::unique_ptr<ZWQobject> package = RecordCatalogue::createRecord(bytes.constData());
    QVERIFY(package);
    auto *checked = dynamic_cast<SelfCheckingPackageInterface *>(package.get());
    QVERIFY(checked);
    const QList<InteractionModel> found = checked->checkPackage(nullptr);
    // Leaves before first() is reached, which must not be called on an empty list.
    if (textNumber == 0) {
        QVERIFY(found.isEmpty());
        QVERIFY(checked->isPackageValid());
        return;
    }
    QCOMPARE(found.count(), 1);
    QCOMPARE(found.first().ptxNr(), textNumber);
    QCOMPARE(found.first().type(), 3);
    QCOMPARE(found.first().getText(), text);
    // The caller drops the record after showing the issue.
    QVERIFY(!checked->isPackageValid());
}

KRS_TEST_MAIN(TstSelfChecks)
#include "tst_selfchecks.moc"
