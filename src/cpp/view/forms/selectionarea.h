#pragma once

#include <QByteArray>
#include <QColor>
#include <QPixmap>
#include <QRect>
#include <QRectF>
#include <QWidget>

class GElement;
class GlobalContext;
class ZWQobject;

// The translucent overlay with up to eight handles that an absolute grid lays over a block of
// cells or a rectangle in millimetres. The user resizes it by its handles or the arrow keys,
// drags it elsewhere in the grid and confirms it by a click or Return; the confirmation goes
// out as an event record. A child of the grid, whose key presses it watches. GUI thread.
class SelectionArea : public QWidget
{
    Q_OBJECT

public:
    static constexpr int RecordSize = 152;
    static constexpr int BlockSize = 24;
    static constexpr int SelectionSourceType = 26;
    // A block of the cursor record: a cell index and a point.
    struct Block
    {
        quint32 cell = 0;
        double x = 0.0;
        double y = 0.0;
    };
    enum Mode { LeftEdge, RightEdge, TopEdge, BottomEdge, TopLeft, BottomLeft, TopRight,
                BottomRight, Move };

    // record: the 152 bytes of the cursor record (w/3).
    SelectionArea(const QRect &rect, GlobalContext *context, const Block &topLeft,
                  const Block &bottomRight, GElement *topLeftElement, GElement *bottomRightElement,
                  const QByteArray &record, int windowNumber, QWidget *parent);
    ~SelectionArea() override;

    void setGeometryRect(const QRect &rect);
    void setSelection(const Block &topLeft, const Block &bottomRight, GElement *topLeftElement,
                      GElement *bottomRightElement);
    void updateColors();
    int updateFrameWidth();

    bool isMillimetreSelection() const;
    bool isMovable() const;
    Block startTopLeft() const { return m_startTopLeft; }
    Block startBottomRight() const { return m_startBottomRight; }
    Block topLeft() const { return m_topLeft; }
    Block bottomRight() const { return m_bottomRight; }
    int mode() const { return m_mode; }
    int frameWidth() const { return m_frameWidth; }
    QRectF handleRect(int handle) const { return m_handles[handle]; }
    QRect innerRect() const { return m_inner; }
    // Forgets an element that leaves the grid.
    void forgetElement(GElement *element);

signals:
    // The receiver owns the object.
    void sendZwqObject(ZWQobject *package);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    quint8 handleOptions() const;
    // Moves the named edges to the point (area coordinates) and keeps the others.
    void resizeBy(int mode, const QPoint &point);
    void setModeCursor();
    void takeSnapshot();
    void startDrag();

    int m_windowNumber = 0;
    GlobalContext *m_context = nullptr;
    QColor m_frameColor;
    QColor m_fillColor;
    int m_frameWidth = 1;
    Block m_startTopLeft;
    Block m_startBottomRight;
    QRect m_inner;
    QRect m_outer;
    QRectF m_handles[8];
    int m_mode = Move;
    bool m_resized = false;
    bool m_pressed = false;
    QPoint m_pressPoint;
    bool m_dragging = false;
    QPixmap m_snapshot;
    Block m_topLeft;
    Block m_bottomRight;
    GElement *m_topLeftElement = nullptr;
    GElement *m_bottomRightElement = nullptr;
    QByteArray m_record;
};
