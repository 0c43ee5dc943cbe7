#pragma once

#include "records/bcalltyp.h"
#include "utilitys/interactionmodel.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QModelIndex>
#include <QPersistentModelIndex>
#include <QSet>
#include <QStandardItemModel>

#include <memory>

class GlobalContext;
class TableModelItem;
class ZWQbcflist;
class ZWQobject;

/// The rows of a fold-out list: the list record (f/8) gives the columns, list functions (f/9)
/// add, update and remove rows that nest by level below the last row of the level above.
class MultiColTreeModel : public QStandardItemModel
{
    Q_OBJECT

public:
    static constexpr int PackedRowSize = 390;

    MultiColTreeModel(GlobalContext *context, const ZWQbcflist *definition, QObject *parent);
    ~MultiColTreeModel() override;

    const ZWQbcflist &definition() const { return *m_definition; }
    /// The cell of the row with that ind, or an invalid index.
    QModelIndex findIndex(int ind, int column = 0) const;
    /// The row's position within its parent, -1 when unknown.
    int rowOfInd(int ind) const;
    void setRowMarked(const QModelIndex &index, bool value);
    bool toggleRowMark(const QModelIndex &index);
    void markAll(bool value, const QModelIndex &parent = QModelIndex());
    /// Rows from one to the other in display order, each with all the rows below it; true when
    /// the walk reached `to`.
    bool markRange(const QModelIndex &from, const QModelIndex &to, bool value);
    /// The same walk, every row inverted.
    bool toggleRange(const QModelIndex &from, const QModelIndex &to);
    void setMarks(const QSet<QPersistentModelIndex> &rows, bool value);
    /// Whether the marked inds changed since the last call.
    bool takeMarksChanged();
    bool hasMarkedRows() const { return !m_markedInds.isEmpty(); }
    QSet<int> markedInds() const { return m_markedInds; }
    /// The marked inds in display order; inds of rows that are gone follow in ascending order.
    QList<int> markedIndsInRowOrder() const;
    QSet<QPersistentModelIndex> markedIndexes() const { return m_markedRows; }
    /// Every row that shows a mark now, however it got it (column 0).
    QSet<QPersistentModelIndex> rowsShownMarked() const;
    /// The row after `index` in display order, folded rows included; invalid after the last.
    QModelIndex nextInDisplayOrder(const QModelIndex &index) const;
    /// Whether row a stands above row b in display order.
    static bool comesBefore(const QModelIndex &a, const QModelIndex &b);
    int deepestLevel() const { return m_deepestLevel; }
    /// The row's cells as blank-padded fields of the column widths, in at most `size` bytes.
    void copyRowToBuffer(const QModelIndex &index, char *buffer, int size) const;
    /// The row of that ind as fields of the column widths (NUL after a shorter text), followed
    /// by PackedRowSize zero bytes; only the zero bytes for an unknown ind.
    QByteArray packRowData(int ind) const;
    /// The list's icon margin, and its icon size times the client's icon scale (millimetres).
    double iconMarginMm() const;
    double scaledIconSizeMm() const;
    /// Whether an icon name may be asked of the icon cache; one that may not is logged.
    bool acceptsIconName(const QString &name) const;

public slots:
    bool processIncomingData(ZWQobject *package, QString *errorText);
    void resetData();
    /// Takes every row out as removals do: the marks not yet reported and the icon waiters stay.
    void removeAllRows();
    /// An icon arrived: every row waiting for the name shows it (the waiters stay, so that a
    /// renewed icon reaches them again).
    void processIconUpdate(const QString &iconName);

signals:
    void expandNode(const QModelIndex &index);
    void collapseNode(const QModelIndex &index);
    void willCollapseNode(const QModelIndex &index);
    void updateAllItems();
    void updateItem(const QModelIndex &index);
    void showIssue(const InteractionModel &issue);
    void sendEvent(const bcallTyp &event);

private:
    void buildHeader();
    QStringList rowTexts(const ZWQobject &row) const;
    void setCellData(TableModelItem *cell, int column, const ZWQobject &row, const QString &text);
    void addRow(const ZWQobject &row);
    void updateRow(const ZWQobject &row);
    void removeRow(int ind);
    void expandToLevel(const QModelIndex &index, int level);
    void collapseTree(const QModelIndex &index, int level);
    QModelIndex findIn(const QModelIndex &parent, int ind, int column) const;
    void requestDefinitionIcons();
    bool isIconColumn(int column) const;
    void setCellIcons(TableModelItem *cell, int column, const ZWQobject &row, const QString &text);
    void requestCellIcons(TableModelItem *cell);
    QString iconRequester() const;

    std::unique_ptr<ZWQbcflist> m_definition;
    GlobalContext *m_context = nullptr;
    QMap<int, QPersistentModelIndex> m_lastRowOfLevel;
    int m_deepestLevel = 0;
    QSet<int> m_markedInds;
    bool m_marksChanged = false;
    QSet<QPersistentModelIndex> m_markedRows;
    // For every icon name a cell waits for, the inds of the waiting rows.
    QMultiHash<QString, int> m_iconWaiters;
    // The first row added for each ind, so that a lookup need not walk the list.
    QHash<int, QPersistentModelIndex> m_rowsByInd;

    void markInd(int ind, bool value);
    // Applies the mark to the row's cells (value -1 inverts); false when it was already so.
    bool applyMark(const QModelIndex &row, int value);
    void markSubtree(const QModelIndex &row, int value);
    bool walkRange(const QModelIndex &from, const QModelIndex &to, int value);
};
