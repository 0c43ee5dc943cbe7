#pragma once

#include <QObject>
#include <QRect>

// Turns every move of a slider into a repaint request of its value label.
class RepaintRegler : public QObject
{
    Q_OBJECT

public:
    explicit RepaintRegler(QObject *parent = nullptr) : QObject(parent) {}

    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

signals:
    void update(const QRect &rect);

public slots:
    void processRepaint(int value);

private:
    QRect m_rect;
};
