#pragma once

#include "view/viewers/diffhunk.h"

#include <QColor>
#include <QMap>
#include <QMultiMap>
#include <QWidget>

#include <vector>

class GlobalContext;
class QPainter;

/// The strip right of an editor: where the document's line marks are, or while the window
/// compares texts where the differences are, scaled to its height. A click goes to the line.
class ScrollSummaryView : public QWidget
{
    Q_OBJECT

public:
    ScrollSummaryView(const QMultiMap<int, int> *markers, GlobalContext *context, QWidget *parent = nullptr);

    void applyDesign();
    void applyFont();
    void setDiffMode(bool on);
    void showDiffMarks(const QMap<int, DiffHunk> *diffs);
    bool isDiffMode() const { return m_diffMarksShown; }
    double markerHeight() const { return m_markerHeight; }
    /// The line a click at y goes to.
    int lineAt(int y) const;
    bool isHandCursorShown() const { return m_handCursorShown; }

public slots:
    void setBlockCount(int count);
    void setVisibleHeight(int height);
    void setLineHeight(int height);
    void processEditorDeleted();

signals:
    void overviewPressed(int line);

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    struct Mark
    {
        int y;
        int height;
        QColor colour;
    };

    static void drawMarks(QPainter &painter, int width, const std::vector<Mark> &marks);
    double lineCount() const { return m_perLine > 0 ? 1.0 / m_perLine : 1.0; }
    int visibleHeight() const { return m_visibleHeight > 0 ? m_visibleHeight : qMax(1, height()); }
    QColor markColor(int kind, const QColor &previous) const;
    void resetCursor();

    bool m_handCursorShown = false;
    const QMultiMap<int, int> *m_markers;
    const QMap<int, DiffHunk> *m_diffs = nullptr;
    GlobalContext *m_context;
    double m_perLine = 1.0;
    int m_visibleHeight = 0;
    int m_lineHeight = 0;
    double m_minMarkerHeight = 0.0;
    double m_markerHeight = 0.0;
    QColor m_errorColor;
    QColor m_warningColor;
    QColor m_parserColor;
    QColor m_todoColor;
    bool m_diffMarksShown = false;
};
