#pragma once

#include "view/forms/innerlayoutbase.h"

#include <QColor>
#include <QList>
#include <QPoint>
#include <QSizeF>

// The inner layout of a uniform grid (GRI): every cell as large as the largest element the grid
// has seen, the rows or columns following from the available room where the record names none,
// optional grid lines, and a drag from one element to another reported as a block of elements.
// GUI thread.
class InnerGridLayout : public InnerLayoutBase
{
    Q_OBJECT

public:
    static constexpr int TextTooManyElements = 256;

    InnerGridLayout(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerGridLayout() override;

    void setGridLineWidth(double mm);
    void setGridColor(const QColor &color) { m_gridColor = color; }

    bool addElement(GElement *element) override;
    bool removeElement(quint8 recordType, qint32 evsub, QString *log) override;
    bool placeElements(QSize available, quint16 leadFlags, bool deep) override;
    int rowCount() const override { return m_rowsFilled; }
    int columnCount() const override { return m_columns; }
    void clearElements() override;
    void dropOnElement(GElement *target, QMouseEvent *event) override;
    void paintElements(QPainter *painter, const QRegion &region) override;

    QSizeF cellSize() const { return m_cellSize; }
    const QList<QPoint> &gridLines() const { return m_gridLines; }
    double gridLineWidth() const { return m_gridLineWidth; }
    double gridPenWidth() const { return m_gridPenWidth; }
    QColor gridColor() const { return m_gridColor; }

protected:
    bool gridLinesOn() const;
    // Draws the grid lines over the layout's pixel size; the border lines are left out where
    // the layout fills the widget, unless all is set.
    void paintGridLines(QPainter *painter, bool all);
    QList<QPoint> &gridLinesRef() { return m_gridLines; }
    void setCellSizeMm(const QSizeF &size) { m_cellSize = size; }
    // Whether the element takes no cell: attached to a parent element or hidden.
    static bool takesNoCell(const GElement *element);

private:
    // The cell size that the remaining elements (not the sub-layouts) ask for.
    void recomputeCellSize();
    void growCell(double width, double height);
    void sendBlock(GElement *pressed, GElement *target, QMouseEvent *event);

    double m_gridLineWidth = 0.25;
    double m_gridPenWidth = 1.0;
    QColor m_gridColor;
    QList<QPoint> m_gridLines;
    int m_bottomLine = -1;
    int m_rightLine = -1;
    QSizeF m_cellSize {1.0, 1.0};
    bool m_overflowArmed = false;
    int m_rowsFilled = 0;
    int m_columns = 0;
};
