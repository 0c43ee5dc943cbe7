/*
 * Encrypts and decrypts byte arrays in place with the Twofish block cipher. setKey turns the key
 * into 40 subkeys and four key-dependent tables of 256 words, and the block routines read nothing
 * else. Each 16-byte block is processed on its own, so equal blocks under one key give equal
 * results. encrypt and decrypt do not look at the state, so a key must have been set before them.
 */
#include "service/twofishservice.h"

#include <QByteArray>

#include <cstring>

namespace {

// n must lie in 1..31: with 0 the other shift would be by 32 bits, which is undefined for a 32-bit
// value.
constexpr quint32 rol(quint32 x, int n) { return (x << n) | (x >> (32 - n)); }
constexpr quint32 ror(quint32 x, int n) { return (x >> n) | (x << (32 - n)); }
// Byte 0 is the least significant; the cast drops everything above the wanted byte.
constexpr quint8 byteOf(quint32 x, int n) { return quint8(x >> (8 * n)); }

// The fixed permutations q0 and q1, built from their 4-bit tables as the cipher's authors
// define them.
using Nibbles = std::array<std::array<quint8, 16>, 4>;

constexpr Nibbles q0Nibbles{{{0x8, 0x1, 0x7, 0xD, 0x6, 0xF, 0x3, 0x2, 0x0, 0xB, 0x5, 0x9, 0xE, 0xC, 0xA, 0x4},
                             {0xE, 0xC, 0xB, 0x8, 0x1, 0x2, 0x3, 0x5, 0xF, 0x4, 0xA, 0x6, 0x7, 0x0, 0x9, 0xD},
                             {0xB, 0xA, 0x5, 0xE, 0x6, 0xD, 0x9, 0x0, 0xC, 0x8, 0xF, 0x3, 0x2, 0x4, 0x7, 0x1},
                             {0xD, 0x7, 0xF, 0x4, 0x1, 0x2, 0x6, 0xE, 0x9, 0xB, 0x3, 0x0, 0x8, 0x5, 0xC, 0xA}}};
constexpr Nibbles q1Nibbles{{{0x2, 0x8, 0xB, 0xD, 0xF, 0x7, 0x6, 0xE, 0x3, 0x1, 0x9, 0x4, 0x0, 0xA, 0xC, 0x5},
                             {0x1, 0xE, 0x2, 0xB, 0x4, 0xC, 0x3, 0x7, 0x6, 0xD, 0xA, 0x5, 0xF, 0x9, 0x0, 0x8},
                             {0x4, 0xC, 0x7, 0x5, 0x1, 0x6, 0x9, 0xA, 0x0, 0xE, 0xD, 0x8, 0x2, 0xB, 0x3, 0xF},
                             {0xB, 0x9, 0x5, 0x1, 0xC, 0x3, 0xD, 0xE, 0x6, 0x4, 0x7, 0xF, 0x2, 0x0, 0x8, 0xA}}};

// Rotates within four bits: the bit that falls off the right returns as bit 3, so 0x1 becomes 0x8.
constexpr quint8 ror4(quint8 x) { return quint8(((x >> 1) | (x << 3)) & 0xF); }

// Runs the two nibbles of x through two mixing steps, tables 0 and 1 first, then 2 and 3. For x =
// 0 in q0 the first step gives a = 8, b = 0xE; the second looks up index 6 and index 0xF, giving 9
// and 0xA. The halves are joined with b on top, so q0[0] is 0xA9.
constexpr std::array<quint8, 256> makeQ(const Nibbles &t)
{
    std::array<quint8, 256> q{};
    for (int x = 0; x < 256; ++x) {
        quint8 a = quint8(x >> 4), b = quint8(x & 0xF);
        for (int step = 0; step < 2; ++step) {
            const quint8 a1 = a ^ b;
            const quint8 b1 = quint8(a ^ ror4(b) ^ ((a << 3) & 0xF));
            a = t[2 * step][a1];
            b = t[2 * step + 1][b1];
        }
        q[x] = quint8((b << 4) | a);
    }
    return q;
}

// Computed at compile time, so no initialisation order has to be kept.
constexpr std::array<quint8, 256> q0 = makeQ(q0Nibbles);
constexpr std::array<quint8, 256> q1 = makeQ(q1Nibbles);

// Multiplication in GF(2^8) reduced by the given polynomial (0x169 for the MDS matrix,
// 0x14D for the Reed-Solomon code).
constexpr quint8 gfMul(quint8 a, quint8 b, unsigned poly)
{
    // Shift-and-add multiplication with XOR as the addition. With 0x169, 0x80 times 2 shifts to
    // 0x100, which the polynomial brings back to 0x69.
    unsigned result = 0;
    unsigned aa = a;
    for (; b; b >>= 1) {
        if (b & 1)
            result ^= aa;
        aa <<= 1;
        // Reducing after every shift keeps aa below 0x100, so the result always fits the final
        // cast.
        if (aa & 0x100)
            aa ^= poly;
    }
    return quint8(result);
}

constexpr unsigned MdsPoly = 0x169;
constexpr unsigned RsPoly = 0x14D;

// Indexed [row][column]; mdsColumn walks down one column, so transposing this table would change
// the cipher.
constexpr quint8 mds[4][4] = {{0x01, 0xEF, 0x5B, 0x5B},
                              {0x5B, 0xEF, 0xEF, 0x01},
                              {0xEF, 0x5B, 0x01, 0xEF},
                              {0xEF, 0x01, 0xEF, 0x5B}};

constexpr quint8 rs[4][8] = {{0x01, 0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E},
                             {0xA4, 0x56, 0x82, 0xF3, 0x1E, 0xC6, 0x68, 0xE5},
                             {0x02, 0xA1, 0xFC, 0xC1, 0x47, 0xAE, 0x3D, 0x19},
                             {0xA4, 0x55, 0x87, 0x5A, 0x58, 0xDB, 0x9E, 0x03}};

// Column `column` of the MDS matrix times the byte y, as a little-endian word.
quint32 mdsColumn(int column, quint8 y)
{
    // Row 0 lands in the lowest byte: column 0 with y = 1 gives 0xEFEF5B01.
    quint32 word = 0;
    for (int row = 0; row < 4; ++row)
        word |= quint32(gfMul(y, mds[row][column], MdsPoly)) << (8 * row);
    return word;
}

// The keyed q-permutation chain of the h function, applied to each byte position.
void keyedPermute(quint8 y[4], const quint32 *key, int keyWords)
{
    // The stages build on each other: four key words run both conditional stages, three only the
    // second, two neither. The highest key word is mixed in first and key[0] last. Each byte
    // position has its own sequence of q0 and q1, which must not be made uniform.
    if (keyWords == 4) {
        y[0] = q1[y[0]] ^ byteOf(key[3], 0);
        y[1] = q0[y[1]] ^ byteOf(key[3], 1);
        y[2] = q0[y[2]] ^ byteOf(key[3], 2);
        y[3] = q1[y[3]] ^ byteOf(key[3], 3);
    }
    if (keyWords >= 3) {
        y[0] = q1[y[0]] ^ byteOf(key[2], 0);
        y[1] = q1[y[1]] ^ byteOf(key[2], 1);
        y[2] = q0[y[2]] ^ byteOf(key[2], 2);
        y[3] = q0[y[3]] ^ byteOf(key[2], 3);
    }
    y[0] = q1[q0[q0[y[0]] ^ byteOf(key[1], 0)] ^ byteOf(key[0], 0)];
    y[1] = q0[q0[q1[y[1]] ^ byteOf(key[1], 1)] ^ byteOf(key[0], 1)];
    y[2] = q1[q1[q0[y[2]] ^ byteOf(key[1], 2)] ^ byteOf(key[0], 2)];
    y[3] = q0[q1[q1[y[3]] ^ byteOf(key[1], 3)] ^ byteOf(key[0], 3)];
}

quint32 h(quint32 x, const quint32 *key, int keyWords)
{
    // Splits x into bytes, permutes them under the key list and multiplies by the MDS matrix;
    // XORing the four column products is the matrix sum.
    quint8 y[4] = {byteOf(x, 0), byteOf(x, 1), byteOf(x, 2), byteOf(x, 3)};
    keyedPermute(y, key, keyWords);
    return mdsColumn(0, y[0]) ^ mdsColumn(1, y[1]) ^ mdsColumn(2, y[2]) ^ mdsColumn(3, y[3]);
}

// The Reed-Solomon code word of one 8-byte key pair.
quint32 rsWord(const uchar *bytes)
{
    // Each row yields one byte, the XOR of eight field products, so 8 key bytes shrink to a 4-byte
    // word.
    quint32 word = 0;
    for (int row = 0; row < 4; ++row) {
        quint8 s = 0;
        for (int col = 0; col < 8; ++col)
            s ^= gfMul(bytes[col], rs[row][col], RsPoly);
        word |= quint32(s) << (8 * row);
    }
    return word;
}

quint32 loadLe(const uchar *p)
{
    // Assembled byte by byte, so neither the host's byte order nor the alignment of p matters. The
    // casts come before the shifts because a promoted int could overflow at << 24.
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void storeLe(uchar *p, quint32 v)
{
    p[0] = uchar(v);
    p[1] = uchar(v >> 8);
    p[2] = uchar(v >> 16);
    p[3] = uchar(v >> 24);
}

// Key material must not survive in memory; a plain memset before release may be optimised out.
void wipe(void *p, size_t n)
{
    // Writes through a volatile pointer count as observable, so the compiler has to keep them.
    volatile uchar *v = static_cast<volatile uchar *>(p);
    while (n--)
        *v++ = 0;
}

void padToBlocks(QByteArray &data)
{
    // With 16-byte blocks, 20 bytes grow to 32, while empty data and whole blocks stay as they
    // are. The original length is not recorded, so after decryption the added zeros are still
    // there and the caller must know the true length.
    const int rest = data.size() % TwofishService::BlockSize;
    if (rest)
        data.append(TwofishService::BlockSize - rest, '\0');
}

} // namespace

TwofishService::TwofishService(QByteArray &key)
{
    // A key that is too long is not taken over and stays untouched in the caller's array; an
    // accepted one is emptied by setKey.
    if (key.size() <= MaxKeyLength)
        setKey(key);
}

TwofishService::~TwofishService()
{
    reset();
}

int TwofishService::state() const
{
    return m_state;
}

bool TwofishService::isReady() const
{
    // setKey reaches 2 only after subkeys and tables are both complete; 1 means the tables are
    // still being built.
    return m_state == 2;
}

void TwofishService::reset()
{
    // Clears the tables as well as the subkeys, since both are derived from the key. A new setKey
    // is needed before the object is used again.
    wipe(m_sboxKey.data(), sizeof m_sboxKey);
    wipe(m_sbox.data(), sizeof m_sbox);
    wipe(m_subkeys.data(), sizeof m_subkeys);
    m_state = 0;
}

bool TwofishService::setKey(QByteArray &key)
{
    // A refusal changes nothing: an earlier key stays in force and the caller keeps its bytes.
    if (key.size() > MaxKeyLength)
        return false;

    // Counts 8-byte pairs, rounded up and held within 2 to 4: 20 bytes give 27 / 8 = 3, and an
    // empty key still gives 2. The zeroed material array fills up the missing bytes.
    const int keyWords = qBound(2, (key.size() + 7) / 8, 4);
    uchar material[MaxKeyLength] = {};
    std::memcpy(material, key.constData(), size_t(key.size()));
    // Overwrite the caller's bytes in place; fill() detaches a shared array, leaving the
    // other holders' copies as they were.
    key.fill('\0');
    key.clear();

    quint32 even[4] = {};
    quint32 odd[4] = {};
    for (int i = 0; i < keyWords; ++i) {
        // Each pair is split into its first word for the even list and its second for the odd
        // list; the two lists feed separate h calls below.
        even[i] = loadLe(material + 8 * i);
        odd[i] = loadLe(material + 8 * i + 4);
        // Stored in reverse order, as the cipher requires: with two pairs, pair 0 goes to index 1
        // and pair 1 to index 0.
        m_sboxKey[size_t(keyWords - 1 - i)] = rsWord(material + 8 * i);
    }

    // Multiplying by rho repeats an index in all four bytes: i = 1 feeds 0x02020202 and 0x03030303
    // to h.
    constexpr quint32 rho = 0x01010101;
    for (quint32 i = 0; i < 20; ++i) {
        const quint32 a = h(2 * i * rho, even, keyWords);
        const quint32 b = rol(h((2 * i + 1) * rho, odd, keyWords), 8);
        // The sums wrap modulo 2^32 by design. Subkeys 0 to 7 whiten the input and output, and 8
        // to 39 serve the sixteen rounds, two each.
        m_subkeys[2 * i] = a + b;
        m_subkeys[2 * i + 1] = rol(a + 2 * b, 9);
    }
    wipe(material, sizeof material);
    wipe(even, sizeof even);
    wipe(odd, sizeof odd);
    m_state = 1;

    buildKeyedSboxes(keyWords);
    // Must come after buildKeyedSboxes, which reads these words; from then on the tables carry
    // their effect.
    wipe(m_sboxKey.data(), sizeof m_sboxKey);
    m_state = 2;
    return true;
}

void TwofishService::buildKeyedSboxes(int keyWords)
{
    for (int x = 0; x < 256; ++x) {
        // The same x starts in all four positions because each position has its own permutation
        // chain. Storing the MDS product with it reduces the round function to four lookups and
        // three XORs per word.
        quint8 y[4] = {quint8(x), quint8(x), quint8(x), quint8(x)};
        keyedPermute(y, m_sboxKey.data(), keyWords);
        for (int column = 0; column < 4; ++column)
            m_sbox[size_t(column)][size_t(x)] = mdsColumn(column, y[column]);
    }
}

void TwofishService::encrypt(QByteArray &data)
{
    // Padding comes before data() is called, because append may move the bytes; data() also
    // detaches the array from other holders.
    padToBlocks(data);
    uchar *p = reinterpret_cast<uchar *>(data.data());
    const int blocks = data.size() >> BlockShift;
    for (int i = 0; i < blocks; ++i)
        encryptBlock(p + (i << BlockShift));
}

void TwofishService::decrypt(QByteArray &data)
{
    // An incomplete last block is filled with zeros here too and then decrypted as a whole block,
    // so the array never gets shorter.
    padToBlocks(data);
    uchar *p = reinterpret_cast<uchar *>(data.data());
    const int blocks = data.size() >> BlockShift;
    for (int i = 0; i < blocks; ++i)
        decryptBlock(p + (i << BlockShift));
}

QString TwofishService::errorString() const
{
    return errorText(m_errorCode);
}

int TwofishService::errorCode() const
{
    return m_errorCode;
}

// g(x) and g(rol(x, 8)) through the four key-dependent tables.
#define KRS_TF_G0(x) (s0[byteOf(x, 0)] ^ s1[byteOf(x, 1)] ^ s2[byteOf(x, 2)] ^ s3[byteOf(x, 3)])
// Rotating left by 8 moves byte 3 to position 0, hence the shifted byte numbers instead of an
// actual rotation.
#define KRS_TF_G1(x) (s0[byteOf(x, 3)] ^ s1[byteOf(x, 0)] ^ s2[byteOf(x, 1)] ^ s3[byteOf(x, 2)])

// Reads a and b and replaces c and d. It relies on s0 to s3, k, t0 and t1 being declared where it
// is used. The sums t0 + t1 and t0 + 2 * t1 wrap modulo 2^32, and r runs from 0 to 15, so the last
// subkey read is k[39].
#define KRS_TF_ENCRYPT_ROUND(a, b, c, d, r)                                                        \
    t0 = KRS_TF_G0(a);                                                                             \
    t1 = KRS_TF_G1(b);                                                                             \
    c = ror(c ^ (t0 + t1 + k[8 + 2 * (r)]), 1);                                                   \
    d = rol(d, 1) ^ (t0 + 2 * t1 + k[9 + 2 * (r)]);

// Undoes the encryption round with the same r: a and b were left unchanged there, so t0 and t1
// come out the same and the XOR cancels. The rotations are reversed in direction and order, so c
// is rotated before its XOR and d after.
#define KRS_TF_DECRYPT_ROUND(a, b, c, d, r)                                                        \
    t0 = KRS_TF_G0(a);                                                                             \
    t1 = KRS_TF_G1(b);                                                                             \
    c = rol(c, 1) ^ (t0 + t1 + k[8 + 2 * (r)]);                                                   \
    d = ror(d ^ (t0 + 2 * t1 + k[9 + 2 * (r)]), 1);

void TwofishService::encryptBlock(uchar *block) const
{
    const quint32 *s0 = m_sbox[0].data();
    const quint32 *s1 = m_sbox[1].data();
    const quint32 *s2 = m_sbox[2].data();
    const quint32 *s3 = m_sbox[3].data();
    const quint32 *k = m_subkeys.data();
    // Input whitening with subkeys 0 to 3, which decryptBlock removes as its last step.
    quint32 x0 = loadLe(block) ^ k[0];
    quint32 x1 = loadLe(block + 4) ^ k[1];
    quint32 x2 = loadLe(block + 8) ^ k[2];
    quint32 x3 = loadLe(block + 12) ^ k[3];
    quint32 t0, t1;

    // The halves trade places through the argument order rather than by moving values, so even
    // rounds change x2 and x3 and odd rounds x0 and x1.
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 0)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 1)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 2)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 3)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 4)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 5)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 6)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 7)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 8)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 9)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 10)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 11)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 12)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 13)
    KRS_TF_ENCRYPT_ROUND(x0, x1, x2, x3, 14)
    KRS_TF_ENCRYPT_ROUND(x2, x3, x0, x1, 15)

    // The last round's swap is undone: the halves leave in exchanged order.
    storeLe(block, x2 ^ k[4]);
    storeLe(block + 4, x3 ^ k[5]);
    storeLe(block + 8, x0 ^ k[6]);
    storeLe(block + 12, x1 ^ k[7]);
}

void TwofishService::decryptBlock(uchar *block) const
{
    const quint32 *s0 = m_sbox[0].data();
    const quint32 *s1 = m_sbox[1].data();
    const quint32 *s2 = m_sbox[2].data();
    const quint32 *s3 = m_sbox[3].data();
    const quint32 *k = m_subkeys.data();
    // Takes the words in the exchanged order in which encryptBlock stored them, so x2 and x3 come
    // from the first eight bytes, and removes the output whitening.
    quint32 x2 = loadLe(block) ^ k[4];
    quint32 x3 = loadLe(block + 4) ^ k[5];
    quint32 x0 = loadLe(block + 8) ^ k[6];
    quint32 x1 = loadLe(block + 12) ^ k[7];
    quint32 t0, t1;

    // Rounds run from 15 down to 0, each with the same argument order as its encryption round; a
    // mismatch in either would leave the XORs uncancelled.
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 15)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 14)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 13)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 12)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 11)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 10)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 9)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 8)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 7)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 6)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 5)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 4)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 3)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 2)
    KRS_TF_DECRYPT_ROUND(x2, x3, x0, x1, 1)
    KRS_TF_DECRYPT_ROUND(x0, x1, x2, x3, 0)

    storeLe(block, x0 ^ k[0]);
    storeLe(block + 4, x1 ^ k[1]);
    storeLe(block + 8, x2 ^ k[2]);
    storeLe(block + 12, x3 ^ k[3]);
}
