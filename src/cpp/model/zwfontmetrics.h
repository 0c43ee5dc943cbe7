#pragma once

#include <QFontMetrics>

class ErrorNotifier;

// The character-cell grid of one font: the server places form elements in columns and rows of
// a font, and these widths and heights (whole pixels) turn them into pixels. The toolkit's
// own metrics of the font stay available through the base class.
class ZWFontMetrics : public QFontMetrics
{
public:
    explicit ZWFontMetrics(const QFont &font);
    // Reports a cell width below one pixel (204) and a zero row height (203) through the
    // notifier, as a warning of program appId.
    ZWFontMetrics(const QFont &font, ErrorNotifier *notifier, int appId);
    ~ZWFontMetrics() = default;

    int narrowWidth() const { return m_narrow; }   // "i"
    int halfWidth() const { return m_half; }       // half the narrow width, at least 1
    int wideWidth() const { return m_wide; }       // "W"
    int averageWidth() const { return m_average; } // mean of letters and digits
    int digitWidth() const { return m_digit; }     // mean of the digits
    int cellHeight() const { return m_height; }    // ascent + descent
    int marginAbove() const { return m_marginAbove; }
    int marginBelow() const { return m_marginBelow; }
    int margins() const { return m_margins; }
    int rowHeight() const { return m_row; }        // cell height plus both margins
    bool hasWidthError() const { return m_widthError; }
    bool hasHeightError() const { return m_heightError; }

private:
    void computeCells();

    int m_narrow = 1;
    int m_half = 1;
    int m_wide = 1;
    int m_average = 1;
    int m_digit = 1;
    int m_height = 0;
    int m_marginAbove = 1;
    int m_marginBelow = 1;
    int m_margins = 2;
    int m_row = 1;
    bool m_widthError = false;
    bool m_heightError = false;
};
