#pragma once

#include "model/modelwithiconsbase.h"

#include <QByteArray>
#include <QChar>
#include <QStandardItem>
#include <QString>
#include <QStringList>

/// One node of a server tree, made from its node record (s/7), or a further column of a node's
/// row. The node splits its record's text at the tree's separator into its display text, its
/// key and its parent path; '/' as separator makes the text a file path. Its background icon is
/// the one its record names.
class TreeModelItemProxy : public QStandardItem, public ModelWithIconsBase
{
public:
    static constexpr int RecordSize = 816;
    enum Role {
        KeyRole = Qt::UserRole + 1,
        ParentPathRole,
        ParentPathListRole,
        FullPathRole,
        FirstElementRole,
        SeparatorRole,
        IconNameRole,
    };
    // Node record flags (byte 12).
    enum NodeFlag : quint8 { Leaf = 0x01, EndOfBatch = 0x02, ClearTree = 0x08 };

    /// The empty prototype.
    TreeModelItemProxy();
    /// A node from its record: at most RecordSize bytes are read; the node keeps its flags, icon
    /// name, text field and extra text.
    TreeModelItemProxy(const QByteArray &record, QChar separator, bool showFullText);
    /// A further column of a node's row.
    TreeModelItemProxy(const TreeModelItemProxy &node, const QString &text);
    ~TreeModelItemProxy() override;

    QStandardItem *clone() const override;
    QVariant data(int role = Qt::UserRole + 1) const override;

    bool isNode() const { return !m_columnItem && !m_record.isEmpty(); }
    /// The record's flag byte; bit 0 marks a leaf that never has children.
    quint8 nodeFlags() const;
    bool isLeaf() const { return nodeFlags() & Leaf; }
    /// A node of the client's own files: besides its permissions, time and size in the record it
    /// carries the extra text "zusatzinfo", which is its tooltip.
    void setLocalNode() { m_localNode = true; }
    bool isLocalNode() const { return m_localNode; }
    /// A folder found empty is shown as a leaf from then on.
    void setLeaf();
    int level() const { return m_level; }
    /// Whether the view shows the node open; chooses the node's branch icon.
    bool isExpandedNode() const { return m_expanded; }
    void setExpandedNode(bool expanded) { m_expanded = expanded; }

    QString key() const { return m_key; }
    QString parentPath() const { return m_parentPath; }
    /// Siblings share one copy of their parent path: an equal text takes over the given one.
    void shareParentPath(const QString &same);
    QStringList parentPathList() const;
    QString fullPath() const;
    QChar separator() const { return m_separator; }
    QString firstElement() const { return m_firstElement; }
    /// The record's text field (256 bytes) as it came, and its extra text (512 bytes).
    QByteArray textField() const;
    QByteArray extraField() const;
    QString extraText() const;
    /// The icon name the record carries.
    QString recordIconName() const;

    /// Records the kind and shows the icon as the item's decoration.
    void setIcon(const QIcon &icon, int kind) override;
    /// A background name is written into the record as well.
    void setIconName(const QString &name, int kind) override;

private:
    int iconLength() const;
    int textLength() const;

    QByteArray m_record;
    QChar m_separator;
    bool m_columnItem = false;
    bool m_expanded = false;
    bool m_localNode = false;
    int m_level = 0;
    QString m_display;
    QString m_key;
    QString m_parentPath;
    QString m_firstElement;
};
