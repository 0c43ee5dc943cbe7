#pragma once

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <QPixmap>
#include <QPoint>
#include <QRect>
#include <QVariant>
#include <QWidget>

class GlobalContext;
class PaintSettings;
class QUndoCommand;
class QUndoStack;
class ZWRenderer;

/// The icon editor's canvas: the icon enlarged by a whole pixel factor over a checkerboard, with
/// a pixel grid when there is room, turning mouse and keys into drawing steps on the editor's
/// undo stack. Shapes, selections and text boxes show first as a preview with three handles
/// (start, centre, end) that can be dragged; a click outside them commits the shape as one step.
class DrawWidget : public QWidget
{
    Q_OBJECT

public:
    /// The interaction states.
    enum State { ToolStarted = 1, Idle = 2, Shaping = 3, DraggingHandle = 4 };

    DrawWidget(GlobalContext *context, QUndoStack *stack, PaintSettings *settings, QWidget *parent = nullptr);
    ~DrawWidget() override;

    /// The image to edit; the pixel factor follows from the display size.
    void setImage(const QImage &image);
    /// A copy of the edited image.
    QImage image() const { return m_image; }
    int iconSize() const { return m_iconSize; }
    int pixelFactor() const { return m_pixelFactor; }
    /// The display rectangle's width, at least 1.
    int displaySize() const { return qMax(1, m_display.width()); }
    /// The size the zoom panel gives the canvas.
    void resizeCanvas(int width, int height);
    /// While blocked the mouse draws nothing.
    void setBlocked(bool blocked) { m_blocked = blocked; }
    void setDesignColors();

    int state() const { return m_state; }
    int currentKind() const { return m_kind; }
    bool handlesActive() const { return m_handlesActive; }
    QList<QPoint> handles() const { return m_handles; }
    bool isGridVisible() const { return m_gridVisible; }
    bool hasFloatingImage() const { return m_floating; }
    QString enteredText() const { return m_text; }

    /// The canvas's own keys (the text tool's typing); whether it took the key.
    bool takeKey(QKeyEvent *event);

    /// The pixel under a widget coordinate: i with i * f < v <= (i + 1) * f, else -1.
    int pixelOf(int v) const;
    /// The widget coordinate of the centre of the pixel under v.
    int heldAt(int v) const;
    /// The widget point at the centre of an image pixel.
    QPoint centreOf(const QPoint &pixel) const;

signals:
    void mouseMoved(QPoint pixel);
    void pixelFactorChanged(int factor);
    void selectColor(QRgb color);
    void sizeChanged(int size);

public slots:
    void functionTriggered(int code);
    void toolChanged(int tool);
    void modeChanged(bool functionMode);
    void colorChanged(QColor color);
    void startZooming() { m_zooming = true; }
    void startChangeSize(int size);
    void rotate(QVariant angle);
    void mirror(QVariant axis);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    // The icon size from the image, the canvas fitted to it.
    void takeImageSize();
    void reset();
    void startTool();
    void dragUpdate();
    void commit();
    void push(QUndoCommand *step);
    void transform(int kind, int angle);
    QPoint held(const QPoint &widgetPoint) const;
    QPoint pixelAt(const QPoint &widgetPoint) const;
    /// The image pixels from the shape rectangle's top-left to its bottom-right pixel.
    QRect pixelArea() const;
    /// Copy/cut area from the start handle's pixel to the end handle's: false without a selection.
    bool selectionArea(QRect *area) const;
    int handleAt(const QPoint &point) const;
    /// The function record with the rectangle's position and size in millimetres.
    QByteArray placedRecord(const QRect &rect) const;
    void paintFunction(QPainter &painter, const QRect &rect);
    void buildCheckerboard();

    QColor m_gridColor = Qt::black;
    bool m_blocked = false;
    bool m_zooming = false;
    QPixmap m_checkerboard;
    bool m_buttonHeld = false;
    QPoint m_current;
    QPoint m_press;
    QPoint m_last;
    QPoint m_currentPixel;
    QImage m_image;
    int m_pixelFactor = 1;
    int m_iconSize = 1;
    QRect m_display;
    GlobalContext *m_context;
    bool m_gridVisible = false;
    int m_kind = 1;
    bool m_functionMode = false;
    QRgb m_color = 0xFFFFFFFF;
    int m_state = Idle;
    QUndoStack *m_stack;        // the window's
    PaintSettings *m_settings;  // the window's
    bool m_shapeDrag = false;
    bool m_handlesActive = false;
    QRect m_shape;
    QList<QPoint> m_handles;
    int m_dragged = -1;
    bool m_floating = false;
    QImage m_floatingImage;
    bool m_textEntered = false;
    QString m_text;
    QByteArray m_record;
    ZWRenderer *m_renderer = nullptr; // the context's
};
