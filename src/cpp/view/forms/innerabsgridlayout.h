#pragma once

#include "view/forms/innergridlayout.h"
#include "view/forms/rectindex.h"
#include "view/forms/selectionarea.h"

#include <QByteArray>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QSizeF>

// The inner layout of an absolute grid (GRA): numbered cells of one common size, each holding
// any number of elements placed inside it by their own position and size rules. A grid is
// fixed (spalten × zeilen cells) or dynamic (cells appear as elements name them). The server
// steers its keyboard cursor mode and its selection area with the cursor record (w/3). GUI
// thread.
class QMimeData;

class InnerAbsGridLayout : public InnerGridLayout
{
    Q_OBJECT

public:
    // The most cells a grid holds, whatever the server names.
    static constexpr int MaxCells = 100000;
    static constexpr int TextCellMissing = 269;
    static constexpr int TextNegativeCell = 279;
    static constexpr int TextNotInCell = 263;
    static constexpr int TextNoFunction = 290;
    static constexpr int TextBadSelection = 234;
    static constexpr int CursorRecordSize = SelectionArea::RecordSize;

    struct Cell
    {
        QList<GElement *> elements;
        double x = 0.0;
        double y = 0.0;
        QSizeF size;
        QRect rect;
        double iconUnit = 0.0;
        double lineUnit = 0.0;
        int index = 0;
        int span = 0;
    };

    InnerAbsGridLayout(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerAbsGridLayout() override;

    void setLayoutRecord(const ZWQobject &record) override;
    QSize minimumSizeHint() const override { return m_cellPixels; }
    int elementCount(bool withoutSubLayouts) const override;
    bool addElement(GElement *element) override;
    bool removeElement(quint8 recordType, qint32 evsub, QString *log) override;
    void processDeleteCommand(const ZWQobject &command) override;
    bool removeEvsub(qint32 evsub) override;
    bool processCursor(const ZWQobject &cursor, QString *log) override;
    bool placeElements(QSize available, quint16 leadFlags, bool deep) override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    void clearElements() override;
    void updateElementRect(const QRect &rect) override;
    bool sizeChanged(QSize available, bool deep) override;
    void paintElements(QPainter *painter, const QRegion &region) override;
    void dropOnElement(GElement *target, QMouseEvent *event) override;
    GElement *elementAt(const QPoint &point, const QList<GElement *> &elements,
                        const ElementPredicate &predicate) const override;

    const QList<Cell> &cells() const { return m_cells; }
    int gridColumns() const { return m_gridColumns; }
    int gridRows() const { return m_gridRows; }
    QSizeF cellSizeMm() const { return m_cellMm; }
    QSize cellPixels() const { return m_cellPixels; }
    bool isCursorModeOn() const { return m_cursorOn; }
    bool isKeyFilterInstalled() const { return m_filterInstalled; }
    QRect cursorArea() const { return m_cursorArea; }
    Qt::CursorShape cursorShape() const { return m_cursorShape; }
    SelectionArea *selectionArea() const { return m_selection; }
    bool hasLabel() const { return m_labelKnown; }
    // The label's text for the pixel position.
    QString labelText(const QPoint &position) const;
    // The pixel rectangle spanning two cells; empty without cells.
    QRect cellSpan(int a, int b) const;
    // Moves the selection area for a drag of its payload to the point (grid pixels); false
    // when the new top-left corner lies in no cell.
    bool moveSelection(const QMimeData *mime, const QPoint &point);

public slots:
    void processChangeWidth(int sizeHintWidth) override;
    void processChangeHeight(int sizeHintHeight) override;

protected:
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    bool isDynamic() const;
    int fixedCellCount() const;
    void setCellCount(int count);
    void readUnits();
    void recalculateCells();
    void placeCell(Cell &cell);
    void fitCursorAndSelection(bool selectionToo);
    int lastCell() const { return m_cells.size() - 1; }
    int cellAt(const QPoint &point) const;
    // Takes the element out of every cell; the index of the first cell that held it or -1.
    int leaveCells(const GElement *element);
    void dropForgotten();
    void endCursorMode();
    void removeSelection();
    double iconUnit() const;
    QString recordDetails(qint32 parevsub) const;
    template <typename T>
    T cursorValue(int offset) const;
    SelectionArea::Block cursorBlock(int offset) const;

    QList<Cell> m_cells;
    // The cells' rectangles, built on demand; dropped whenever a cell is added, removed or
    // placed.
    mutable RectIndex m_cellIndex;
    bool m_cellsCreated = false;
    int m_gridColumns = 0;
    int m_gridRows = 0;
    QSizeF m_unitSize;
    QSize m_minimumIcons;
    QSizeF m_cellMm;
    QSize m_cellPixels;
    bool m_sizeChanged = true;
    double m_horizontalUnit = 0.0;
    double m_verticalUnit = 0.0;
    double m_characterMargin = 0.0;
    int m_lastWidth = -1;
    int m_deleteFrom = 0;

    Qt::CursorShape m_cursorShape = Qt::ArrowCursor;
    bool m_cursorOn = false;
    bool m_filterInstalled = false;
    QPointer<QWidget> m_filteredParent;
    QByteArray m_cursorRecord;
    QRect m_cursorArea;
    bool m_labelKnown = false;
    QPoint m_labelPos;
    SelectionArea::Block m_cursorTopLeft;
    SelectionArea::Block m_cursorBottomRight;
    QPointer<SelectionArea> m_selection;
};
