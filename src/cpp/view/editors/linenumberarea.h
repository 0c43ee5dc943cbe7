#pragma once

#include <QFont>
#include <QHash>
#include <QPointF>
#include <QRawFont>
#include <QSet>
#include <QStaticText>
#include <QWidget>

#include <array>

class GlobalContext;
class TextEditor;

/// The gutter in the left margin of a text editor: line numbers, or the icon of a line's
/// server mark. Painting and hit-testing are the editor's own operations, so that the script
/// editors can add their marks.
class LineNumberArea : public QWidget
{
    Q_OBJECT

public:
    LineNumberArea(GlobalContext *context, TextEditor *editor);

    void applyPalette();
    QColor textColor() const;
    void setMouseIgnored(bool ignored) { m_mouseIgnored = ignored; }
    bool isMouseIgnored() const { return m_mouseIgnored; }
    bool isHandCursorShown() const { return m_handCursorShown; }

    QSize sizeHint() const override;

    /// Draws a line's number right-aligned and centred in the area as QPainter::drawText does:
    /// from the glyphs of its digits where the font places digits side by side alike in every
    /// order (laying out each number scrolled past cost more than the rest of the gutter), else a
    /// number painted more than once from a laid-out text kept for it.
    void drawNumber(QPainter *painter, const QRect &area, const QString &number);
    /// Whether the numbers of the font last painted in are drawn from their digits' glyphs.
    bool drawsDigitGlyphs() const { return m_digitsComposable; }

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void resetCursor();
    void prepareDigits(const QFont &font);
    bool drawDigits(QPainter *painter, const QRectF &bounds, const QString &number);

    bool m_handCursorShown = false;
    bool m_mouseIgnored = false;
    TextEditor *m_editor;
    GlobalContext *m_context;
    QHash<QString, QStaticText> m_numbers;
    QSet<QString> m_numbersSeenOnce;
    QFont m_numbersFont;
    int m_numbersDpi = 0;
    qreal m_numbersHeight = 0;
    // Each digit's glyph, its place from the pen and the pen's advance, as layout gives them
    // when no digit changes its neighbour's place or form (no kerning, ligature or contextual
    // form among digits): then a number's glyphs are its digits' side by side.
    bool m_digitsComposable = false;
    QRawFont m_digitsFont;
    std::array<quint32, 10> m_digitGlyphs{};
    std::array<QPointF, 10> m_digitOffsets{};
    std::array<qreal, 10> m_digitAdvances{};
};
