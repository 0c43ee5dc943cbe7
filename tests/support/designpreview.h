#pragma once

#include <QImage>
#include <QRect>

class ColorModel;
class FontModel;

// Draws the client's design into an image for people to look at: the 127 design colours as
// numbered swatches, then the 17 built-in fonts as sample lines. Tests keep it as an artefact
// and probe its pixels.
class DesignPreview
{
public:
    static constexpr int Columns = 16;
    static constexpr int SwatchWidth = 56;
    static constexpr int SwatchHeight = 36;
    static constexpr int Margin = 8;

    static QImage render(ColorModel &colors, FontModel &fonts, int fontCount = 17);
    // Where the swatch of a colour entry lies in the image.
    static QRect swatchRect(int entry);
};
