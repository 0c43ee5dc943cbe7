#pragma once

#include <QByteArray>
#include <QString>

// The password a login profile remembers, stored as Base64 text of the Twofish-ciphered
// password bytes (zero-padded to whole blocks). The key comes from the profile's user name
// and from a random secret of this user's installation, kept in an owner-only file beside
// the settings file: the settings file alone does not reveal a stored password. Each call
// makes its own cipher; called in the GUI thread.

// Empty when the secret cannot be created or read; nothing is stored then.
QByteArray encryptStoredPassword(const QString &userName, const QByteArray &password);
// The deciphered bytes including the zero bytes of the padding (the caller drops them). A text
// stored under the user name's key alone, before the secret existed, is still read. Empty when
// neither key gives a password: a stored password is then lost, never guessed.
QByteArray decryptStoredPassword(const QString &userName, const QByteArray &stored);

// The stored bytes read as UTF-8 text up to the first zero byte.
QString storedPasswordText(const QByteArray &deciphered);

// The file that holds the secret: the config folder of the settings file plus
// "storedpassword.key".
QString storedPasswordSecretPath();
