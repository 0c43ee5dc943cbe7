#include "model/zwfontmetrics.h"

#include "service/errornotifier.h"
#include "utilitys/krsglobals.h"

#include <QFontInfo>

#include <cmath>

namespace {

// Round half away from zero, of a single-precision quotient as the cell widths use it.
int roundQuotient(int width, float divisor)
{
    return int(std::lround(float(width) / divisor));
}

} // namespace

ZWFontMetrics::ZWFontMetrics(const QFont &font) : QFontMetrics(font)
{
    computeCells();
}

ZWFontMetrics::ZWFontMetrics(const QFont &font, ErrorNotifier *notifier, int appId)
    : QFontMetrics(font)
{
    computeCells();
    if (!notifier || !(m_widthError || m_heightError))
        return;
    const int pixelSize = font.pixelSize() > 0 ? font.pixelSize() : QFontInfo(font).pixelSize();
    const QString text = font.family() + QLatin1Char('/') + QString::number(pixelSize);
    if (m_widthError)
        notifier->raiseError(204, text, krsGlobals::Warning, uint(appId));
    if (m_heightError)
        notifier->raiseError(203, text, krsGlobals::Warning, uint(appId));
}

void ZWFontMetrics::computeCells()
{
    const auto atLeastOne = [this](int value) {
        if (value >= 1)
            return value;
        m_widthError = true;
        return 1;
    };
    m_narrow = atLeastOne(horizontalAdvance(QLatin1Char('i')));
    m_half = m_narrow / 2 > 0 ? m_narrow / 2 : 1;
    m_wide = atLeastOne(horizontalAdvance(QLatin1Char('W')));
    m_average = atLeastOne(roundQuotient(horizontalAdvance(QStringLiteral("UuMmNnAa0123456789")), 18.0f));
    m_digit = atLeastOne(roundQuotient(horizontalAdvance(QStringLiteral("0123456789")), 10.0f));
    m_height = descent() + ascent();
    const int margin = int(std::lround(double(m_height) * 0.05));
    m_marginAbove = margin > 0 ? margin : 1;
    m_marginBelow = m_marginAbove;
    m_margins = 2 * m_marginAbove;
    m_row = m_height + m_margins;
    if (m_row <= 0) {
        m_row = 1;
        m_heightError = true;
    }
}
