#pragma once

#include <QObject>
#include <QRect>

// Turns each frame of an animated SVG picture into a repaint request of its element.
class RepaintSvg : public QObject
{
    Q_OBJECT

public:
    explicit RepaintSvg(QObject *parent = nullptr) : QObject(parent) {}

    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

signals:
    void update(const QRect &rect);

public slots:
    void processRepaint();

private:
    QRect m_rect;
};
