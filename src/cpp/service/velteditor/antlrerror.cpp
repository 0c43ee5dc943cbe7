/*
 * Packs what an error callback knows into a fixed-size record without pointers, cutting texts that
 * are too long and copying a window of the source around the error.
 */
#include "service/velteditor/antlrerror.h"

#include <QByteArray>

#include <algorithm>
#include <cstring>
#include <type_traits>

static_assert(std::is_trivially_copyable<AntlrError>::value, "AntlrError is copied byte for byte");

namespace {

// Copies at most size - 1 bytes and always ends with a zero byte.
void copyTerminated(char *destination, int size, const char *source, qint64 length)
{
    const qint64 n = std::min<qint64>(length, size - 1);
    std::memcpy(destination, source, size_t(n));
    destination[n] = '\0';
}

} // namespace

AntlrError AntlrError::fromReport(const QByteArray &fileName, const QByteArray &source,
                                  qint64 position, int tokenType, const QByteArray &tree,
                                  int exceptionPositionInLine, int exceptionType)
{
    // Value-initialised, so the context stays empty and its offset 0 when there is no source or
    // position.
    AntlrError error{};
    copyTerminated(error.fileName, FileNameSize, fileName.constData(),
                   qstrnlen(fileName.constData(), uint(fileName.size())));

    const qint64 length = source.size();
    if (length > 0 && position > 0) {
        const qint64 at = std::min(position, length);
        const qint64 before = std::min<qint64>(at, ContextReach);
        const qint64 after = std::min<qint64>(length - at, ContextReach);
        // Position 500 of 1000 bytes gives 100 bytes on each side; the closing zero takes one
        // place, so 199 of the 200 are kept.
        copyTerminated(error.sourceContext, SourceContextSize, source.constData() + at - before,
                       before + after);
        // Offset within the copied window: 100 in that example, 30 for an error at byte 30.
        error.positionInSource = qint32(before);
    }

    error.tokenNumber = tokenType;
    copyTerminated(error.treeString, TreeStringSize, tree.constData(),
                   qstrnlen(tree.constData(), uint(tree.size())));
    error.positionInFile = exceptionPositionInLine;
    error.errorNumber = exceptionType;
    return error;
}
