#include "service/storedpassword.h"

#include "service/twofishservice.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMessageAuthenticationCode>
#include <QRandomGenerator>

#include <array>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int SecretSize = 32;

// Closes the descriptor on every path out.
class FileDescriptor
{
public:
    explicit FileDescriptor(int fd) : m_fd(fd) {}
    ~FileDescriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    FileDescriptor(const FileDescriptor &) = delete;
    FileDescriptor &operator=(const FileDescriptor &) = delete;
    int get() const { return m_fd; }
    bool isValid() const { return m_fd >= 0; }

private:
    int m_fd;
};

enum class SecretState { Usable, Missing, Broken, Foreign };

// Reads the secret without following a symbolic link. A file of another owner or of another
// kind is never used; a file readable by others is made owner-only again.
SecretState readSecret(const QByteArray &path, QByteArray *secret)
{
    FileDescriptor fd(::open(path.constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
    if (!fd.isValid())
        return errno == ENOENT ? SecretState::Missing : SecretState::Foreign;
    struct stat info {};
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_uid != ::getuid())
        return SecretState::Foreign;
    if ((info.st_mode & 077) != 0 && ::fchmod(fd.get(), S_IRUSR | S_IWUSR) != 0)
        return SecretState::Foreign;
    if (info.st_size != SecretSize)
        return SecretState::Broken;
    QByteArray bytes(SecretSize, '\0');
    qsizetype done = 0;
    while (done < SecretSize) {
        const ssize_t n = ::read(fd.get(), bytes.data() + done, size_t(SecretSize - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return SecretState::Broken;
        done += n;
    }
    *secret = bytes;
    return SecretState::Usable;
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return ::fsync(fd) == 0;
}

// A new secret, written to an owner-only temporary file and then put in place, so no reader
// ever sees a partial file. With replace false a secret that another process put there first
// wins; with replace true a broken file is overwritten.
bool createSecret(const QByteArray &path, bool replace)
{
    std::array<quint32, SecretSize / 4> words{};
    QRandomGenerator::system()->fillRange(words.data(), int(words.size()));
    QByteArray secret(reinterpret_cast<const char *>(words.data()), SecretSize);
    words.fill(0);

    const QByteArray temporary =
        path + ".tmp" + QByteArray::number(quint64(QRandomGenerator::system()->generate64()), 16);
    bool written = false;
    {
        FileDescriptor fd(::open(temporary.constData(),
                                 O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, S_IRUSR | S_IWUSR));
        written = fd.isValid() && writeAll(fd.get(), secret);
        secret.fill('\0');
        if (!fd.isValid())
            return false;
    }
    bool placed = false;
    if (written) {
        if (replace)
            placed = ::rename(temporary.constData(), path.constData()) == 0;
        else
            placed = ::link(temporary.constData(), path.constData()) == 0 || errno == EEXIST;
    }
    ::unlink(temporary.constData());
    return placed;
}

// The secret, created on first use when create is set.
QByteArray loadSecret(bool create)
{
    const QByteArray path = QFile::encodeName(storedPasswordSecretPath());
    QByteArray secret;
    SecretState state = readSecret(path, &secret);
    if (state == SecretState::Usable || !create || state == SecretState::Foreign)
        return secret;
    if (!QDir().mkpath(QFileInfo(storedPasswordSecretPath()).absolutePath()))
        return QByteArray();
    if (!createSecret(path, state == SecretState::Broken))
        return QByteArray();
    readSecret(path, &secret);
    return secret;
}

// The key the user name gives by itself: the name's UTF-8 bytes filled up to 32 bytes with the
// leading bytes of their Keccak-512 digest. A longer name, which leaves no room for the digest,
// gives the first 32 bytes of its digest, so that names sharing a prefix differ.
QByteArray userNameKey(const QString &userName)
{
    const QByteArray name = userName.toUtf8();
    const QByteArray digest = QCryptographicHash::hash(name, QCryptographicHash::Keccak_512);
    if (name.size() > TwofishService::MaxKeyLength)
        return digest.left(TwofishService::MaxKeyLength);
    return name + digest.left(TwofishService::MaxKeyLength - name.size());
}

// The cipher key: the user name's key authenticated under the installation's secret.
QByteArray cipherKey(const QString &userName, const QByteArray &secret)
{
    return QMessageAuthenticationCode::hash(userNameKey(userName), secret,
                                            QCryptographicHash::Keccak_512)
        .left(TwofishService::MaxKeyLength);
}

QByteArray decipher(QByteArray key, const QByteArray &ciphered)
{
    TwofishService cipher(key);
    if (!cipher.isReady())
        return QByteArray();
    QByteArray bytes = ciphered;
    cipher.decrypt(bytes);
    return bytes;
}

// Whether deciphered bytes are what enciphering a password leaves: UTF-8 text without zero
// bytes, then fewer than one block of zero padding. Under a wrong key this is as good as never
// the case, which tells the two keys' texts apart.
bool isPaddedPassword(const QByteArray &bytes)
{
    const int end = bytes.indexOf('\0');
    const int length = end < 0 ? bytes.size() : end;
    if (length == 0 || bytes.size() - length >= TwofishService::BlockSize)
        return false;
    for (int i = length; i < bytes.size(); ++i) {
        if (bytes.at(i) != '\0')
            return false;
    }
    const QByteArray text = bytes.left(length);
    return QString::fromUtf8(text).toUtf8() == text;
}

} // namespace

QString storedPasswordSecretPath()
{
    return QDir::homePath() + QStringLiteral("/krs/config/storedpassword.key");
}

QByteArray encryptStoredPassword(const QString &userName, const QByteArray &password)
{
    QByteArray secret = loadSecret(true);
    if (secret.size() != SecretSize)
        return QByteArray();
    QByteArray key = cipherKey(userName, secret);
    secret.fill('\0');
    TwofishService cipher(key);
    if (!cipher.isReady())
        return QByteArray();
    QByteArray bytes = password;
    cipher.encrypt(bytes);
    const QByteArray stored = bytes.toBase64();
    bytes.fill('\0');
    return stored;
}

QByteArray decryptStoredPassword(const QString &userName, const QByteArray &stored)
{
    const QByteArray ciphered = QByteArray::fromBase64(stored);
    if (ciphered.isEmpty())
        return QByteArray();
    QByteArray secret = loadSecret(false);
    if (secret.size() == SecretSize) {
        QByteArray bytes = decipher(cipherKey(userName, secret), ciphered);
        secret.fill('\0');
        if (isPaddedPassword(bytes))
            return bytes;
        bytes.fill('\0');
    }
    // Settings written before the installation secret existed hold the password under the
    // user name's key alone; the next successful login stores it again under the secret.
    QByteArray bytes = decipher(userNameKey(userName), ciphered);
    if (isPaddedPassword(bytes))
        return bytes;
    bytes.fill('\0');
    return QByteArray();
}

QString storedPasswordText(const QByteArray &deciphered)
{
    const int end = deciphered.indexOf('\0');
    return QString::fromUtf8(end < 0 ? deciphered : deciphered.left(end));
}
