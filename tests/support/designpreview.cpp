/*
 * Paints the colour swatches in a grid and the font samples beneath it into one image. render
 * takes the swatch positions from swatchRect, so a caller can use the same function to find a
 * colour in the result.
 */
#include "designpreview.h"

#include "model/colormodel.h"
#include "model/fontmodel.h"

#include <QFontInfo>
#include <QPainter>

namespace {

// Rounds up: (127 + 15) / 16 gives 8 rows, where plain division would give 7 and lose the last 15
// swatches.
constexpr int SwatchRows = (127 + DesignPreview::Columns - 1) / DesignPreview::Columns;

} // namespace

// Entry 17 falls in column 1, row 1 and starts at (64, 44); the 4 pixels taken off leave a gap
// between neighbours.
QRect DesignPreview::swatchRect(int entry)
{
    return QRect(Margin + (entry % Columns) * SwatchWidth, Margin + (entry / Columns) * SwatchHeight,
                 SwatchWidth - 4, SwatchHeight - 4);
}

QImage DesignPreview::render(ColorModel &colors, FontModel &fonts, int fontCount)
{
    int fontsHeight = 0;
    // The step per font must equal the one in the drawing loop, or the samples would outgrow the
    // image.
    for (int number = 1; number <= fontCount; ++number)
        fontsHeight += QFontMetrics(fonts.font(number)).lineSpacing() + 4;
    const int width = 2 * Margin + Columns * SwatchWidth;
    const int top = 2 * Margin + SwatchRows * SwatchHeight;
    QImage image(width, top + fontsHeight + Margin, QImage::Format_RGB32);
    image.fill(Qt::white);

    QPainter painter(&image);
    QFont label(QStringLiteral("DejaVu Sans"));
    label.setPixelSize(10);
    for (int entry = 0; entry < 127; ++entry) {
        const QRect swatch = swatchRect(entry);
        const QColor colour = colors.color(entry, -1);
        painter.fillRect(swatch, colour);
        painter.setPen(colour.lightnessF() < 0.5 ? Qt::white : Qt::black);
        painter.setFont(label);
        // The number sits in the top-left corner, leaving the swatch's centre in its colour.
        painter.drawText(swatch.adjusted(2, 1, 0, 0), Qt::AlignLeft | Qt::AlignTop, QString::number(entry));
    }

    int y = top;
    painter.setPen(colors.color(6, -1));
    for (int number = 1; number <= fontCount; ++number) {
        const QFont font = fonts.font(number);
        const QFontMetrics metrics(font);
        painter.setFont(font);
        const QString sample = QStringLiteral("%1 %2 %3px: Zwölf Boxkämpfer jagen Viktor 0123456789")
                                   .arg(number)
                                   .arg(QFontInfo(font).family())
                                   .arg(font.pixelSize());
        // drawText places the baseline at the given y, so the ascent is added to keep the line
        // below y.
        painter.drawText(Margin, y + metrics.ascent(), sample);
        y += metrics.lineSpacing() + 4;
    }
    return image;
}
