/*
 * Checks TwofishService with fixed vectors, with its rules for short keys and incomplete blocks,
 * and against libgcrypt as a second implementation. The service works in place: encrypt() and
 * decrypt() change the QByteArray they are given, and an accepted key is emptied by the
 * constructor or setKey(). For that reason the tests pass copies wherever they need a value again.
 * The states seen are 0 without a key and 2 with a key that is ready for use.
 */
#include "krstest.h"

#include "service/twofishservice.h"

#include <QRandomGenerator>

#include <gcrypt.h>

class TstTwofishService : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void publishedVectors_data();
    void publishedVectors();
    void keyExtension_data();
    void keyExtension();
    void oversizedKeyRefused();
    void keyArgumentConsumed();
    void paddingAndEmpty();
    void resetForgetsKey();
    void agreesWithLibgcrypt_data();
    void agreesWithLibgcrypt();
};

namespace {

// Both parameters are taken by value because both are changed: the constructor empties the key and
// encrypt() overwrites the data. Callers can therefore pass constants and temporaries.
QByteArray encrypted(QByteArray key, QByteArray data)
{
    TwofishService cipher(key);
    cipher.encrypt(data);
    return data;
}

} // namespace

void TstTwofishService::initTestCase()
{
    // QtTest runs initTestCase() before the other tests. libgcrypt wants its version check first,
    // then the settings, and the end of initialisation last. Secure memory is switched off because
    // the test keys need no protection.
    QVERIFY(gcry_check_version(GCRYPT_VERSION));
    gcry_control(GCRYCTL_DISABLE_SECMEM, 0);
    gcry_control(GCRYCTL_INITIALIZATION_FINISHED, 0);
}

void TstTwofishService::publishedVectors_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<QByteArray>("plain");
    QTest::addColumn<QByteArray>("cipher");

    const QByteArray zero16(16, '\0');
    QTest::newRow("128 zero key")
        << zero16 << zero16 << QByteArray::fromHex("9F589F5CF6122C32B6BFEC2F2AE8C35A");
    // The rows are chained: this plain text is the cipher text of the row before, and the third
    // row uses the first cipher text as key and the second as plain text.
    QTest::newRow("128 second iteration")
        << zero16 << QByteArray::fromHex("9F589F5CF6122C32B6BFEC2F2AE8C35A")
        << QByteArray::fromHex("D491DB16E7B1C39E86CB086B789F5419");
    QTest::newRow("128 third iteration")
        << QByteArray::fromHex("9F589F5CF6122C32B6BFEC2F2AE8C35A")
        << QByteArray::fromHex("D491DB16E7B1C39E86CB086B789F5419")
        << QByteArray::fromHex("019F9809DE1711858FAAC3A3BA20FBC3");
    QTest::newRow("192 zero key")
        << QByteArray(24, '\0') << zero16 << QByteArray::fromHex("EFA71F788965BD4453F860178FC19101");
    QTest::newRow("192 counting key")
        << QByteArray::fromHex("0123456789ABCDEFFEDCBA98765432100011223344556677") << zero16
        << QByteArray::fromHex("CFD1D2E5A9BE9CDF501F13B892BD2248");
    QTest::newRow("256 zero key")
        << QByteArray(32, '\0') << zero16 << QByteArray::fromHex("57FF739D4DC92C1BD7FC01700CC8216F");
    QTest::newRow("256 counting key")
        << QByteArray::fromHex("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF")
        << zero16 << QByteArray::fromHex("37527BE0052334B89F0CFCCAE87CFA20");
}

void TstTwofishService::publishedVectors()
{
    QFETCH(QByteArray, key);
    QFETCH(QByteArray, plain);
    QFETCH(QByteArray, cipher);

    // The key has to be a variable that may be written to, since the constructor takes its
    // contents away.
    QByteArray keyCopy = key;
    TwofishService twofish(keyCopy);
    QCOMPARE(twofish.state(), 2);
    QVERIFY(twofish.isReady());
    QCOMPARE(twofish.errorCode(), 0);

    QByteArray data = plain;
    twofish.encrypt(data);
    QCOMPARE(data.toHex(), cipher.toHex());
    // Deciphering uses the same object straight after enciphering, so the key must have survived
    // the first operation.
    twofish.decrypt(data);
    QCOMPARE(data.toHex(), plain.toHex());
}

// A key is filled with zero bytes up to the next length of 16, 24 or 32. A key of 17 bytes gets 7
// zeros to make 24, one of 25 bytes gets 7 to make 32, and an empty key is accepted as 16 zeros.
void TstTwofishService::keyExtension_data()
{
    QTest::addColumn<QByteArray>("shortKey");
    QTest::addColumn<QByteArray>("extendedKey");

    const QByteArray bytes = QByteArray::fromHex("0123456789ABCDEFFEDCBA987654321000112233445566778899AABBCCDDEEFF");
    QTest::newRow("empty is 16 zero bytes") << QByteArray() << QByteArray(16, '\0');
    QTest::newRow("1 byte") << bytes.left(1) << bytes.left(1) + QByteArray(15, '\0');
    QTest::newRow("10 bytes") << bytes.left(10) << bytes.left(10) + QByteArray(6, '\0');
    QTest::newRow("15 bytes") << bytes.left(15) << bytes.left(15) + QByteArray(1, '\0');
    QTest::newRow("17 bytes to 192 bits") << bytes.left(17) << bytes.left(17) + QByteArray(7, '\0');
    QTest::newRow("20 bytes to 192 bits") << bytes.left(20) << bytes.left(20) + QByteArray(4, '\0');
    QTest::newRow("25 bytes to 256 bits") << bytes.left(25) << bytes.left(25) + QByteArray(7, '\0');
    QTest::newRow("31 bytes to 256 bits") << bytes.left(31) << bytes.left(31) + QByteArray(1, '\0');
}

void TstTwofishService::keyExtension()
{
    QFETCH(QByteArray, shortKey);
    QFETCH(QByteArray, extendedKey);

    // The text has 24 bytes, one and a half blocks, so the padding of the data takes part in the
    // comparison as well.
    const QByteArray plain = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF0123456789ABCDEF");
    const QByteArray expected = encrypted(extendedKey, plain);
    QCOMPARE(encrypted(shortKey, plain).toHex(), expected.toHex());
    // A different key length must really give another cipher, or the comparison proves nothing.
    QVERIFY(encrypted(extendedKey + QByteArray(8, '\0'), plain) != expected);
}

void TstTwofishService::oversizedKeyRefused()
{
    QByteArray first(16, '\x5a');
    TwofishService twofish(first);
    QByteArray reference("some plain text of two blocks!!");
    // The lambda enciphers a copy, so the reference text is still there to be enciphered again
    // after the refused key. It has 31 bytes and is padded to 32.
    const QByteArray before = [&] { QByteArray d = reference; twofish.encrypt(d); return d; }();

    // 33 bytes is one more than the longest key. The refusal must leave three things alone: the
    // caller's bytes, the state and the key in use, which the second encryption shows.
    QByteArray tooLong(33, '\x11');
    QVERIFY(!twofish.setKey(tooLong));
    QCOMPARE(tooLong, QByteArray(33, '\x11'));
    QCOMPARE(twofish.state(), 2);
    QByteArray after = reference;
    twofish.encrypt(after);
    QCOMPARE(after, before);

    QByteArray alsoTooLong(33, '\x11');
    TwofishService unkeyed(alsoTooLong);
    // With no earlier key to fall back on, a refused key leaves the object in state 0, the same as
    // after reset().
    QCOMPARE(unkeyed.state(), 0);
    QVERIFY(!unkeyed.isReady());
}

void TstTwofishService::keyArgumentConsumed()
{
    QByteArray key = QByteArray::fromHex("0123456789ABCDEFFEDCBA9876543210");
    const QByteArray callersCopy = key;  // shares the bytes until the cipher writes
    TwofishService twofish(key);
    QVERIFY(key.isEmpty());
    // QByteArray shares its data between copies. Clearing the bytes of the key must detach first,
    // or the caller's other copy would be wiped along with it.
    QCOMPARE(callersCopy.toHex(), QByteArray("0123456789abcdeffedcba9876543210"));

    QByteArray unshared = QByteArray::fromHex("00112233445566778899AABBCCDDEEFF");
    QVERIFY(twofish.setKey(unshared));
    QVERIFY(unshared.isEmpty());
}

void TstTwofishService::paddingAndEmpty()
{
    QByteArray key;
    TwofishService twofish(key);
    QVERIFY(twofish.isReady());

    // 17 bytes need two blocks, so 15 zeros are added. decrypt() does not remove them: whoever
    // needs the true length has to keep it separately.
    const QByteArray plain("seventeen bytes!!");
    QCOMPARE(plain.size(), 17);
    QByteArray data = plain;
    twofish.encrypt(data);
    QCOMPARE(data.size(), 32);
    twofish.decrypt(data);
    QCOMPARE(data, plain + QByteArray(15, '\0'));

    // Empty data gets no padding block; it stays empty in both directions.
    QByteArray empty;
    twofish.encrypt(empty);
    QVERIFY(empty.isEmpty());
    twofish.decrypt(empty);
    QVERIFY(empty.isEmpty());

    // A ciphertext of odd length is padded before deciphering, like the plain text.
    QByteArray odd = QByteArray(20, '\x7f');
    twofish.decrypt(odd);
    QCOMPARE(odd.size(), 32);
}

void TstTwofishService::resetForgetsKey()
{
    QByteArray key(16, '\x01');
    TwofishService twofish(key);
    QVERIFY(twofish.isReady());
    twofish.reset();
    QCOMPARE(twofish.state(), 0);
    QVERIFY(!twofish.isReady());

    QByteArray again(16, '\x01');
    QVERIFY(twofish.setKey(again));
    QCOMPARE(twofish.state(), 2);
    // After the reset and the same key again, the object must give what a new one gives, so
    // nothing of the old key schedule may be left to disturb it.
    QCOMPARE(encrypted(QByteArray(16, '\x01'), QByteArray(16, 'x')),
             [&] { QByteArray d(16, 'x'); twofish.encrypt(d); return d; }());
}

void TstTwofishService::agreesWithLibgcrypt_data()
{
    QTest::addColumn<int>("keyLength");
    QTest::addColumn<int>("algorithm");
    // libgcrypt has Twofish for 128 and 256 bits only, so 192-bit keys are covered by the fixed
    // vectors alone.
    QTest::newRow("128-bit keys") << 16 << int(GCRY_CIPHER_TWOFISH128);
    QTest::newRow("256-bit keys") << 32 << int(GCRY_CIPHER_TWOFISH);
}

void TstTwofishService::agreesWithLibgcrypt()
{
    QFETCH(int, keyLength);
    QFETCH(int, algorithm);

    // The seed is fixed for each key length, so a failing round comes back with the same key and
    // text on the next run.
    QRandomGenerator random(0x7f15u + quint32(keyLength));
    for (int round = 0; round < 200; ++round) {
        QByteArray key(keyLength, '\0');
        // fillRange() counts 32-bit words, not bytes: 16 bytes are 4 words. The lengths used here
        // are multiples of 4, so no byte is left at zero by the division.
        random.fillRange(reinterpret_cast<quint32 *>(key.data()), keyLength / 4);
        // bounded(16) gives 0 to 15, which makes 1 to 16 blocks. With whole blocks the padding of
        // the service adds nothing and both results have equal length.
        const int blocks = 1 + int(random.bounded(16));
        QByteArray plain(blocks * 16, '\0');
        random.fillRange(reinterpret_cast<quint32 *>(plain.data()), plain.size() / 4);

        gcry_cipher_hd_t handle = nullptr;
        QCOMPARE(gcry_cipher_open(&handle, algorithm, GCRY_CIPHER_MODE_ECB, 0), GPG_ERR_NO_ERROR);
        QCOMPARE(gcry_cipher_setkey(handle, key.constData(), size_t(keyLength)), GPG_ERR_NO_ERROR);
        QByteArray theirs(plain.size(), '\0');
        const gcry_error_t err = gcry_cipher_encrypt(handle, theirs.data(), size_t(theirs.size()),
                                                     plain.constData(), size_t(plain.size()));
        // The handle is closed before the result is checked, because a failing QCOMPARE leaves the
        // function at once and would leave the handle open.
        gcry_cipher_close(handle);
        QCOMPARE(err, GPG_ERR_NO_ERROR);

        QByteArray ourKey = key;
        TwofishService twofish(ourKey);
        QByteArray ours = plain;
        twofish.encrypt(ours);
        QCOMPARE(ours.toHex(), theirs.toHex());
        // The other library's cipher text is deciphered rather than our own, so an error that
        // cancels itself out between encrypt() and decrypt() would still show.
        twofish.decrypt(theirs);
        QCOMPARE(theirs.toHex(), plain.toHex());
    }
}

KRS_TEST_CORE_MAIN(TstTwofishService)
#include "tst_twofishservice.moc"
