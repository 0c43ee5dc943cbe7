/*
 * Writes a greyscale PNG straight into bytes: the signature, then the header, data and end chunks,
 * which appendChunk frames. The pixel rows pass through zlib one after another from a single
 * shared row buffer.
 */
#include "craftedimages.h"

#include <QtEndian>

#include <zlib.h>

#include <vector>

namespace {

void appendChunk(QByteArray &png, const char type[4], const QByteArray &data)
{
    uchar length[4];
    qToBigEndian(quint32(data.size()), length);
    png.append(reinterpret_cast<const char *>(length), 4);
    // PNG's checksum covers the type and the data but not the length, so those two are joined
    // before crc32 runs.
    const QByteArray typed = QByteArray(type, 4) + data;
    png.append(typed);
    uchar crc[4];
    qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(typed.constData()),
                               uInt(typed.size()))),
                 crc);
    png.append(reinterpret_cast<const char *>(crc), 4);
}

} // namespace

namespace CraftedImages {

QByteArray pngBomb(int width, int height)
{
    QByteArray png("\x89PNG\r\n\x1a\n", 8);

    // Bytes 10 to 12 keep their zeros, which mean deflate, the standard filters and no
    // interlacing.
    QByteArray header(13, '\0');
    qToBigEndian(quint32(width), reinterpret_cast<uchar *>(header.data()));
    qToBigEndian(quint32(height), reinterpret_cast<uchar *>(header.data() + 4));
    header[8] = 8;  // bit depth
    header[9] = 0;  // greyscale
    appendChunk(png, "IHDR", header);

    // Each row: filter byte 0 and width zero bytes.
    const std::vector<Bytef> row(size_t(width) + 1, 0);
    z_stream stream{};
    deflateInit(&stream, Z_BEST_COMPRESSION);
    QByteArray compressed;
    std::vector<Bytef> out(64 * 1024);
    for (int y = 0; y < height; ++y) {
        stream.next_in = const_cast<Bytef *>(row.data());
        stream.avail_in = uInt(row.size());
        // Z_FINISH goes with the last row, so height must be at least 1 for the stream to be
        // completed. The inner loop repeats while the output buffer comes back full, as zlib may
        // then hold more.
        const int flush = y + 1 == height ? Z_FINISH : Z_NO_FLUSH;
        do {
            stream.next_out = out.data();
            stream.avail_out = uInt(out.size());
            deflate(&stream, flush);
            compressed.append(reinterpret_cast<const char *>(out.data()),
                              int(out.size() - stream.avail_out));
        } while (stream.avail_out == 0);
    }
    deflateEnd(&stream);
    appendChunk(png, "IDAT", compressed);
    appendChunk(png, "IEND", QByteArray());
    return png;
}

} // namespace CraftedImages
