#pragma once

#include <QtGlobal>

#include <array>

class QByteArray;

// The session key agreement: Diffie-Hellman in four lanes over small primes. The initiator
// chooses generator and modulus and sends four public values; the responder answers with four
// of its own; each lane's shared power, cut to its low 32 bits, gives four bytes of the
// 16-byte key, lane 0 first. One context per login, used in the GUI thread only.
class SessionKeyExchange
{
public:
    static constexpr int Lanes = 4;
    static constexpr int PublicValuesSize = Lanes * 8;
    static constexpr int KeySize = Lanes * 4;
    // The generator and modulus reported by a context that was never started.
    static constexpr quint64 NotStarted = ~quint64(0);

    enum State { Reset = 0, PrimesChosen = 1, InitiatorValuesMade = 2, ResponderValuesMade = 3, SharedComputed = 4 };

    // Resets and takes the role; an initiator then chooses the primes and makes its values.
    // True when the initiator values exist, so always false for a responder.
    bool init(bool initiator);
    // peer: the other side's four public values, lane 0 first, each a little-endian uint64.
    // A responder takes generator and modulus from the arguments, an initiator ignores them.
    // Refuses (false, nothing changes) a peer that is not exactly 32 bytes, a responder
    // without generator or modulus, and an initiator that never made its values.
    bool computeShared(const QByteArray &peer, quint64 generator, quint64 modulus);
    // Keeps generator and modulus when both are set, else draws two distinct primes.
    void generatePrimes();

    quint64 generator() const;
    quint64 modulus() const;
    QByteArray publicValues() const;
    QByteArray key() const;
    bool isStarted() const;
    int state() const;
    bool isInitiator() const;
    // This side's own exponents, for checking the exchange; never to be logged or sent.
    std::array<quint64, Lanes> secrets() const;
    // Every value 0 and state 0; the role stays.
    void reset();

    // base to the power exponent modulo modulus, for any 64-bit values (0 for modulus 0).
    static quint64 powMod(quint64 base, quint64 exponent, quint64 modulus);
    // Fermat test with the given number of random bases; true without rounds.
    static bool isProbablePrime(quint64 n, int rounds);

private:
    static quint32 keyRandom32();
    static quint64 randomSecret();
    static quint64 randomPrime();
    void makeInitiatorValues();
    void makeResponderValues(quint64 generator, quint64 modulus);
    void computeLanes(const QByteArray &peer, std::array<quint64, Lanes> &received,
                      const std::array<quint64, Lanes> &secrets);

    quint64 m_generator = 0;
    quint64 m_modulus = 0;
    std::array<quint64, Lanes> m_initiatorSecrets{};
    std::array<quint64, Lanes> m_responderSecrets{};
    std::array<quint64, Lanes> m_initiatorPublic{};
    std::array<quint64, Lanes> m_responderPublic{};
    std::array<quint32, Lanes> m_shared{};
    bool m_initiator = false;
    int m_state = Reset;
};
