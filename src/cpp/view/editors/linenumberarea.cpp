#include "view/editors/linenumberarea.h"

#include "model/colormodel.h"
#include "service/globalcontext.h"
#include "view/editors/texteditor.h"

#include <QFontMetricsF>
#include <QMouseEvent>
#include <QPainter>

LineNumberArea::LineNumberArea(GlobalContext *context, TextEditor *editor)
    : QWidget(editor), m_editor(editor), m_context(context)
{
    setAutoFillBackground(false);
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
    if (m_numbersHeight <= 0 || painter->font() != m_numbersFont || m_numbers.size() >= MostKept
        || m_numbersSeenOnce.size() >= MostKept) {
        m_numbers.clear();
        m_numbersSeenOnce.clear();
        m_numbersFont = painter->font();
        const QFontMetricsF metrics(m_numbersFont);
        m_numbersHeight = metrics.ascent() + metrics.descent();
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
        m_numbersSeenOnce.remove(number);
        QStaticText text(number);
        text.setTextFormat(Qt::PlainText);
        text.prepare(QTransform(), m_numbersFont);
        known = m_numbers.insert(number, text);
    }
    const qreal width = known->size().width();
    const QRectF bounds(area.x() + area.width() - width, area.y() + (area.height() - m_numbersHeight) / 2, width,
                        m_numbersHeight);
    // As drawText, a number that does not fit is cut to its area.
    const bool clipped = !QRectF(area).contains(bounds);
    if (clipped) {
        painter->save();
        painter->setClipRect(area, Qt::IntersectClip);
    }
    painter->drawStaticText(bounds.topLeft(), *known);
    if (clipped)
        painter->restore();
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
    unsetCursor();
    m_handCursorShown = false;
}
