#pragma once

#include "service/crypterinterface.h"

#include <QtGlobal>

#include <array>

// The Twofish block cipher (128-bit blocks, 16 rounds, 128-, 192- or 256-bit keys) in
// electronic-codebook mode with zero padding. Keys of 0 to 32 bytes are extended with zero
// bytes to the next Twofish key length. Used by one thread at a time.
class TwofishService final : public CrypterInterface
{
public:
    // Installs the key when it is 0 to 32 bytes long (consuming it as setKey does); an empty
    // key gives a ready cipher keyed with 16 zero bytes, a longer one leaves it without a key.
    explicit TwofishService(QByteArray &key);
    ~TwofishService() override;

    TwofishService(const TwofishService &) = delete;
    TwofishService &operator=(const TwofishService &) = delete;

    int state() const override;
    bool isReady() const override;
    void reset() override;
    bool setKey(QByteArray &key) override;
    void encrypt(QByteArray &data) override;
    void decrypt(QByteArray &data) override;
    QString errorString() const override;
    int errorCode() const override;

    static constexpr int BlockShift = 4;
    static constexpr int BlockSize = 1 << BlockShift;
    static constexpr int MaxKeyLength = 32;

private:
    void encryptBlock(uchar *block) const;
    void decryptBlock(uchar *block) const;
    void buildKeyedSboxes(int keyWords);

    int m_errorCode = 0;
    // Reed-Solomon S-box key words; only alive while a key is installed.
    std::array<quint32, 4> m_sboxKey{};
    // The four key-dependent S-boxes, each already multiplied by its MDS column.
    std::array<std::array<quint32, 256>, 4> m_sbox{};
    // Input whitening 0-3, output whitening 4-7, then two per round.
    std::array<quint32, 40> m_subkeys{};
    int m_state = 0;
};
