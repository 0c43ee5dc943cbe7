/*
 * Checks a key exchange in which each side raises a shared generator to four secret exponents
 * modulo a prime, and both arrive at the same 16-byte key. The initiator picks generator and
 * modulus in init(true) and publishes 32 bytes. The responder gets these together with both
 * numbers in computeShared(), and its own public values then go back to the initiator. The tests
 * recompute the results with helpers that share no code with the class, and also cover refused
 * input, values above the modulus, and what reset() and a repeated prime choice leave in place.
 */
#include "krstest.h"

#include "service/network/sessionkeyexchange.h"

#include <QtEndian>

// Qt Test runs the private slots as test cases; a slot ending in _data supplies the rows for the
// one named before the suffix, so the two names must change together.
class TstSessionKeyExchange : public QObject
{
    Q_OBJECT

private slots:
    void bothSidesAgree();
    void powMod_data();
    void powMod();
    void isProbablePrime_data();
    void isProbablePrime();
    void refusedExchanges_data();
    void refusedExchanges();
    void receivedValueAboveModulus();
    void resetKeepsRole();
    void generatePrimesKeepsChosenPrimes();
};

namespace {

// Left-to-right square-and-multiply, written apart from the production code on purpose.
quint64 referencePow(quint64 base, quint64 exponent, quint64 modulus)
{
    // Starting from 1 % modulus gives 0 for modulus 1, even with exponent 0. The 128-bit type
    // holds the product of two values just below 2^64, which would overflow quint64.
    unsigned __int128 result = 1 % modulus;
    base %= modulus;
    // The leading zero bits just square 1 again. For exponent 5 (binary 101) the result goes base,
    // base^2, then base^5, each reduced by the modulus.
    for (int bit = 63; bit >= 0; --bit) {
        result = result * result % modulus;
        if ((exponent >> bit) & 1)
            result = result * base % modulus;
    }
    return quint64(result);
}

// Takes up to sqrt(n) steps, which is fine for the 32-bit primes checked here: at most about
// 65,000 divisions. For n near 2^64 it would be far too slow, and d * d could overflow.
bool isPrimeByTrialDivision(quint64 n)
{
    if (n < 2)
        return false;
    for (quint64 d = 2; d * d <= n; ++d) {
        if (n % d == 0)
            return false;
    }
    return true;
}

// Public values are four little-endian 64-bit numbers, so lane 3 starts at byte 24. The caller
// must pass at least 8 * (lane + 1) bytes, as nothing is checked here.
quint64 lane64(const QByteArray &bytes, int lane)
{
    return qFromLittleEndian<quint64>(bytes.constData() + 8 * lane);
}

// The key packs its lanes into 4 bytes each, half the width of a public value: lane 3 starts at
// byte 12 of 16.
quint32 lane32(const QByteArray &bytes, int lane)
{
    return qFromLittleEndian<quint32>(bytes.constData() + 4 * lane);
}

QByteArray peerValues(const std::array<quint64, 4> &values)
{
    QByteArray bytes(32, '\0');
    for (int lane = 0; lane < 4; ++lane)
        qToLittleEndian<quint64>(values[size_t(lane)], bytes.data() + 8 * lane);
    return bytes;
}

} // namespace

void TstSessionKeyExchange::bothSidesAgree()
{
    // Primes and secrets are made anew for each pair, so several runs cover more than one set of
    // values.
    for (int run = 0; run < 20; ++run) {
        SessionKeyExchange initiator;
        QVERIFY(initiator.init(true));
        QCOMPARE(initiator.state(), int(SessionKeyExchange::InitiatorValuesMade));
        const quint64 g = initiator.generator();
        const quint64 m = initiator.modulus();
        QVERIFY(g < m);
        QVERIFY(isPrimeByTrialDivision(g));
        QVERIFY(isPrimeByTrialDivision(m));
        QVERIFY(g >= 5);

        SessionKeyExchange responder;
        // init(false) returns false by design: a responder has nothing to compute until the peer's
        // values, generator and modulus arrive, so false is no error here.
        QVERIFY(!responder.init(false));
        QVERIFY(!responder.isStarted());
        const QByteArray initiatorValues = initiator.publicValues();
        QVERIFY(responder.computeShared(initiatorValues, g, m));
        const QByteArray responderValues = responder.publicValues();
        // The initiator passes 0 for generator and modulus because it goes on with its own; a
        // responder would be refused with these zeros.
        QVERIFY(initiator.computeShared(responderValues, 0, 0));
        QCOMPARE(initiator.state(), int(SessionKeyExchange::SharedComputed));

        const QByteArray key = initiator.key();
        QCOMPARE(key.size(), 16);
        QCOMPARE(responder.key().toHex(), key.toHex());

        const auto a = initiator.secrets();
        const auto b = responder.secrets();
        for (int lane = 0; lane < 4; ++lane) {
            const size_t i = size_t(lane);
            // A secret lies between 1 and 2^31 - 1. Zero is excluded because it would make the
            // public value 1 whatever the generator.
            QVERIFY(a[i] > 0 && a[i] < (quint64(1) << 31));
            QVERIFY(b[i] > 0 && b[i] < (quint64(1) << 31));
            QCOMPARE(lane64(initiatorValues, lane), referencePow(g, a[i], m));
            QCOMPARE(lane64(responderValues, lane), referencePow(g, b[i], m));
            // Values below a modulus under 2^32 leave the upper four bytes of each lane zero.
            QVERIFY(lane64(initiatorValues, lane) < m);
            QCOMPARE(qFromLittleEndian<quint32>(initiatorValues.constData() + 8 * lane + 4), 0u);
            const quint64 shared = referencePow(lane64(responderValues, lane), a[i], m);
            // The key lane is the low 32 bits of the shared value. With a modulus below 2^32 the
            // cast drops nothing.
            QCOMPARE(lane32(key, lane), quint32(shared));
            QCOMPARE(shared, referencePow(lane64(initiatorValues, lane), b[i], m));
        }
    }
}

void TstSessionKeyExchange::powMod_data()
{
    QTest::addColumn<quint64>("base");
    QTest::addColumn<quint64>("exponent");
    QTest::addColumn<quint64>("modulus");

    QTest::newRow("exponent 0") << quint64(7) << quint64(0) << quint64(13);
    QTest::newRow("exponent 0 modulus 1") << quint64(7) << quint64(0) << quint64(1);
    QTest::newRow("exponent 1") << quint64(20) << quint64(1) << quint64(13);
    QTest::newRow("base 0") << quint64(0) << quint64(5) << quint64(13);
    // The base is three times the modulus plus 2, so it must act like 2.
    QTest::newRow("base above modulus") << quint64(2147483659ull * 3 + 2) << quint64(123456789)
                                        << quint64(2147483659ull);
    QTest::newRow("largest 31-bit exponent") << quint64(3) << quint64(0x7FFFFFFF) << quint64(2147483659ull);
    // The modulus is 2^64 - 59, so intermediate products need more than 64 bits.
    QTest::newRow("modulus near 2^64") << quint64(0xFFFFFFFFFFFFFF00ull) << quint64(0xFFFFFFFFFFFFFFFFull)
                                       << quint64(18446744073709551557ull);
    // Modulo 2^32 - 5, 2^32 leaves 5 and 2^64 leaves 25, so this base of 2^64 - 1 must act like
    // 24.
    QTest::newRow("base all bits set") << quint64(0xFFFFFFFFFFFFFFFFull) << quint64(0x7FFFFFFF)
                                       << quint64(4294967291ull);
}

void TstSessionKeyExchange::powMod()
{
    QFETCH(quint64, base);
    QFETCH(quint64, exponent);
    QFETCH(quint64, modulus);
    QCOMPARE(SessionKeyExchange::powMod(base, exponent, modulus), referencePow(base, exponent, modulus));
}

void TstSessionKeyExchange::isProbablePrime_data()
{
    QTest::addColumn<quint64>("n");
    QTest::addColumn<int>("rounds");
    QTest::addColumn<bool>("prime");

    QTest::newRow("0") << quint64(0) << 5 << false;
    QTest::newRow("1") << quint64(1) << 5 << false;
    QTest::newRow("2") << quint64(2) << 5 << true;
    QTest::newRow("3") << quint64(3) << 5 << true;
    QTest::newRow("4") << quint64(4) << 5 << false;
    QTest::newRow("5") << quint64(5) << 5 << true;
    QTest::newRow("9") << quint64(9) << 5 << false;
    QTest::newRow("2^31-1") << quint64(2147483647) << 5 << true;
    // This is 2^31 + 1, a composite without a small factor other than 3, right beside the 31-bit
    // range.
    QTest::newRow("3 x 715827883") << quint64(2147483649ull) << 5 << false;
    QTest::newRow("largest 64-bit prime") << quint64(18446744073709551557ull) << 5 << true;
    // With 0 rounds the expected answer is true even for the even number 100, so a true result
    // says something about n just when at least one round has run.
    QTest::newRow("no rounds") << quint64(100) << 0 << true;
}

void TstSessionKeyExchange::isProbablePrime()
{
    QFETCH(quint64, n);
    QFETCH(int, rounds);
    QFETCH(bool, prime);
    QCOMPARE(SessionKeyExchange::isProbablePrime(n, rounds), prime);
}

void TstSessionKeyExchange::refusedExchanges_data()
{
    QTest::addColumn<bool>("asInitiator");
    QTest::addColumn<bool>("started");
    QTest::addColumn<int>("peerSize");
    QTest::addColumn<quint64>("generator");
    QTest::addColumn<quint64>("modulus");

    // The initiator accepts zeros for generator and modulus, so in these rows the peer's size is
    // the sole reason for the refusal.
    QTest::newRow("initiator, short peer") << true << true << 31 << quint64(0) << quint64(0);
    QTest::newRow("initiator, long peer") << true << true << 33 << quint64(0) << quint64(0);
    QTest::newRow("initiator, empty peer") << true << true << 0 << quint64(0) << quint64(0);
    // Size, generator and modulus are all usable here, yet an initiator without its own secrets
    // must not take the passed numbers in their place.
    QTest::newRow("initiator never started") << true << false << 32 << quint64(5) << quint64(7);
    QTest::newRow("responder, short peer") << false << false << 24 << quint64(5) << quint64(7);
    QTest::newRow("responder without generator") << false << false << 32 << quint64(0) << quint64(7);
    QTest::newRow("responder without modulus") << false << false << 32 << quint64(5) << quint64(0);
}

void TstSessionKeyExchange::refusedExchanges()
{
    QFETCH(bool, asInitiator);
    QFETCH(bool, started);
    QFETCH(int, peerSize);
    QFETCH(quint64, generator);
    QFETCH(quint64, modulus);

    SessionKeyExchange context;
    context.init(asInitiator);
    if (!started)
        context.reset();
    // The snapshot is taken after the optional reset and right before the call, so the comparisons
    // below prove that a refusal leaves state, public values and key untouched.
    const int state = context.state();
    const QByteArray values = context.publicValues();
    const QByteArray key = context.key();

    QVERIFY(!context.computeShared(QByteArray(peerSize, '\x03'), generator, modulus));
    QCOMPARE(context.state(), state);
    QCOMPARE(context.publicValues(), values);
    QCOMPARE(context.key(), key);
}

void TstSessionKeyExchange::receivedValueAboveModulus()
{
    const quint64 g = 5;
    const quint64 m = 4294967291ull;  // the largest prime below 2^32
    // Reduced by m, the lanes are 2, 24, 0 and 7. The peer's numbers come in unreduced, so the
    // result must be the same as for these remainders.
    const std::array<quint64, 4> received{m + 2, 0xFFFFFFFFFFFFFFFFull, m, 3 * m + 7};

    SessionKeyExchange responder;
    responder.init(false);
    QVERIFY(responder.computeShared(peerValues(received), g, m));
    const auto secrets = responder.secrets();
    const QByteArray key = responder.key();
    for (int lane = 0; lane < 4; ++lane) {
        const size_t i = size_t(lane);
        QCOMPARE(lane32(key, lane), quint32(referencePow(received[i] % m, secrets[i], m)));
    }
    // The remainder 0 raised to a secret above 0 stays 0, whatever secret was drawn.
    QCOMPARE(lane32(key, 2), 0u);  // a multiple of the modulus
}

void TstSessionKeyExchange::resetKeepsRole()
{
    SessionKeyExchange context;
    QCOMPARE(context.generator(), SessionKeyExchange::NotStarted);
    QCOMPARE(context.modulus(), SessionKeyExchange::NotStarted);

    QVERIFY(context.init(true));
    // Without this check the comparison with zeros after reset() would also pass if init() had
    // never filled the values.
    QVERIFY(context.publicValues() != QByteArray(32, '\0'));
    context.reset();
    QVERIFY(context.isInitiator());
    QVERIFY(!context.isStarted());
    QCOMPARE(context.publicValues(), QByteArray(32, '\0'));
    QCOMPARE(context.key(), QByteArray(16, '\0'));
    QCOMPARE(context.generator(), SessionKeyExchange::NotStarted);
    QCOMPARE(context.modulus(), SessionKeyExchange::NotStarted);
}

void TstSessionKeyExchange::generatePrimesKeepsChosenPrimes()
{
    SessionKeyExchange context;
    QVERIFY(context.init(true));
    const quint64 g = context.generator();
    const quint64 m = context.modulus();
    // init(true) has already chosen the primes. A second call must keep them, since public values
    // made from the old pair would not fit a new one, but it sets the state back to PrimesChosen.
    context.generatePrimes();
    QCOMPARE(context.state(), int(SessionKeyExchange::PrimesChosen));
    QCOMPARE(context.generator(), g);
    QCOMPARE(context.modulus(), m);
}

KRS_TEST_CORE_MAIN(TstSessionKeyExchange)
#include "tst_sessionkeyexchange.moc"
