/*
 * Builds compiler-message rows of fixed width byte by byte and checks what VeltMeldungProxy reads
 * out of them. Rows of the wrong length have to give the fields they still hold, and empty or zero
 * values for the rest. The last test sends a message from another thread through a queued signal
 * and follows its lifetime with a weak pointer. The server codec is set once before all tests,
 * because file name and text arrive as bytes in that code page.
 */
#include "krstest.h"

#include "crossthread.h"
#include "service/velteditor/veltmeldungproxy.h"
#include "utilitys/krsglobals.h"

#include <cstring>

namespace {

// A compiler-message row: type letter at 1, line at 2..7, file name at 14, text at 274.
QByteArray messageRow(char type, const QByteArray &line, const QByteArray &fileName,
                      const QByteArray &text)
{
    // Starting from blanks means that a short value is padded to its field, and bytes 8 to 13,
    // which are never written, stay blank.
    QByteArray row(VeltMeldungProxy::RowSize, ' ');
    row[1] = type;
    // Each copy is cut to the width of its field, 6, 260 and 253 bytes, so a long value can't run
    // into the next one: the file name ends at 14 + 260 = 274, where the text begins.
    std::memcpy(row.data() + 2, line.constData(), size_t(std::min(line.size(), 6)));
    std::memcpy(row.data() + 14, fileName.constData(), size_t(std::min(fileName.size(), 260)));
    std::memcpy(row.data() + 274, text.constData(), size_t(std::min(text.size(), 253)));
    return row;
}

using SharedMeldung = QSharedPointer<VeltMeldungProxy>;

class Carrier : public QObject
{
    Q_OBJECT
signals:
    // Passes the shared pointer by value, so the queued call holds a reference of its own and not
    // a copy of the message.
    void carry(SharedMeldung message);
};

} // namespace

class TstVeltMeldungProxy : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fields_data();
    void fields();
    void rowOfWrongLength_data();
    void rowOfWrongLength();
    void crossesThreadsShared();
};

void TstVeltMeldungProxy::initTestCase()
{
    // The code page row expects byte A4 as the euro sign, which holds in ISO-8859-15 but not in
    // ISO-8859-1.
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
}

void TstVeltMeldungProxy::fields_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QChar>("type");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");

    QTest::newRow("error") << messageRow('E', "000012", "kunden.vlt", "Unbekannte Variable")
                           << QChar('E') << 12 << "kunden.vlt" << "Unbekannte Variable";
    QTest::newRow("warning without position") << messageRow('W', "000000", "a.vlt", "w")
                                              << QChar('W') << 0 << "a.vlt" << "w";
    QTest::newRow("blank-padded line") << messageRow('I', "    42", "b", "i") << QChar('I') << 42
                                       << "b" << "i";
    // The field counts as a number only as a whole: "12ab34" gives 0, not the leading 12.
    QTest::newRow("line field not a number") << messageRow('E', "12ab34", "c", "t") << QChar('E')
                                             << 0 << "c" << "t";
    // The literal is split behind \xdf because a hex escape takes in every hex digit that follows,
    // and the e would be one.
    QTest::newRow("server code page") << messageRow('E', "000001", "\xe4.vlt", "Gr\xf6\xdf" "e \xa4")
                                      << QChar('E') << 1 << QStringLiteral("ä.vlt")
                                      << QStringLiteral("Größe €");
    // With both fields full no blank separates them, so only the fixed widths keep the last f of
    // the name apart from the first t of the text.
    QTest::newRow("full-width fields")
        << messageRow('E', "999999", QByteArray(260, 'f'), QByteArray(253, 't')) << QChar('E')
        << 999999 << QString(260, 'f') << QString(253, 't');
}

void TstVeltMeldungProxy::fields()
{
    QFETCH(QByteArray, row);
    QFETCH(QChar, type);
    QFETCH(int, line);
    QFETCH(QString, fileName);
    QFETCH(QString, text);

    const VeltMeldungProxy message(row);
    QCOMPARE(message.getType(), type);
    QCOMPARE(message.getLine(), line);
    QCOMPARE(message.getFileName(), fileName);
    QCOMPARE(message.getText(), text);
    // A message has no row number until setRowNumber() is called, and -1 says so.
    QCOMPARE(message.rowNumber(), -1);
    QCOMPARE(message.row(), row);
}

void TstVeltMeldungProxy::rowOfWrongLength_data()
{
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<int>("line");
    QTest::addColumn<QString>("fileName");
    QTest::addColumn<QString>("text");

    const QByteArray full = messageRow('E', "000007", "x.vlt", "Meldung");
    QTest::newRow("empty") << QByteArray() << 0 << QString() << QString();
    QTest::newRow("one byte") << QByteArray("E") << 0 << QString() << QString();
    // Sixteen bytes hold positions 0 to 15: the line number is complete, and of the name starting
    // at 14 only "x." is left.
    QTest::newRow("cut inside the file name") << full.left(16) << 7 << "x." << QString();
    // 278 - 274 leaves four bytes of the text, "Meld".
    QTest::newRow("cut inside the text") << full.left(278) << 7 << "x.vlt" << "Meld";
    QTest::newRow("longer than a row") << full + QByteArray(100, 'z') << 7 << "x.vlt" << "Meldung";
}

void TstVeltMeldungProxy::rowOfWrongLength()
{
    QFETCH(QByteArray, row);
    QFETCH(int, line);
    QFETCH(QString, fileName);
    QFETCH(QString, text);

    const VeltMeldungProxy message(row);
    // Shorter rows are filled up and longer ones cut, so the stored row has the full size whatever
    // came in.
    QCOMPARE(message.row().size(), VeltMeldungProxy::RowSize);
    QCOMPARE(message.getLine(), line);
    QCOMPARE(message.getFileName(), fileName);
    QCOMPARE(message.getText(), text);
}

void TstVeltMeldungProxy::crossesThreadsShared()
{
    // A queued connection stores copies of the arguments until delivery, so the meta-object system
    // has to know the type.
    qRegisterMetaType<SharedMeldung>("QSharedPointer<VeltMeldungProxy>");

    Carrier carrier;
    SharedMeldung received;
    // With this as context object the lambda runs in the test's thread, and only once its event
    // loop gets a turn. That is why the arrival is awaited below instead of checked directly.
    connect(&carrier, &Carrier::carry, this, [&](SharedMeldung message) { received = message; },
            Qt::QueuedConnection);

    // Shows whether the message still exists without keeping it alive.
    QWeakPointer<VeltMeldungProxy> watch;
    KrsTest::runInOtherThread([&] {
        auto message = SharedMeldung::create(messageRow('W', "000300", "t.vlt", "Hinweis"));
        message->setRowNumber(4);
        watch = message;
        emit carrier.carry(message);
    });
    // The sender's reference is gone; the queued copy keeps the message alive.
    QTRY_VERIFY(received);
    QCOMPARE(received->rowNumber(), 4);
    QCOMPARE(received->getLine(), 300);
    QCOMPARE(received->getText(), QStringLiteral("Hinweis"));
    received.reset();
    // The test held the last reference; if this fails, some copy of the pointer has outlived the
    // delivery.
    QVERIFY(watch.isNull());
}

KRS_TEST_CORE_MAIN(TstVeltMeldungProxy)
#include "tst_veltmeldungproxy.moc"
