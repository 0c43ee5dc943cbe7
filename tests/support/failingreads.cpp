/*
 * Defines preadv in the test process, so that calls to it arrive here before the C library. One
 * shared state, guarded by its mutex, names the armed file; the constructor fills it, the
 * destructor clears the path, and preadv compares the path behind each descriptor with it.
 */
#include "failingreads.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <climits>
#include <dlfcn.h>
#include <mutex>
#include <sys/uio.h>
#include <unistd.h>

namespace {

struct Armed
{
    std::mutex mutex;
    QByteArray path; // as the process's file table names it: links resolved; empty when disarmed
    FailingReads::Kind kind = FailingReads::ReadError;
    qint64 cutTo = 0;
    bool cut = false;
    int hits = 0;
};

Armed &armed()
{
    // Built on first use, so a preadv call made before main still finds it ready.
    static Armed state;
    return state;
}

QByteArray pathOf(int fd)
{
    char name[PATH_MAX];
    const QByteArray link = "/proc/self/fd/" + QByteArray::number(fd);
    const ssize_t length = ::readlink(link.constData(), name, sizeof name);
    // readlink writes no terminating NUL, so the length it returns bounds the name.
    return length > 0 ? QByteArray(name, int(length)) : QByteArray();
}

} // namespace

extern "C" ssize_t preadv(int fd, const struct iovec *parts, int count, off_t offset)
{
    using Read = ssize_t (*)(int, const struct iovec *, int, off_t);
    // RTLD_NEXT looks for the definition after this one; a plain call to preadv would come back
    // here.
    static const auto library = reinterpret_cast<Read>(dlsym(RTLD_NEXT, "preadv"));
    {
        Armed &state = armed();
        std::lock_guard<std::mutex> lock(state.mutex);
        if (!state.path.isEmpty() && pathOf(fd) == state.path) {
            if (state.kind == FailingReads::ReadError) {
                ++state.hits;
                errno = EIO;
                return -1;
            }
            if (!state.cut) {
                // Set before the cut is tried: later reads go to the library and meet the
                // shortened file, even if truncate failed.
                state.cut = true;
                ++state.hits;
                // Cut by its name, as another program would: the reader holds it open for reading only.
                if (::truncate(state.path.constData(), state.cutTo) != 0)
                    return -1;
            }
        }
    }
    return library(fd, parts, count, offset);
}

FailingReads::FailingReads(const QString &path, Kind kind, qint64 cutTo)
{
    const QFileInfo file(path);
    // Only the folder is resolved, so the file itself need not exist yet.
    const QString folder = QFileInfo(file.absolutePath()).canonicalFilePath();
    Armed &state = armed();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.path = QFile::encodeName(folder + QLatin1Char('/') + file.fileName());
    state.kind = kind;
    state.cutTo = cutTo;
    state.cut = false;
    state.hits = 0;
}

FailingReads::~FailingReads()
{
    Armed &state = armed();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.path.clear();
}

int FailingReads::hits() const
{
    Armed &state = armed();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.hits;
}
