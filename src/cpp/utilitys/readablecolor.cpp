/*
 * Derives contrast from relative luminance and, where a text colour falls short, bisects for the
 * smallest blend towards black or white that suffices.
 */
#include "utilitys/readablecolor.h"

#include <algorithm>
#include <cmath>

namespace {

// Undoes the sRGB gamma of each channel before weighting; the weights add up to 1, so black gives
// 0 and white 1.
double luminance(const QColor &colour)
{
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF())
           + 0.0722 * channel(colour.blueF());
}

QColor mixed(const QColor &from, const QColor &to, double share)
{
    const auto mix = [share](double a, double b) { return a + (b - a) * share; };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), from.alphaF());
}

} // namespace

namespace ReadableColor {

double contrast(const QColor &a, const QColor &b)
{
    const double la = luminance(a);
    const double lb = luminance(b);
    // The lighter colour goes on top, so the argument order does not matter; white and black give
    // 1.05 / 0.05 = 21.
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

QColor blackOrWhiteOn(const QColor &background)
{
    return contrast(Qt::black, background) >= contrast(Qt::white, background) ? QColor(Qt::black)
                                                                              : QColor(Qt::white);
}

QColor on(const QColor &text, const QColor &background, double minimum)
{
    if (!text.isValid() || !background.isValid() || contrast(text, background) >= minimum)
        return text;
    const QColor target = blackOrWhiteOn(background);
    // Black or white always reaches about 4.58, so only a higher minimum can end here, with the
    // best colour there is.
    if (contrast(target, background) < minimum)
        return target;
    // The least move towards the target that reaches the minimum keeps the hue recognisable.
    double low = 0.0;
    // A share that meets the minimum at every step, which is why it is the one returned; 16
    // halvings narrow it to 1/65536.
    double high = 1.0;
    for (int step = 0; step < 16; ++step) {
        const double middle = (low + high) / 2;
        if (contrast(mixed(text, target, middle), background) >= minimum)
            high = middle;
        else
            low = middle;
    }
    return mixed(text, target, high);
}

} // namespace ReadableColor
