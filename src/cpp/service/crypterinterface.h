#pragma once

#include <QString>

class QByteArray;

// A block cipher that works in place, block by block, padding with zero bytes. A connection
// ciphers its package groups with one; the stored profile password uses another.
class CrypterInterface
{
public:
    virtual ~CrypterInterface() = default;

    // 0 no key, 1 key words prepared (only inside setKey), 2 ready.
    virtual int state() const = 0;
    virtual bool isReady() const = 0;
    // Forgets the key and wipes all key material.
    virtual void reset() = 0;
    // Consumes the key: on success the caller's array is overwritten with zeros and emptied.
    virtual bool setKey(QByteArray &key) = 0;
    // Both pad the array with zero bytes to a whole number of blocks; the padding stays.
    virtual void encrypt(QByteArray &data) = 0;
    virtual void decrypt(QByteArray &data) = 0;
    virtual QString errorString() const = 0;
    virtual int errorCode() const = 0;

protected:
    // The texts of the interface's error codes 1 to 5; empty for any other code.
    static QString errorText(int code);
};
