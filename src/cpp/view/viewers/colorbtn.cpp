/*
 * Paints a checkable colour swatch in place of the usual tool button look and reports clicks with
 * its index and, if it has one, its colour.
 */
#include "view/viewers/colorbtn.h"

#include <QPainter>

ColorBtn::ColorBtn(const QColor &swatch, const QColor &emptyFill, const QColor &checkedFrame,
                   const QColor &uncheckedFrame, QWidget *parent)
    : AnswerToolButton(parent), m_hasColor(true), m_emptyFill(emptyFill), m_checkedFrame(checkedFrame),
      m_uncheckedFrame(uncheckedFrame), m_color(swatch)
{
    setCheckable(true);
    // Buttons with the same parent form one group, so checking one unchecks the others.
    setAutoExclusive(true);
    connect(this, &QToolButton::clicked, this, &ColorBtn::processClicked);
}

ColorBtn::ColorBtn(const QColor &emptyFill, const QColor &checkedFrame, const QColor &uncheckedFrame,
                   QWidget *parent)
    : AnswerToolButton(parent), m_hasColor(false), m_emptyFill(emptyFill), m_checkedFrame(checkedFrame),
      m_uncheckedFrame(uncheckedFrame)
{
    setCheckable(true);
    setAutoExclusive(true);
    connect(this, &QToolButton::clicked, this, &ColorBtn::processClicked);
}

void ColorBtn::setDesignColors(const QColor &emptyFill, const QColor &checkedFrame, const QColor &uncheckedFrame)
{
    m_emptyFill = emptyFill;
    m_checkedFrame = checkedFrame;
    m_uncheckedFrame = uncheckedFrame;
    update();
}

void ColorBtn::setColor(QColor color)
{
    m_color = color;
    // A button built without a colour becomes a normal swatch from here on.
    m_hasColor = true;
    update();
}

void ColorBtn::processClicked()
{
    emit selected(m_index);
    // A button without a colour reports only its index.
    if (m_hasColor)
        emit sendColor(m_color);
}

void ColorBtn::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    painter.setBrush(m_hasColor ? m_color : m_emptyFill);
    painter.setPen(QPen(isChecked() ? m_checkedFrame : m_uncheckedFrame, 2));
    painter.drawRoundedRect(rect(), 3, 3);
    // A transparent fill would leave just the frame, so a dot marks the middle, at 12, 12 in a
    // button of 24 by 24.
    if (m_color == QColor(Qt::transparent)) {
        painter.setPen(QPen(m_checkedFrame, 4));
        painter.drawPoint(width() / 2, height() / 2);
    }
}
