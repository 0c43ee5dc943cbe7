#pragma once

#include <QScrollArea>

class DrawWidget;

/// The scroll area that holds the icon editor's canvas: it doubles or halves the canvas on
/// request or on Ctrl + wheel, and fits the canvas to its own size until the person zooms.
class ZoomPanel : public QScrollArea
{
    Q_OBJECT

public:
    /// The largest canvas side: far beyond any screen, well within a widget's limits.
    static constexpr int MaxCanvasSide = 32768;

    ZoomPanel(DrawWidget *canvas, QWidget *parent = nullptr);

public slots:
    void zoom(bool zoomIn);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    void sizeCanvas(int side);

    float m_factor = 1.0f;
    bool m_fitting = true; // the canvas follows the area's size
    DrawWidget *m_canvas; // child of the viewport
};
