#pragma once

#include <QRect>
#include <QTimer>

// The clock's second timer: every timeout asks for a repaint of the clock's rectangle.
class RepaintUhr : public QTimer
{
    Q_OBJECT

public:
    explicit RepaintUhr(QObject *parent = nullptr);

    QRect rect() const { return m_rect; }
    void setRect(const QRect &rect) { m_rect = rect; }

signals:
    void update(const QRect &rect);

public slots:
    void processRepaint();

private:
    QRect m_rect;
};
