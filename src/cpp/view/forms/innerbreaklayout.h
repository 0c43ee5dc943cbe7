#pragma once

#include "view/forms/innerlayoutbase.h"

#include <QColor>
#include <QList>
#include <QPair>
#include <QSizeF>

#include <vector>

// What the two flow layouts share: the column statistics of a common caption column (per
// column the number of rows, the widest caption and input part and the elements), the
// separator lines between lines or columns and the rule by which a single element fills the
// layout. The statistics never outlive an element: every removal empties them. GUI thread.
class InnerBreakLayout : public InnerLayoutBase
{
    Q_OBJECT

public:
    InnerBreakLayout(GlobalContext *context, int appId, const char *record, QWidget *parent);
    ~InnerBreakLayout() override;

    bool addElement(GElement *element) override;
    bool removeElement(quint8 recordType, qint32 evsub, QString *log) override;
    bool removeEvsub(qint32 evsub) override;
    void processDeleteCommand(const ZWQobject &command) override;
    void clearElements() override;
    void calculateSize() override;
    int rowCount() const override;
    int columnCount() const override;
    void lineCounts(int *rows, int *captionPixels, int *inputPixels) const override;
    void applyLayoutOptions(quint32 options, int captionPixels) override;
    int captionColumnPixels() const override;
    int inputColumnPixels() const override;
    void setCaptionWidth(int pixels) override;
    bool sizeChanged(QSize available, bool deep) override;
    void dropOnElement(GElement *target, QMouseEvent *event) override;
    void paintElements(QPainter *painter, const QRegion &region) override;

    void setSeparatorLineWidth(double mm);
    void setSeparatorColor(const QColor &color) { m_separatorColor = color; }

    // Statistics, for the layout element and tests.
    const QList<int> &columnCounts() const { return m_counts; }
    const QList<int> &columnCaptions() const { return m_captions; }
    const QList<int> &columnInputs() const { return m_inputs; }
    const QList<QList<GElement *>> &columnElements() const { return m_columnElements; }
    const QList<double> &columnPositions() const { return m_positions; }
    // Separator lines: position and length in pixels.
    const QList<QPair<double, double>> &separators() const { return m_separators; }
    const QList<double> &lineWidths() const { return m_lineWidths; }
    bool statisticsWanted() const { return m_statisticsWanted; }
    double separatorWidthMm() const { return m_separatorMm; }

protected:
    struct Distances
    {
        double left = 0.0;
        double top = 0.0;
        double right = 0.0;
        double bottom = 0.0;
    };
    // The per-line (per-column) count g and step m for the fixed count and the pass argument.
    struct Limit
    {
        int g = 0;
        int m = 1;
    };

    static bool isSubLayout(const GElement *element);
    static bool isSkipped(const GElement *element);
    Distances distancesOf(GElement *element) const;
    // This layout's own distances, read once per pass, and an element's given them.
    Distances ownDistances() const;
    Distances distancesOf(GElement *element, const Distances &own) const;
    Limit limitFor(int fixedCount, int perLine) const;

    // An element placed in the current line (column) of a flow pass: its list index, its index
    // in the line (HOZ) or first row (VEZ) and the far edge after it.
    struct Placed
    {
        int index = 0;
        int inLine = 0;
        double end = 0.0;
    };
    // What a flow pass starts from and carries along. The line's placed elements are the
    // layout's own list, borrowed for the pass (a pass of this layout run from inside it would
    // find them empty) and given back by endFlow.
    struct FlowPass
    {
        QList<GElement *> elements;
        int fixedCount = 0;
        Limit limit;
        double startOffset = 0.0;
        Distances own;
        // Where the first element starts across the flow.
        double start = 0.0;
        // The elements of the current line (column), to go back to when a step count moves
        // elements on.
        std::vector<Placed> line;
        void place(int index, int inLine, double end) { line.push_back({index, inLine, end}); }
    };
    // Empties the separators and line widths and, when they are wanted, the statistics.
    FlowPass beginFlow(int fixedCount, int perLine);
    void endFlow(FlowPass &pass) { m_line.swap(pass.line); }
    enum class FlowStep { SameLine, NewLine, Restart };
    // Where the element at list index *index, the *inLine-th of the current line, goes;
    // overflows: it would run over the far edge. Restart: a step count gave way to that edge,
    // the statistics are cut to the first limit.g columns and the pass goes back to the line's
    // element at index limit.g (the overflowing one at the latest), which opens the next line
    // (*index, *inLine and *position set back).
    FlowStep flowStep(FlowPass &pass, GElement *element, bool overflows, int *index, int *inLine,
                      double *position);
    double startOffset() const;
    bool hasCaptionColumn() const;
    bool separatorsOn() const;
    void clearStatistics();
    // Empties the statistics for a gathering pass; the lists keep their room, as each pass
    // gathers about as many columns as the one before.
    void restartStatistics();
    // Keeps the first n columns of the statistics.
    void cutStatistics(int n);
    void enterColumn(int column, GElement *element, int rows, int caption, int input);
    // Places the vertically stretchable sub-layouts in the height left by the fixed elements.
    void distributeStretch(double automaticMm, double fixedMm, QSize offer, quint16 leadFlags);
    void applyFillRule();
    void placeSingleElement(double *width, double *height);
    void recordSeparator(double position, double length);
    void extendLastSeparator(double length);
    void finishFlow(double width, double height);

    QSizeF m_available {-1.0, -1.0};
    bool m_statisticsWanted = false;
    QList<int> m_counts;
    QList<int> m_captions;
    QList<int> m_inputs;
    QList<double> m_positions;
    QList<QList<GElement *>> m_columnElements;
    double m_separatorMm = 0.25;
    double m_separatorPx = 1.0;
    QColor m_separatorColor;
    QList<QPair<double, double>> m_separators;
    QList<double> m_lineWidths;
    // The elements of the current line (column) of a flow pass; kept to spare an allocation
    // per pass.
    std::vector<Placed> m_line;
};
