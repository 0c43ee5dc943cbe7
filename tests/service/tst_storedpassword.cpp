/*
 * Checks how a remembered password is turned into text for the settings file and back. The key
 * depends on the user name and on a secret file of this installation, which the first encryption
 * creates and reading does not. Text stored under the name's key alone still has to open, and a
 * helper rebuilds that form independently. Deciphering gives whole blocks with zero padding, and a
 * second call turns them into the password. Each row starts without a secret file, so a test that
 * needs one stores something first.
 */
#include "krstest.h"

#include "service/storedpassword.h"
#include "service/twofishservice.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

class TstStoredPassword : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void roundTrip_data();
    void roundTrip();
    void storedTextIsStable();
    void otherUserNameDoesNotDecipher();
    void secretFileIsOwnerOnly();
    void settingsAloneDoNotRevealPassword();
    void storedUnderNameKeyStaysReadable_data();
    void storedUnderNameKeyStaysReadable();
    void unusableSecretFile_data();
    void unusableSecretFile();
    void malformedStoredText_data();
    void malformedStoredText();
};

namespace {

// What deciphering returns for a password: zero bytes up to the next multiple of 16. 6 bytes get
// 10, 17 bytes get 15. The outer remainder turns 16 into 0, so a full block gets no extra one.
QByteArray padded(const QByteArray &password)
{
    QByteArray bytes = password;
    bytes.append(QByteArray((16 - bytes.size() % 16) % 16, '\0'));
    return bytes;
}

// The text a settings file holds when the password was ciphered under the user name's key alone:
// the name's UTF-8 bytes filled up to 32 bytes with the leading bytes of their Keccak-512 digest.
QByteArray storedUnderNameKey(const QString &userName, const QByteArray &password)
{
    // The length counts in bytes, not characters: "jürgen" has 7, which leaves 25 for the digest.
    // "hans" takes 4 and 28. The names passed in have at most 32 bytes; at 32 no digest byte is
    // added.
    const QByteArray name = userName.toUtf8();
    QByteArray key = name + QCryptographicHash::hash(name, QCryptographicHash::Keccak_512)
                                .left(TwofishService::MaxKeyLength - name.size());
    TwofishService cipher(key);
    QByteArray bytes = password;
    // Works in place and fills the last block: the 6 bytes of "geheim" become 16, which are 24
    // characters of Base64.
    cipher.encrypt(bytes);
    return bytes.toBase64();
}

// Permission bits of the entry itself; lstat does not follow a symbolic link to its target. The
// mask drops the file type bits, and -1 for a missing entry equals no mode.
int fileMode(const QString &path)
{
    struct stat info {};
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0)
        return -1;
    return int(info.st_mode & 0777);
}

} // namespace

// Runs before each data row too, so one row's secret does not reach the next. It removes a file or
// a link but no folder, so a test that puts a folder there has to clear it away itself.
void TstStoredPassword::init()
{
    QFile::remove(storedPasswordSecretPath());
}

void TstStoredPassword::roundTrip_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<int>("base64Length");

    // Base64 makes 4 characters of 3 bytes, rounded up: one block of 16 bytes gives 24, two blocks
    // give 44.
    QTest::newRow("one byte") << "hans" << QByteArray("x") << 24;
    // No block is added for padding, so the text stays at 24 characters.
    QTest::newRow("one block exactly") << "hans" << QByteArray("0123456789abcdef") << 24;
    QTest::newRow("one byte over a block") << "hans" << QByteArray("0123456789abcdefg") << 44;
    QTest::newRow("umlauts in name and password")
        << QString::fromUtf8("jürgen") << QString::fromUtf8("grüße!").toUtf8() << 24;
    // The names here fill the key exactly, exceed it, or are missing; all three have to work.
    QTest::newRow("name of 32 bytes") << QString(32, QLatin1Char('n')) << QByteArray("geheim") << 24;
    QTest::newRow("name longer than a key") << QString(40, QLatin1Char('n')) << QByteArray("geheim") << 24;
    QTest::newRow("empty name") << QString() << QByteArray("geheim") << 24;
}

void TstStoredPassword::roundTrip()
{
    QFETCH(QString, userName);
    QFETCH(QByteArray, password);
    QFETCH(int, base64Length);

    const QByteArray stored = encryptStoredPassword(userName, password);
    QCOMPARE(stored.size(), base64Length);
    const QByteArray deciphered = decryptStoredPassword(userName, stored);
    // The padding is still there after deciphering; storedPasswordText() is the step that removes
    // it.
    QCOMPARE(deciphered, padded(password));
    QCOMPARE(storedPasswordText(deciphered), QString::fromUtf8(password));
}

// The same name and password give the same text as long as the secret stays. The first call
// creates the secret and the later ones use it again.
void TstStoredPassword::storedTextIsStable()
{
    const QByteArray first = encryptStoredPassword(QStringLiteral("hans"), "geheim");
    QCOMPARE(encryptStoredPassword(QStringLiteral("hans"), "geheim"), first);
    QVERIFY(encryptStoredPassword(QStringLiteral("hans"), "geheim2") != first);
}

void TstStoredPassword::otherUserNameDoesNotDecipher()
{
    const QByteArray stored = encryptStoredPassword(QStringLiteral("hans"), "geheim");
    // Names sharing a 32-byte prefix must still give different keys.
    const QString longName(40, QLatin1Char('a'));
    const QByteArray storedLong = encryptStoredPassword(longName, "geheim");
    // Compares with the password instead of expecting empty bytes: what a wrong key gives is left
    // open, as long as it is not the password.
    QVERIFY(storedPasswordText(decryptStoredPassword(QStringLiteral("hanz"), stored)) != "geheim");
    // 40 and 41 letters with the same first 40. A key cut from the first 32 bytes of the name
    // would be the same for both.
    QVERIFY(storedPasswordText(decryptStoredPassword(longName + QLatin1Char('b'), storedLong)) != "geheim");
}

void TstStoredPassword::secretFileIsOwnerOnly()
{
    const QString path = storedPasswordSecretPath();
    // Reading alone creates nothing.
    QVERIFY(decryptStoredPassword(QStringLiteral("hans"), "AAAAAAAAAAAAAAAAAAAAAA==").isEmpty());
    QVERIFY(!QFileInfo::exists(path));

    QVERIFY(!encryptStoredPassword(QStringLiteral("hans"), "geheim").isEmpty());
    QCOMPARE(fileMode(path), 0600);
    // Other sizes are not accepted as a secret; unusableSecretFile() tries a short one.
    QCOMPARE(QFileInfo(path).size(), qint64(32));
    QCOMPARE(QFileInfo(path).absolutePath(), QDir::homePath() + QStringLiteral("/krs/config"));

    // A secret that became readable by others is made owner-only again on its next use.
    QVERIFY(::chmod(QFile::encodeName(path).constData(), 0644) == 0);
    const QByteArray stored = encryptStoredPassword(QStringLiteral("hans"), "geheim");
    QCOMPARE(fileMode(path), 0600);
    QCOMPARE(storedPasswordText(decryptStoredPassword(QStringLiteral("hans"), stored)),
             QStringLiteral("geheim"));
}

void TstStoredPassword::settingsAloneDoNotRevealPassword()
{
    // Exactly 16 bytes, so the password is one whole block and contains() searches for all of it
    // without padding.
    const QByteArray password("geheim-und-lang!");
    const QByteArray stored = encryptStoredPassword(QStringLiteral("hans"), password);

    // The key that the user name alone gives does not open it.
    QByteArray nameKey = QByteArray("hans") +
        QCryptographicHash::hash("hans", QCryptographicHash::Keccak_512).left(28);
    TwofishService nameOnly(nameKey);
    QByteArray bytes = QByteArray::fromBase64(stored);
    nameOnly.decrypt(bytes);
    QVERIFY(!bytes.contains(password));

    // Nor does another installation's secret: without this one's, nothing comes back.
    QVERIFY(QFile::remove(storedPasswordSecretPath()));
    QVERIFY(decryptStoredPassword(QStringLiteral("hans"), stored).isEmpty());
    // With the old secret gone, this call creates a new one. The old text then meets a secret that
    // exists but does not belong to it.
    QVERIFY(!encryptStoredPassword(QStringLiteral("hans"), "other").isEmpty());
    QVERIFY(!decryptStoredPassword(QStringLiteral("hans"), stored).contains(password));
}

void TstStoredPassword::storedUnderNameKeyStaysReadable_data()
{
    QTest::addColumn<QString>("userName");
    QTest::addColumn<QByteArray>("password");
    QTest::addColumn<bool>("secretExists");

    // Without a secret the name's key is the one way to read the text; with a secret, the text has
    // to open although that secret does not fit it.
    QTest::newRow("no secret yet") << "hans" << QByteArray("geheim") << false;
    QTest::newRow("beside a secret") << "hans" << QByteArray("geheim") << true;
    QTest::newRow("one block exactly") << "hans" << QByteArray("0123456789abcdef") << true;
    QTest::newRow("umlauts in name and password")
        << QString::fromUtf8("jürgen") << QString::fromUtf8("grüße!").toUtf8() << true;
    QTest::newRow("name of 32 bytes") << QString(32, QLatin1Char('n')) << QByteArray("geheim") << false;
}

// A settings file from before the installation secret keeps its remembered passwords.
void TstStoredPassword::storedUnderNameKeyStaysReadable()
{
    QFETCH(QString, userName);
    QFETCH(QByteArray, password);
    QFETCH(bool, secretExists);

    // Storing a password for another name creates the secret file, which serves the whole
    // installation and not one user.
    if (secretExists)
        QVERIFY(!encryptStoredPassword(QStringLiteral("someone"), "else").isEmpty());
    // Makes sure the row really starts in the state it names.
    QCOMPARE(QFileInfo::exists(storedPasswordSecretPath()), secretExists);
    // A fixed text pins the stored form. If the cipher and the helper changed in the same way, the
    // checks below would still pass, but existing settings files could no longer be read.
    QCOMPARE(storedUnderNameKey(QStringLiteral("hans"), "geheim"), QByteArray("X1bku8hPrWlD4SbCX9r14w=="));
    const QByteArray stored = storedUnderNameKey(userName, password);
    QCOMPARE(decryptStoredPassword(userName, stored), padded(password));
    // The older form is bound to the name as well: one letter more and the password does not come
    // back.
    QVERIFY(!decryptStoredPassword(userName + QLatin1Char('x'), stored).contains(password));

    // Storing it again gives the text under the secret, which the name's key does not open.
    const QByteArray again = encryptStoredPassword(userName, password);
    QVERIFY(again != stored);
    QCOMPARE(decryptStoredPassword(userName, again), padded(password));
}

// The second column says whether a new secret may take the place of what was found. A damaged file
// may be replaced; a link or a folder may not, and then no password is stored.
void TstStoredPassword::unusableSecretFile_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<bool>("replaced");

    QTest::newRow("truncated file is replaced") << "short" << true;
    QTest::newRow("symbolic link is never followed") << "link" << false;
    QTest::newRow("folder in its place") << "folder" << false;
}

void TstStoredPassword::unusableSecretFile()
{
    QFETCH(QString, kind);
    QFETCH(bool, replaced);

    const QString path = storedPasswordSecretPath();
    // The folder may not exist yet, for instance when this test runs alone.
    QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
    const QString target = QDir::homePath() + QStringLiteral("/planted");
    QFile::remove(target);
    if (kind == QLatin1String("short")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // 5 bytes instead of 32.
        file.write("12345");
    } else if (kind == QLatin1String("link")) {
        QFile file(target);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The target has the size of a valid secret, so the entry being a link is the sole reason
        // to turn it down.
        file.write(QByteArray(32, 'k'));
        file.close();
        QVERIFY(QFile::link(target, path));
    } else {
        QVERIFY(QDir().mkpath(path));
    }

    QVERIFY(decryptStoredPassword(QStringLiteral("hans"), "AAAAAAAAAAAAAAAAAAAAAA==").isEmpty());
    const QByteArray stored = encryptStoredPassword(QStringLiteral("hans"), "geheim");
    // Empty text is how encryptStoredPassword() reports that it had no usable secret.
    QCOMPARE(!stored.isEmpty(), replaced);
    if (replaced) {
        QCOMPARE(fileMode(path), 0600);
        QCOMPARE(storedPasswordText(decryptStoredPassword(QStringLiteral("hans"), stored)),
                 QStringLiteral("geheim"));
    }
    // Neither the link nor its target may change: the secret must not be written through the link,
    // nor the link replaced.
    if (kind == QLatin1String("link")) {
        QVERIFY(QFileInfo(path).isSymLink());
        QFile file(target);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray(32, 'k'));
        QFile::remove(path);
    } else if (kind == QLatin1String("folder")) {
        // init() cannot remove a folder, so leaving it would make the later tests fail to store
        // anything.
        QVERIFY(QDir(path).removeRecursively());
    }
}

void TstStoredPassword::malformedStoredText_data()
{
    QTest::addColumn<QByteArray>("stored");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("not Base64") << QByteArray("!!!?###");
    // Valid Base64, but four characters give 3 bytes, and a cipher block needs 16.
    QTest::newRow("partial block") << QByteArray("QUJD");
    // The length is given because the first byte is zero; without it the array would end there and
    // be empty.
    QTest::newRow("binary") << QByteArray("\0\xff\x80=", 4);
    // hans's "geheim" under the name's key, then a block that is no padding.
    QTest::newRow("a block behind the padding") << QByteArray("X1bku8hPrWlD4SbCX9r14wAAAAAAAAAAAAAAAAAAAAA=");
}

void TstStoredPassword::malformedStoredText()
{
    QFETCH(QByteArray, stored);
    // Creates a secret first, so the text is turned down for its content and not because the
    // secret is missing.
    QVERIFY(!encryptStoredPassword(QStringLiteral("hans"), "x").isEmpty());
    const QByteArray bytes = decryptStoredPassword(QStringLiteral("hans"), stored);
    QCOMPARE(bytes.size() % 16, 0);
    // Meaningless bytes would be filled in, and sent, as the remembered password.
    QVERIFY(bytes.isEmpty());
}

KRS_TEST_CORE_MAIN(TstStoredPassword)
#include "tst_storedpassword.moc"
