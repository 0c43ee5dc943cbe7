#pragma once

#include "records/zwqrecords.h"

#include <QByteArray>
#include <QMap>
#include <QStringList>
#include <QVariant>

#include <memory>
#include <vector>

class FlistfktColumn;
class GlobalContext;
class ZWFontMetrics;

// One row of a list window (f/9): the record, and the cells its 2,048-byte data area splits
// into by the list definition's field widths. The cells are built on first use, each typed by
// its column's kind letter so that rows sort by value. The list model keeps its rows packed
// (ListRow) and makes one of these only for the rows it shows.
class ZWQbcflistfktItem : public ZWQbcflistfkt
{
public:
    static constexpr int DataOffset = 28;
    static constexpr int DataSize = 2048;

    // An empty list function record; the login page builds its lists' start and end with it.
    ZWQbcflistfktItem();
    explicit ZWQbcflistfktItem(const char *command);
    ZWQbcflistfktItem(const ZWQbcflistfktItem &) = delete;
    ZWQbcflistfktItem &operator=(const ZWQbcflistfktItem &) = delete;
    ~ZWQbcflistfktItem() override;

    // The data area as received.
    QByteArray data() const { return QByteArray(getPackage() + DataOffset, DataSize); }
    int row() const { return m_row; }
    void setRow(int row) { m_row = row; }
    qint32 ind() const { return value<qint32>(16); }
    bool isMarked() const { return value<quint8>(22) == 1; }
    void setMarked(bool marked) { setValue<quint8>(22, marked ? 1 : 0); }

    bool needsCells() const { return m_needsCells; }
    int cellCount() const { return int(m_cells.size()); }
    FlistfktColumn *cell(int column) const;

    // Splits the data area into cells by the list's columns (at most 48). An icon column whose
    // icon cannot be found leaves its cell without icon and sets the problem text.
    void buildCells(const ZWQbcflist &list, GlobalContext *context, QString &problem);
    // The text the cell of a column holds (trailing blanks dropped), read from the record without
    // building the cells; empty beyond the list's columns.
    QString cellText(const ZWQbcflist &list, int column) const;
    // The field of a column in the data area; a field that runs past the area is cut at its end.
    static void fieldOf(const ZWQbcflist &list, int column, int *offset, int *width);
    // The text of a field's bytes as a cell keeps it: UTF-8 or the server code page, trailing
    // blanks dropped.
    static QString fieldText(const char *field, int width, bool utf8);
    // How many characters the text in a field has, trailing blanks not counted.
    static int fieldCharacters(const char *field, int width, bool utf8);
    // Whether the text in a field holds the pattern, decided on the bytes when the field is plain
    // ASCII (which every server code page reads alike); -1 when the text must be decoded.
    // The pattern is ASCII, lower case unless case counts; pattern empty means undecided.
    static int asciiFieldContains(const char *field, int width, const QByteArray &pattern, bool caseSensitive);
    static std::unique_ptr<FlistfktColumn> createCell(const QString &text, char kind, int alignment);
    static void computeCellSize(FlistfktColumn &cell, int column, const ZWQbcflist &list,
                                GlobalContext *context, const ZWFontMetrics &metrics);
    void refreshCellSizes(const ZWQbcflist &list, GlobalContext *context);
    // The cell's size hint, measured on first use.
    QSize cellSize(int column, const ZWQbcflist &list, GlobalContext *context);
    QStringList awaitedIconNames() const { return m_awaitedIcons.keys(); }
    // An icon this row waits for has arrived: the cell waiting for it shows it, composed with
    // its other icon where it has two.
    void checkAndSetIcon(const QString &name, GlobalContext *context);

    QVariant data(int column, int role) const;
    bool setData(int column, const QVariant &value, int role);

private:
    QString fieldText(int offset, int width) const;
    static QSize sizeOf(const QString &text, int column, const ZWQbcflist &list, GlobalContext *context,
                        const ZWFontMetrics &metrics);
    void findIcon(FlistfktColumn &cell, int column, const ZWQbcflist &list, GlobalContext *context,
                  QString &problem);

    std::vector<std::unique_ptr<FlistfktColumn>> m_cells;
    QMap<QString, int> m_awaitedIcons;
    // Columns whose cell matches the search; 48 columns fit.
    quint64 m_searchMatches = 0;
    qint8 m_currentMatchColumn = -1;
    bool m_needsCells = true;
    int m_row = -1;
};
