/*
 * Checks the exact bytes of the records that LoginRecords builds for the login: the key exchange
 * request, the login request and the program start. Each record is cut to the length it declares
 * and then compared field by field at fixed offsets, including gaps that must be zero. Texts are
 * expected in the server's code page, which initTestCase sets once before the other slots run.
 */
#include "krstest.h"

#include "service/network/loginrecords.h"
#include "service/network/sessionkeyexchange.h"
#include "testrecords.h"
#include "utilitys/krsglobals.h"
#include "utilitys/user.h"

using namespace TestRecords;

namespace {

// The array gets its size from the record's own lenc, so the size comparisons below also check the
// length written into the header.
QByteArray bytesOf(const bcallTyp &record)
{
    return QByteArray(record.bytes, int(record.lenc()));
}

} // namespace

class TstLoginRecords : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void initRequest();
    void loginRequest_data();
    void loginRequest();
    void longTextsAreCut();
    void programStart();
};

void TstLoginRecords::initTestCase()
{
    // The text fields depend on this codec: "ä" must arrive as the single byte E4 and "€" as A4.
    // If it cannot be set, the expected bytes below have no basis.
    QVERIFY(krsGlobals::setServerCodec("ISO-8859-15"));
}

void TstLoginRecords::initRequest()
{
    SessionKeyExchange exchange;
    QVERIFY(exchange.init(true));
    const QByteArray record = bytesOf(LoginRecords::initRequest(exchange));

    QCOMPARE(record.size(), 96);
    QCOMPARE(groupOf(record), 'a');
    QCOMPARE(numberOf(record), quint8(1));
    QCOMPARE(field<quint64>(record, 8), exchange.generator());
    QCOMPARE(field<quint64>(record, 16), exchange.modulus());
    // The 32 bytes are four 8-byte values. The loop below reads their upper halves at offsets 28,
    // 36, 44 and 52.
    QCOMPARE(record.mid(24, 32), exchange.publicValues());
    for (int lane = 0; lane < 4; ++lane)
        QCOMPARE(field<quint32>(record, 28 + 8 * lane), 0u);  // each value below the 32-bit modulus
    // The record carries the name without the first hyphen, unlike the name handed to
    // setServerCodec.
    QCOMPARE(textField(record, 56, 16), QByteArray("ISO8859-15"));
    QCOMPARE(record.at(72), '\0');
    QCOMPARE(record.at(6), '\0');  // cms
    QCOMPARE(record.at(7), '\0');  // cmfl
}

void TstLoginRecords::loginRequest_data()
{
    QTest::addColumn<bool>("passwordChange");
    QTest::addColumn<QString>("newPassword");
    // The mode follows from the two columns before it: no password change gives 0, a change
    // without a new password 1, a change with one 2. The field at offset 500 holds the last text
    // of the place, except in mode 2, where the new password takes it over.
    QTest::addColumn<int>("mode");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<QByteArray>("at500");

    QTest::newRow("login") << false << QString() << 0 << QByteArray("pässwort") << QByteArray("/opt/krs/krs");
    QTest::newRow("new password requested: no password sent")
        << true << QString() << 1 << QByteArray() << QByteArray("/opt/krs/krs");
    QTest::newRow("password change carries the new password")
        << true << QStringLiteral("neu€") << 2 << QByteArray("pässwort") << QByteArray("neu\xa4");
}

void TstLoginRecords::loginRequest()
{
    QFETCH(bool, passwordChange);
    QFETCH(QString, newPassword);
    QFETCH(int, mode);
    QFETCH(QByteArray, password);
    QFETCH(QByteArray, at500);

    User user;
    user.setName(QStringLiteral("anna"));
    user.setPassword(QStringLiteral("pässwort"));
    user.setDomain(QStringLiteral("firma"));
    user.setPasswordChange(passwordChange);
    user.setNewPassword(newPassword);
    LoginRecords::ClientPlace place{QStringLiteral("rechner"), QStringLiteral("127.0.0.1"), QStringLiteral("/home/anna/krs"),
                                    QStringLiteral("/opt/krs/krs")};
    const QByteArray record = bytesOf(LoginRecords::loginRequest(user, place));

    QCOMPARE(record.size(), 768);
    QCOMPARE(groupOf(record), 'a');
    QCOMPARE(numberOf(record), quint8(2));
    QCOMPARE(textField(record, 8, 30), QByteArray("anna"));
    // The server's code page, ISO 8859-15 here.
    QCOMPARE(textField(record, 38, 24), QByteArray(password).replace("ä", "\xe4"));
    QCOMPARE(textField(record, 62, 30), QByteArray("firma"));
    QCOMPARE(textField(record, 92, 64), QByteArray("rechner"));
    QCOMPARE(textField(record, 156, 40), QByteArray("127.0.0.1"));
    QCOMPARE(quint8(record.at(226)), quint8(mode));
    // The explicit length is needed because the literal contains NUL bytes; without it the array
    // would end after the third byte.
    QCOMPARE(record.mid(227, 9), QByteArray("\x01\x01\x06\x00\x00\x01\x00\x01\x00", 9));
    QCOMPARE(textField(record, 236, 264), QByteArray("/home/anna/krs"));
    QCOMPARE(textField(record, 500, 264), at500);
    // The fields leave two gaps: 156 + 40 = 196 up to the mode byte at 226, and 500 + 264 = 764 up
    // to the end at 768. Both must be zero.
    QCOMPARE(record.mid(196, 30), QByteArray(30, '\0'));
    QCOMPARE(record.mid(764, 4), QByteArray(4, '\0'));
}

void TstLoginRecords::longTextsAreCut()
{
    User user;
    // The name fits its 30 bytes exactly, the password is cut from 40 to 24 and the domain from 31
    // to 30. The place is empty, so the zero at offset 92 shows that the domain's last character
    // did not spill into the next field.
    user.setName(QString(30, QLatin1Char('u')));
    user.setPassword(QString(40, QLatin1Char('p')));
    user.setDomain(QString(31, QLatin1Char('d')));
    const QByteArray record = bytesOf(LoginRecords::loginRequest(user, {}));
    // A field filled to its width has no NUL; the next field starts right after it.
    QCOMPARE(record.mid(8, 30), QByteArray(30, 'u'));
    QCOMPARE(record.mid(38, 24), QByteArray(24, 'p'));
    QCOMPARE(record.mid(62, 30), QByteArray(30, 'd'));
    QCOMPARE(record.at(92), '\0');
}

void TstLoginRecords::programStart()
{
    // The NUL in second position and the filler 7F up to 48 bytes show that the session is copied
    // as raw bytes; a string copy would stop after the "S".
    const QByteArray session = QByteArray("S\0ession", 8).leftJustified(48, '\x7f');
    const QByteArray record = bytesOf(LoginRecords::programStart(session, QStringLiteral("HAUPTMENUE")));
    QCOMPARE(record.size(), 736);
    QCOMPARE(groupOf(record), 'b');
    QCOMPARE(numberOf(record), quint8(1));
    QCOMPARE(record.mid(8, 48), session);
    QCOMPARE(record.at(62), '\x01');
    QCOMPARE(textField(record, 64, 32), QByteArray("HAUPTMENUE"));
    QCOMPARE(record.mid(96), QByteArray(736 - 96, '\0'));
}

KRS_TEST_CORE_MAIN(TstLoginRecords)
#include "tst_loginrecords.moc"
