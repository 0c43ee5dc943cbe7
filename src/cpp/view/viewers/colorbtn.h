#pragma once

#include "view/viewers/answertoolbutton.h"

#include <QColor>

/// The icon editor's colour swatch: a rounded rectangle in its colour (or an empty fill),
/// framed in one colour while checked and another otherwise. Checking one unchecks the other
/// swatches of the same parent.
class ColorBtn : public AnswerToolButton
{
    Q_OBJECT

public:
    ColorBtn(const QColor &swatch, const QColor &emptyFill, const QColor &checkedFrame, const QColor &uncheckedFrame,
             QWidget *parent = nullptr);
    /// An empty swatch.
    ColorBtn(const QColor &emptyFill, const QColor &checkedFrame, const QColor &uncheckedFrame,
             QWidget *parent = nullptr);

    void setDesignColors(const QColor &emptyFill, const QColor &checkedFrame, const QColor &uncheckedFrame);
    bool hasColor() const { return m_hasColor; }
    QColor color() const { return m_color; }
    int index() const { return m_index; }
    void setIndex(int index) { m_index = index; }

signals:
    void sendColor(QColor color);
    void selected(int index);

public slots:
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent *event) override;

private slots:
    void processClicked();

private:
    bool m_hasColor;
    QColor m_emptyFill;
    QColor m_checkedFrame;
    QColor m_uncheckedFrame;
    QColor m_color;
    int m_index = 0;
};
