/*
 * Checks how a parser error report is packed into the fixed text fields of an AntlrError and
 * whether it survives a queued signal. The tables cover the excerpt of source around the error
 * offset and the cutting of long file names and tree texts. The last test sends an AntlrError and
 * a VeltError from another thread and compares what arrives with what was sent.
 */
#include "krstest.h"

#include "crossthread.h"
#include "service/velteditor/antlrerror.h"
#include "service/velteditor/velterror.h"

#include <cstring>

namespace {

// A source of `length` bytes in which each byte tells its own offset (mod 26), so an excerpt
// shows where it was cut.
QByteArray numberedSource(int length)
{
    // Offset 400 gives 'k' and 401 gives 'l', so an excerpt cut one byte too early or too late
    // differs from the expected one.
    QByteArray source(length, '\0');
    for (int i = 0; i < length; ++i)
        source[i] = char('a' + i % 26);
    return source;
}

class Carrier : public QObject
{
    Q_OBJECT
signals:
    void carryAntlrError(AntlrError error);
    void carryVeltError(VeltError error);
};

} // namespace

class TstAntlrError : public QObject
{
    Q_OBJECT

private slots:
    void sourceContext_data();
    void sourceContext();
    void textsAreCutToTheirFields_data();
    void textsAreCutToTheirFields();
    void reportFieldsOnlyFromWhatIsPresent();
    void crossesThreadsIntact();
};

// The excerpt reaches from 100 bytes before the error to 100 bytes behind it, limited to the text
// and to 199 bytes. positionInSource is the error's offset within the excerpt, that is position
// minus from. An offset of 0 or less yields no excerpt at all.
void TstAntlrError::sourceContext_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("positionInSource");

    QTest::newRow("no source") << 0 << qint64(10) << 0 << 0 << 0;
    QTest::newRow("error at offset 0") << 1000 << qint64(0) << 0 << 0 << 0;
    QTest::newRow("negative offset") << 1000 << qint64(-5) << 0 << 0 << 0;
    // 30 - 100 would lie before the text, so the excerpt starts at 0 and ends at 30 + 100 = 130.
    QTest::newRow("near the start") << 1000 << qint64(30) << 0 << 130 << 30;
    // Bytes 400 to 599 would be 200; the last one is dropped, and the error stays at 500 - 400 =
    // 100.
    QTest::newRow("middle, cut to 199") << 1000 << qint64(500) << 400 << 199 << 100;
    QTest::newRow("near the end") << 1000 << qint64(990) << 890 << 110 << 100;
    QTest::newRow("at the end") << 1000 << qint64(1000) << 900 << 100 << 100;
    // An offset the text does not reach is read as its end, never beyond it.
    QTest::newRow("beyond the end") << 50 << qint64(4000) << 0 << 50 << 50;
    QTest::newRow("short text") << 10 << qint64(4) << 0 << 10 << 4;
}

void TstAntlrError::sourceContext()
{
    QFETCH(int, length);
    QFETCH(qint64, position);
    QFETCH(int, from);
    QFETCH(int, size);
    QFETCH(int, positionInSource);

    const QByteArray source = numberedSource(length);
    const AntlrError error = AntlrError::fromReport("file.vlt", source, position, 0, {}, 0, 0);
    QCOMPARE(QByteArray(error.sourceContext), source.mid(from, size));
    QCOMPARE(error.positionInSource, positionInSource);
}

void TstAntlrError::textsAreCutToTheirFields_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("fileNameLength");
    QTest::addColumn<int>("treeLength");

    QTest::newRow("short") << 20 << 20 << 20;
    // A file name keeps at most 599 bytes and a tree text at most 999. treeLength is an upper
    // limit, so the row with 600 bytes still expects its tree text whole.
    QTest::newRow("exactly fitting") << 599 << 599 << 999;
    QTest::newRow("one too long") << 600 << 599 << 999;
    QTest::newRow("far too long") << 5000 << 599 << 999;
}

void TstAntlrError::textsAreCutToTheirFields()
{
    QFETCH(int, length);
    QFETCH(int, fileNameLength);
    QFETCH(int, treeLength);

    const QByteArray text(length, 'x');
    const AntlrError error = AntlrError::fromReport(text, {}, 0, 0, text, 0, 0);
    QCOMPARE(int(qstrlen(error.fileName)), fileNameLength);
    QCOMPARE(int(qstrlen(error.treeString)), std::min(length, treeLength));
}

void TstAntlrError::reportFieldsOnlyFromWhatIsPresent()
{
    const AntlrError bare = AntlrError::fromReport("a.vlt", {}, 0, 0, {}, 0, 0);
    QCOMPARE(QByteArray(bare.fileName), QByteArray("a.vlt"));
    QCOMPARE(bare.positionInFile, 0);
    QCOMPARE(bare.errorNumber, 0);
    QCOMPARE(bare.tokenNumber, 0);
    QCOMPARE(bare.treeString[0], '\0');
    QCOMPARE(bare.sourceContext[0], '\0');

    // The arguments are file name, source, offset in the source, token number, tree text, position
    // in the file and error number. The six bytes of source fit whole, so the offset 4 stays 4.
    const AntlrError full =
        AntlrError::fromReport("a.vlt", "def x;", 4, 120, "(VLV_DEF x)", 7, 203);
    QCOMPARE(full.tokenNumber, 120);
    QCOMPARE(full.positionInFile, 7);
    QCOMPARE(full.errorNumber, 203);
    QCOMPARE(QByteArray(full.treeString), QByteArray("(VLV_DEF x)"));
    QCOMPARE(QByteArray(full.sourceContext), QByteArray("def x;"));
    QCOMPARE(full.positionInSource, 4);
}

void TstAntlrError::crossesThreadsIntact()
{
    qRegisterMetaType<AntlrError>("AntlrError");
    qRegisterMetaType<VeltError>("VeltError");

    Carrier carrier;
    QByteArray received;
    VeltError receivedVelt;
    // The bytes of the whole struct are kept, so the comparison also covers what stands behind the
    // end of each text.
    connect(&carrier, &Carrier::carryAntlrError, this,
            [&](AntlrError error) { received = QByteArray(reinterpret_cast<const char *>(&error), sizeof error); },
            Qt::QueuedConnection);
    connect(&carrier, &Carrier::carryVeltError, this,
            [&](VeltError error) { receivedVelt = error; }, Qt::QueuedConnection);

    const AntlrError sent =
        AntlrError::fromReport("dir/file.vlt", numberedSource(400), 250, 99, "(x y)", 12, 105);
    KrsTest::runInOtherThread([&] {
        emit carrier.carryAntlrError(sent);
        emit carrier.carryVeltError(
            VeltError(3, 3, 5, 4, 'E', QStringLiteral("Fehler äöü"), QStringLiteral("ä.vlt")));
    });
    // Both signals are queued to the same receiver and emitted in this order, so once the
    // VeltError has arrived the AntlrError has too. The wait relies on a default VeltError having
    // an empty file name.
    QTRY_VERIFY(!receivedVelt.fileName().isEmpty());
    QCOMPARE(received, QByteArray(reinterpret_cast<const char *>(&sent), sizeof sent));
    QCOMPARE(receivedVelt.startLine(), 3);
    QCOMPARE(receivedVelt.line(), 3);
    QCOMPARE(receivedVelt.startColumn(), 5);
    QCOMPARE(receivedVelt.column(), 4);
    QCOMPARE(receivedVelt.kind(), int('E'));
    QCOMPARE(receivedVelt.text(), QStringLiteral("Fehler äöü"));
    QCOMPARE(receivedVelt.fileName(), QStringLiteral("ä.vlt"));
}

KRS_TEST_CORE_MAIN(TstAntlrError)
#include "tst_antlrerror.moc"
