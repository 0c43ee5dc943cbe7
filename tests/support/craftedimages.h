// Picture files a hostile server or a damaged cache could hand the client, built in memory so
// that no large fixture needs to be kept.
#pragma once

#include <QByteArray>

namespace CraftedImages {

// A valid PNG of width x height grey pixels, all zero: a few kilobytes per ten million pixels,
// since the rows compress away. The file is streamed, so the test never holds the image.
QByteArray pngBomb(int width, int height);

} // namespace CraftedImages
