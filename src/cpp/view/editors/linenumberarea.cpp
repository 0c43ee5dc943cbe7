/*
 * Paints the gutter beside a text editor and passes its mouse input on to that editor. A paint
 * event fills the background and hands the painter to the editor's paintLineNumbers, while
 * drawNumber offers a fast way to put one number into a given rectangle. It picks between three
 * ways of drawing: composed digit glyphs, a kept static text, or plain drawText. The choice rests
 * on caches tied to one font and resolution, which are rebuilt when a number is painted with
 * another. Pointer moves ask the editor about fold markers and switch the hand cursor accordingly.
 */
#include "view/editors/linenumberarea.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "view/editors/texteditor.h"

#include <QFontMetricsF>
#include <QGlyphRun>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>

LineNumberArea::LineNumberArea(GlobalContext *context, TextEditor *editor)
    : QWidget(editor), m_editor(editor), m_context(context)
{
    setAutoFillBackground(false);
    // Without tracking, moves would arrive only while a button is held, and the hand cursor could
    // not follow the pointer.
    setAttribute(Qt::WA_MouseTracking);
    applyPalette();
}

void LineNumberArea::applyPalette()
{
    if (!m_context)
        return;
    QPalette colours = palette();
    colours.setColor(QPalette::Window, m_context->colorModel().color(-8));
    colours.setColor(QPalette::WindowText, m_context->colorModel().color(-60));
    setPalette(colours);
}

QColor LineNumberArea::textColor() const
{
    return palette().color(QPalette::WindowText);
}

QSize LineNumberArea::sizeHint() const
{
    return QSize(m_editor->lineNumberAreaWidth(), 0);
}

void LineNumberArea::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    // Auto-fill is off, so the background has to be painted here before the numbers.
    painter.fillRect(event->rect(), palette().color(QPalette::Window));
    painter.setFont(font());
    m_editor->paintLineNumbers(&painter, event->rect());
}

void LineNumberArea::drawNumber(QPainter *painter, const QRect &area, const QString &number)
{
    if (number.isEmpty())
        return;
    // The visible numbers of a few pages; scrolling through a long text would keep them all.
    constexpr int MostKept = 2048;
    const QFont &font = painter->font();
    const int dpi = painter->device() != nullptr ? painter->device()->logicalDpiY() : 0;
    // All cached data depends on the font and the device's resolution, so a change of either
    // discards it. The height is 0 until the first number is drawn, which forces the first
    // preparation.
    if (m_numbersHeight <= 0 || font != m_numbersFont || dpi != m_numbersDpi) {
        m_numbers.clear();
        m_numbersSeenOnce.clear();
        m_numbersFont = font;
        m_numbersDpi = dpi;
        const QFontMetricsF metrics(m_numbersFont);
        m_numbersHeight = metrics.ascent() + metrics.descent();
        prepareDigits(m_numbersFont);
    } else if (m_numbers.size() >= MostKept || m_numbersSeenOnce.size() >= MostKept) {
        // Reaching the limit in either container empties both; the numbers still in view then go
        // through drawText once more before they are kept again.
        m_numbers.clear();
        m_numbersSeenOnce.clear();
    }
    const auto boundsOf = [this, &area](qreal width) {
        // The right edge stays fixed and the height is centred: in an area 40 wide and 20 high at
        // 0,0, a number 21 wide and 14 high starts at x 19, y 3.
        return QRectF(area.x() + area.width() - width, area.y() + (area.height() - m_numbersHeight) / 2, width,
                      m_numbersHeight);
    };
    // As drawText, a number that does not fit is cut to its area.
    const auto clipped = [painter, &area](const QRectF &bounds, const auto &draw) {
        if (QRectF(area).contains(bounds)) {
            draw();
            return;
        }
        // Clipping costs a save and restore of the painter, so it is done only for a number that
        // sticks out of its area.
        painter->save();
        painter->setClipRect(area, Qt::IntersectClip);
        draw();
        painter->restore();
    };
    constexpr int MostDigits = 20;
    // The digits are measured unscaled, so a painter that scales or rotates takes the slower way
    // below. The length limit keeps the glyphs within the fixed arrays on the stack.
    if (m_digitsComposable && number.size() <= MostDigits && painter->transform().type() <= QTransform::TxTranslate) {
        std::array<quint32, MostDigits> glyphs{};
        std::array<QPointF, MostDigits> positions{};
        qreal pen = 0;
        bool digits = true;
        for (int i = 0; i < number.size() && digits; ++i) {
            const int digit = number.at(i).unicode() - '0';
            // Any other character, such as a sign or a letter, ends the composition, and the whole
            // string is drawn by the text path below.
            digits = digit >= 0 && digit <= 9;
            if (!digits)
                break;
            glyphs[std::size_t(i)] = m_digitGlyphs[std::size_t(digit)];
            positions[std::size_t(i)] = QPointF(pen + m_digitOffsets[std::size_t(digit)].x(),
                                                m_digitOffsets[std::size_t(digit)].y());
            pen += m_digitAdvances[std::size_t(digit)];
        }
        if (digits) {
            QGlyphRun run;
            run.setRawFont(m_digitsFont);
            // setRawData does not copy: both arrays must live until the run has been drawn, which
            // happens before this block is left.
            run.setRawData(glyphs.data(), positions.data(), number.size());
            const QRectF bounds = boundsOf(pen);
            clipped(bounds, [painter, &bounds, &run]() { painter->drawGlyphRun(bounds.topLeft(), run); });
            return;
        }
    }
    auto known = m_numbers.find(number);
    if (known == m_numbers.end()) {
        // Scrolling through a text paints most numbers once: laying them out would cost more
        // than it saves. A number painted again (beside the lines typed in) is laid out.
        if (!m_numbersSeenOnce.contains(number)) {
            m_numbersSeenOnce.insert(number);
            painter->drawText(area, Qt::AlignRight | Qt::AlignVCenter, number);
            return;
        }
        // The second painting moves the number from the seen-once set to the kept texts, so it is
        // never in both.
        m_numbersSeenOnce.remove(number);
        QStaticText text(number);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), m_numbersFont);
        known = m_numbers.insert(number, text);
    }
    const QRectF bounds = boundsOf(known->size().width());
    const QStaticText &text = *known;
    clipped(bounds, [painter, &bounds, &text]() { painter->drawStaticText(bounds.topLeft(), text); });
}

void LineNumberArea::prepareDigits(const QFont &font)
{
    // Cleared first, so that every early return below leaves the digits marked as not composable.
    m_digitsComposable = false;
    // One line of the text as drawText lays it out: its glyphs and the pen's advance.
    const auto laidOut = [&font](const QString &text, qreal *advance) {
        QTextLayout layout(text, font);
        QTextOption option;
        option.setWrapMode(QTextOption::ManualWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        QTextLine line = layout.createLine();
        // The line is far wider than the longest text tested, so nothing wraps and the advance
        // covers the whole text.
        if (line.isValid())
            line.setLineWidth(1e6);
        layout.endLayout();
        *advance = line.isValid() ? line.horizontalAdvance() : 0;
        const QList<QGlyphRun> runs = layout.glyphRuns();
        // Several runs, as when a second font steps in, or a glyph count unlike the character
        // count yield an empty run, which both uses below take as a refusal.
        return runs.size() == 1 && runs.constFirst().glyphIndexes().size() == text.size() ? runs.constFirst()
                                                                                          : QGlyphRun();
    };
    qreal advance = 0;
    for (int digit = 0; digit < 10; ++digit) {
        const QGlyphRun run = laidOut(QString(QLatin1Char(char('0' + digit))), &advance);
        // One raw font must serve all ten digits, because drawNumber draws a number as a single
        // run.
        if (run.glyphIndexes().isEmpty() || (digit > 0 && run.rawFont() != m_digitsFont))
            return;
        m_digitsFont = run.rawFont();
        m_digitGlyphs[std::size_t(digit)] = run.glyphIndexes().constFirst();
        m_digitOffsets[std::size_t(digit)] = run.positions().constFirst();
        m_digitAdvances[std::size_t(digit)] = advance;
    }
    // Every three digits in a row, laid out at once, must land exactly where the digits alone
    // put them, as the same glyphs.
    QString sequence;
    sequence.reserve(3000);
    // Gives 000001002 up to 999, 3000 characters that contain each group of three digits and so
    // each pair of neighbours.
    for (int i = 0; i < 1000; ++i)
        sequence += QStringLiteral("%1").arg(i, 3, 10, QLatin1Char('0'));
    const QGlyphRun run = laidOut(sequence, &advance);
    const QVector<quint32> glyphs = run.glyphIndexes();
    const QVector<QPointF> positions = run.positions();
    if (glyphs.size() != sequence.size() || positions.size() != sequence.size() || run.rawFont() != m_digitsFont)
        return;
    qreal pen = 0;
    for (int i = 0; i < sequence.size(); ++i) {
        const auto digit = std::size_t(sequence.at(i).unicode() - '0');
        const QPointF &offset = m_digitOffsets[digit];
        if (glyphs.at(i) != m_digitGlyphs[digit] || positions.at(i).x() != pen + offset.x()
            || positions.at(i).y() != offset.y())
            return;
        pen += m_digitAdvances[digit];
    }
    // The positions say nothing about the room after the last digit; comparing the total advance
    // covers that too. The comparisons are exact, so even a rounding difference selects the text
    // path.
    m_digitsComposable = pen == advance;
}

void LineNumberArea::mousePressEvent(QMouseEvent *event)
{
    if (m_mouseIgnored)
        return;
    m_editor->lineNumberAreaMousePress(event);
}

void LineNumberArea::mouseMoveEvent(QMouseEvent *event)
{
    if (m_mouseIgnored)
        return;
    if (m_editor->hasFoldMarker(event)) {
        setCursor(Qt::PointingHandCursor);
        m_handCursorShown = true;
    } else {
        resetCursor();
    }
}

void LineNumberArea::leaveEvent(QEvent *event)
{
    resetCursor();
    QWidget::leaveEvent(event);
}

void LineNumberArea::resetCursor()
{
    if (!m_handCursorShown)
        return;
    // The cursor is unset only if this widget had set the hand, which the flag records.
    unsetCursor();
    m_handCursorShown = false;
}
