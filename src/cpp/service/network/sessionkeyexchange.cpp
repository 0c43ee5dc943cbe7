/*
 * Runs four independent exponentiation exchanges over one shared generator and modulus and packs
 * the results into a key. An initiator has its public values as soon as init returns, while a
 * responder makes them inside computeShared, so its publicValues are meaningful only after that
 * call. Both roles end in computeLanes, which stores the peer's values and the shared results that
 * key later serialises. m_state records how far the exchange has come and decides what
 * computeShared, generator and modulus accept or report.
 */
#include "service/network/sessionkeyexchange.h"

#include <QByteArray>
#include <QRandomGenerator>
#include <QtEndian>

namespace {

// The product of two 64-bit values needs up to 128 bits; without the cast it would wrap before the
// remainder is taken. The modulus must not be 0, which powMod checks beforehand.
quint64 mulMod(quint64 a, quint64 b, quint64 modulus)
{
    return quint64((unsigned __int128)a * b % modulus);
}

// Primes and secrets below this come out of the draw only by rare chance and make a
// degenerate lane (a modulus of 2 or 3, a public value of 1): they are drawn again.
constexpr quint64 SmallestPrimeCandidate = 5;

} // namespace

bool SessionKeyExchange::init(bool initiator)
{
    // Clears the generator and modulus of an earlier run, so generatePrimes draws a new pair
    // instead of keeping the old one.
    reset();
    m_initiator = initiator;
    if (m_initiator) {
        generatePrimes();
        makeInitiatorValues();
    }
    return m_state == InitiatorValuesMade;
}

bool SessionKeyExchange::computeShared(const QByteArray &peer, quint64 generator, quint64 modulus)
{
    if (peer.size() != PublicValuesSize)
        return false;
    if (m_initiator) {
        if (m_state < InitiatorValuesMade || m_modulus == 0)
            return false;
        computeLanes(peer, m_responderPublic, m_initiatorSecrets);
        return true;
    }
    if (generator == 0 || modulus == 0)
        return false;
    // Must come before computeLanes, which uses the secrets and m_modulus set here. Each call
    // draws new secrets, so public values read earlier no longer match the key.
    makeResponderValues(generator, modulus);
    computeLanes(peer, m_initiatorPublic, m_responderSecrets);
    return true;
}

void SessionKeyExchange::generatePrimes()
{
    if (m_generator == 0 || m_modulus == 0) {
        const quint64 first = randomPrime();
        quint64 second = randomPrime();
        // Equal primes would make the generator a multiple of the modulus and every key zero.
        while (second == first)
            second = randomPrime();
        // Taking the smaller prime as generator keeps it below the modulus: draws of 11 and 7 give
        // generator 7 and modulus 11.
        m_generator = qMin(first, second);
        m_modulus = qMax(first, second);
    }
    m_state = PrimesChosen;
}

quint64 SessionKeyExchange::generator() const
{
    // The modulus is tested again on each call, so a responder that was handed a composite one
    // normally reports NotStarted too.
    if (m_state == Reset || !isProbablePrime(m_modulus, 5))
        return NotStarted;
    return m_generator;
}

quint64 SessionKeyExchange::modulus() const
{
    if (m_state == Reset || !isProbablePrime(m_modulus, 5))
        return NotStarted;
    return m_modulus;
}

QByteArray SessionKeyExchange::publicValues() const
{
    const auto &own = m_initiator ? m_initiatorPublic : m_responderPublic;
    QByteArray bytes(PublicValuesSize, '\0');
    for (int lane = 0; lane < Lanes; ++lane)
        qToLittleEndian<quint64>(own[size_t(lane)], bytes.data() + 8 * lane);
    return bytes;
}

QByteArray SessionKeyExchange::key() const
{
    // Does not check the state: the bytes are a session key only after computeShared returned
    // true.
    QByteArray bytes(KeySize, '\0');
    for (int lane = 0; lane < Lanes; ++lane)
        qToLittleEndian<quint32>(m_shared[size_t(lane)], bytes.data() + 4 * lane);
    return bytes;
}

bool SessionKeyExchange::isStarted() const
{
    return m_state > Reset;
}

int SessionKeyExchange::state() const
{
    return m_state;
}

bool SessionKeyExchange::isInitiator() const
{
    return m_initiator;
}

std::array<quint64, SessionKeyExchange::Lanes> SessionKeyExchange::secrets() const
{
    return m_initiator ? m_initiatorSecrets : m_responderSecrets;
}

void SessionKeyExchange::reset()
{
    // Assigning a fresh object also clears the role, so it is saved first and put back.
    const bool initiator = m_initiator;
    *this = SessionKeyExchange();
    m_initiator = initiator;
}

quint64 SessionKeyExchange::powMod(quint64 base, quint64 exponent, quint64 modulus)
{
    if (modulus == 0)
        return 0;
    // The remainder matters for modulus 1, where even exponent 0 must give 0.
    quint64 result = 1 % modulus;
    base %= modulus;
    // Square and multiply, lowest exponent bit first. For 3 to the power 5 modulo 7, bit 0 makes
    // the result 3, the base goes 3, 2, 4, and bit 2 gives 3 * 4 % 7 = 5.
    while (exponent) {
        if (exponent & 1)
            result = mulMod(result, base, modulus);
        base = mulMod(base, base, modulus);
        exponent >>= 1;
    }
    return result;
}

bool SessionKeyExchange::isProbablePrime(quint64 n, int rounds)
{
    if (rounds <= 0)
        return true;
    // Settles 0 to 3 directly, which also keeps n - 3 below from being zero or wrapping.
    if (n < 4)
        return n >= 2;
    if (n % 2 == 0)
        return false;
    for (int round = 0; round < rounds; ++round) {
        // Bases lie between 2 and n - 2, because 1 and n - 1 pass for every odd n and would prove
        // nothing.
        const quint64 base = 2 + QRandomGenerator::global()->bounded(32768u) % (n - 3);
        if (powMod(base, n - 1, n) != 1)
            return false;
    }
    return true;
}

quint32 SessionKeyExchange::keyRandom32()
{
    return QRandomGenerator::system()->generate();
}

quint64 SessionKeyExchange::randomSecret()
{
    // A zero exponent would make the lane's public value 1 for anyone to see.
    quint64 secret = 0;
    while (secret == 0)
        secret = keyRandom32() & 0x7FFFFFFFu;
    return secret;
}

quint64 SessionKeyExchange::randomPrime()
{
    quint64 candidate = 0;
    while (candidate < SmallestPrimeCandidate)
        candidate = keyRandom32() & 0x7FFFFFFFu;
    if (candidate % 2 == 0)
        ++candidate;
    // Stepping by 2 keeps the candidate odd: a draw of 8 becomes 9, fails, and ends at 11. The
    // walk cannot go past 0x7FFFFFFF, which is itself prime.
    while (!isProbablePrime(candidate, 5))
        candidate += 2;
    return candidate;
}

void SessionKeyExchange::makeInitiatorValues()
{
    if ((m_generator == 0 || m_modulus == 0) && m_initiator)
        generatePrimes();
    if (m_modulus == 0)
        return;
    for (size_t lane = 0; lane < Lanes; ++lane) {
        m_initiatorSecrets[lane] = randomSecret();
        m_initiatorPublic[lane] = powMod(m_generator, m_initiatorSecrets[lane], m_modulus);
    }
    m_state = InitiatorValuesMade;
}

void SessionKeyExchange::makeResponderValues(quint64 generator, quint64 modulus)
{
    m_generator = generator;
    m_modulus = modulus;
    for (size_t lane = 0; lane < Lanes; ++lane) {
        m_responderSecrets[lane] = randomSecret();
        m_responderPublic[lane] = powMod(m_generator, m_responderSecrets[lane], m_modulus);
    }
    m_state = ResponderValuesMade;
}

void SessionKeyExchange::computeLanes(const QByteArray &peer, std::array<quint64, Lanes> &received,
                                      const std::array<quint64, Lanes> &secrets)
{
    // Both sides reach the same number per lane: with generator 5, modulus 23 and secrets 6 and
    // 15, the public values are 8 and 19, and both 19^6 and 8^15 leave 2.
    for (int lane = 0; lane < Lanes; ++lane) {
        const size_t i = size_t(lane);
        received[i] = qFromLittleEndian<quint64>(peer.constData() + 8 * lane);
        // powMod reduces a received value at or above the modulus before it multiplies.
        m_shared[i] = quint32(powMod(received[i], secrets[i], m_modulus));
    }
    m_state = SharedComputed;
}
