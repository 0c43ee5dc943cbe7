#pragma once

#include <QColor>

// Contrast between a text colour and its background as the usual accessibility rule measures
// it (relative luminance, 1:1 to 21:1), and a text colour adjusted to reach a minimum.
namespace ReadableColor {

// 4.5:1 is the usual minimum for text of normal size.
constexpr double TextContrast = 4.5;

double contrast(const QColor &a, const QColor &b);
// The colour itself when it stands out enough from the background; else the same hue moved
// towards black or white, whichever the background stands out from more, until it does.
QColor on(const QColor &text, const QColor &background, double minimum = TextContrast);
// Black or white, whichever stands out more from the background.
QColor blackOrWhiteOn(const QColor &background);

} // namespace ReadableColor
