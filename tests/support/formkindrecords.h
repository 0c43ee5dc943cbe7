// Form records of every layout kind and drawn element as the test server writes them, byte by
// byte from the wire layouts: layouts (g/9), rectangles (g/4), lines (g/22), paths (g/26),
// composite graphics (g/27, g/28), charts (g/17, g/18, g/20), SVG pictures (g/21, s/8), clocks
// (g/19), status fields (g/14), text lists (g/13), pictures (g/15), icons (g/23) and the cursor
// command w/3. Lengths are millimetres; every element sits in the window and layout given.
// The count arguments let a test make a record claim more than it holds.
#pragma once

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>
#include <QVector>

namespace FormKindRecords {

struct Place
{
    qint32 window = 0;
    qint32 layout = 0;
    qint32 evsub = 0;
    QRectF mm;            // x, y, width, height
    bool active = false;
    quint8 pos = 0;       // position kind (13: a cell of an absolute grid)
    quint8 sizmod = 0;
    qint32 parevsub = 0;  // the cell of an absolute grid
};

struct LayoutShape
{
    quint8 typ = 3;
    qint32 layevnr = 1;
    qint32 parlayevnr = 0;
    qint32 window = 0;
    quint8 grox = 1;
    quint8 groy = 0;
    quint8 eigen = 0x43;
    quint16 spalten = 0;
    quint16 zeilen = 0;
    double abst = 1.0;
    QString title;
    // Absolute grid: cell size in millimetres and the position kind of its block.
    double cellWidth = 0;
    double cellHeight = 0;
    // Tab page: the page shown first.
    bool current = false;
};

QByteArray layout(const LayoutShape &shape);
QByteArray rect(const Place &place, const QColor &color);
QByteArray line(const Place &place, const QVector<QPointF> &mm, const QColor &color, int count = -1);

struct PathCommand
{
    quint8 number;
    float c[6];
};
QByteArray path(const Place &place, const QVector<PathCommand> &mm, const QColor &fill, int count = -1);
QByteArray graf(const Place &place);
// g/28 parts: a brush, a filled rectangle (millimetres relative to the graphic), a path part.
QByteArray grafBrush(const QColor &color);
QByteArray grafRect(const QRectF &mm, qint32 id = 2);
QByteArray grafPath(quint8 fkt, quint32 index, quint8 command, const QRectF &mm);

// kind 1 row chart, 0 column chart; the row axis block always holds count, minimum and maximum.
QByteArray chart(const Place &place, quint8 kind, double minimum, double maximum, qint16 count,
                 quint8 axisFlags, qint16 legend = 3, quint8 unit = 0);
QByteArray chartSeries(qint32 layout, qint32 chart, quint8 number, const QVector<QPair<double, double>> &bars,
                       qint8 color = 1, int count = -1);
QByteArray chartTexts(qint32 layout, qint32 chart, quint8 number, const QStringList &shorts,
                      const QStringList &longs, int count = -1);

QByteArray svg(const Place &place, quint8 fkt, quint8 overlay);
// s/8 blocks of the document for the picture evsub of the window: first, middle and last by flags.
QList<QByteArray> svgBlocks(qint32 window, qint32 evsub, quint16 overlay, const QByteArray &document, int perBlock = 16364);
QByteArray svgDocument(const QString &body, int width = 40, int height = 40);

QByteArray clock(const Place &place, quint8 kind, const QString &caption = QString());
QByteArray statusField(const Place &place, const QString &caption, const QString &value, int captionLength = -1);
// cells: texts of the row; count may claim more cells, length more text than a cell holds.
QByteArray textList(const Place &place, const QStringList &cells, int count = -1, int length = -1);
QByteArray picture(const Place &place, const QByteArray &name, quint8 fit = 3);
QByteArray icon(const Place &place, const QByteArray &name);

// w/3: a selection of the cells from topLeft to bottomRight in the absolute grid layout.
QByteArray selection(qint32 window, qint32 layout, quint32 topLeft, quint32 bottomRight, quint8 handles = 0x0f);

} // namespace FormKindRecords
