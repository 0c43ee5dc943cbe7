#pragma once

#include "model/modelwithiconsbase.h"

#include <QStandardItem>

/// One cell of a fold-out list row. Every cell of a row holds the row's ind, level and mark.
/// A cell of an icon column shows the icon its names call for instead of its text.
class TableModelItem : public QStandardItem, public ModelWithIconsBase
{
public:
    enum Role {
        IndRole = Qt::UserRole + 1,
        PatternRole,
        BackgroundColourRole,
        TextColourRole,
        LevelRole,
        MarkedRole = Qt::UserRole + 7,
    };

    explicit TableModelItem(int ind = 0);
    ~TableModelItem() override;

    QStandardItem *clone() const override;
    int ind() const { return data(IndRole).toInt(); }
    int level() const { return data(LevelRole).toInt(); }
    void setLevel(int level) { setData(level, LevelRole); }
    bool isMarked() const { return data(MarkedRole).toBool(); }
    void setMarked(bool marked) { setData(marked, MarkedRole); }
    /// Colour numbers of the design; 0 keeps the present one.
    void setBackgroundColour(int colour);
    void setTextColour(int colour);
    /// 0 is stored as 1.
    void setPatternKind(int kind) { setData(kind == 0 ? 1 : kind, PatternRole); }
    /// Records the icon's kind and shows the icon.
    void setIcon(const QIcon &icon, int kind) override;
    /// Set once an icon was given: the painter then draws the icon and never the text.
    bool showsIcon() const { return m_showsIcon; }
    QIcon icon() const { return QStandardItem::icon(); }

private:
    bool m_showsIcon = false;
};
