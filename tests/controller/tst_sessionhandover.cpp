/*
 * Checks how a session is carried to another process as text. Encoding writes the bytes as
 * hexadecimal digits and those as Base64; decoding undoes both and answers bad input with an empty
 * session and an error text. The text travels in an environment variable, with the -hash switch as
 * fallback, and take removes the variable as it reads. That variable belongs to the whole test
 * process, so cleanup unsets it after every row.
 */
#include "krstest.h"

#include "controller/sessionhandover.h"
#include "controller/startarguments.h"

#include <QProcessEnvironment>

class TstSessionHandover : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void decode_data();
    void decode();
    void roundTrip();
    void take_data();
    void take();
    void environmentFor();
};

void TstSessionHandover::cleanup()
{
    qunsetenv(SessionHandover::environmentVariable);
}

void TstSessionHandover::decode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("session");

    // The five bytes become the ten characters "00c0ffee42", and Base64 of those is this text. Ten
    // is not a multiple of three, hence the two fill characters.
    QTest::newRow("padded") << "MDBjMGZmZWU0Mg==" << QByteArray::fromHex("00c0ffee42");
    // The token rule of the command line drops the fill characters.
    QTest::newRow("fill characters dropped") << "MDBjMGZmZWU0Mg" << QByteArray::fromHex("00c0ffee42");
    QTest::newRow("upper-case hexadecimal") << QString::fromLatin1(QByteArray("00C0FFEE42").toBase64())
                                            << QByteArray::fromHex("00c0ffee42");
    QTest::newRow("empty") << "" << QByteArray();
    QTest::newRow("not Base64") << "MDBj*MGZm" << QByteArray();
    // QByteArray::fromHex skips characters that are no digits instead of failing, so decode has to
    // reject them itself.
    QTest::newRow("not hexadecimal") << QString::fromLatin1(QByteArray("00zz").toBase64()) << QByteArray();
    QTest::newRow("odd number of digits") << QString::fromLatin1(QByteArray("00c").toBase64()) << QByteArray();
    QTest::newRow("non-Latin-1 text") << QString::fromUtf8("MDBj\u20acMGZm") << QByteArray();
}

void TstSessionHandover::decode()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, session);
    // Starts non-empty, so the good rows pass only if decode clears it. An empty text counts as an
    // error too.
    QString error = QStringLiteral("unset");
    QCOMPARE(SessionHandover::decode(text, &error), session);
    QCOMPARE(error.isEmpty(), !session.isEmpty());
}

void TstSessionHandover::roundTrip()
{
    QByteArray session;
    // Every byte value once, so zero bytes and values above 127 are covered.
    for (int i = 0; i < 256; ++i)
        session.append(char(i));
    QCOMPARE(SessionHandover::decode(SessionHandover::encode(session)), session);

    // Through a command line, where the fill characters get lost.
    const StartArguments arguments({"krs", "-hash=" + SessionHandover::encode(QByteArray("\x01\x02\x03\x04", 4))});
    QCOMPARE(SessionHandover::decode(arguments.value("hash").toString()), QByteArray("\x01\x02\x03\x04", 4));
}

void TstSessionHandover::take_data()
{
    QTest::addColumn<QByteArray>("environment");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("taken");

    QTest::newRow("environment") << QByteArray("ENV") << QStringList() << "ENV";
    QTest::newRow("environment wins over the switch") << QByteArray("ENV") << QStringList{"-hash=ARG"} << "ENV";
    QTest::newRow("switch as fallback") << QByteArray() << QStringList{"-hash=ARG"} << "ARG";
    QTest::newRow("empty switch") << QByteArray() << QStringList{"-hash="} << "";
    QTest::newRow("nothing") << QByteArray() << QStringList{"-a=1"} << "";
}

void TstSessionHandover::take()
{
    QFETCH(QByteArray, environment);
    QFETCH(QStringList, arguments);
    QFETCH(QString, taken);
    if (!environment.isEmpty())
        qputenv(SessionHandover::environmentVariable, environment);
    const StartArguments parsed(QStringList{"krs"} + arguments);
    // take hands back the text undecoded, which is why plain words will do as values here.
    QCOMPARE(SessionHandover::take(parsed), taken);
    // Holds for the fallback rows as well: after take no program started later can inherit the
    // session by accident.
    QVERIFY(!qEnvironmentVariableIsSet(SessionHandover::environmentVariable));
}

void TstSessionHandover::environmentFor()
{
    QCOMPARE(SessionHandover::environmentFor("ABC").value(SessionHandover::environmentVariable), QString("ABC"));
    // Without a session there is no entry at all, rather than a variable with an empty value.
    QVERIFY(SessionHandover::environmentFor(QString()).isEmpty());
}

KRS_TEST_CORE_MAIN(TstSessionHandover)
#include "tst_sessionhandover.moc"
