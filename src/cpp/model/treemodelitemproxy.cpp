#include "model/treemodelitemproxy.h"

#include "records/treenoderecord.h"
#include "utilitys/krsglobals.h"

#include <algorithm>

namespace {

constexpr int NodeIconNameWidth = 32;
// What a node keeps of its record: the flag byte, the lengths of the icon name and the text
// field, then the icon name, the text field and the extra text, each up to its first zero byte.
// The rest of the 816 bytes is zeros or read once, so a large tree holds a fraction of it.
constexpr int KeptFlags = 0;
constexpr int KeptIconLength = 1;
constexpr int KeptTextLength = 2;
constexpr int KeptHeader = 4;

QByteArray fieldBytes(const QByteArray &record, int offset, int width)
{
    QByteArray bytes = record.mid(offset, width);
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

QByteArray keptRecord(quint8 flags, const QByteArray &icon, const QByteArray &text, const QByteArray &extra)
{
    QByteArray kept;
    kept.reserve(KeptHeader + icon.size() + text.size() + extra.size());
    kept.append(char(flags));
    kept.append(char(quint8(icon.size())));
    kept.append(char(quint8(text.size() & 0xff)));
    kept.append(char(quint8(text.size() >> 8)));
    kept.append(icon);
    kept.append(text);
    kept.append(extra);
    return kept;
}

} // namespace

TreeModelItemProxy::TreeModelItemProxy()
{
    setEditable(false);
    setDragEnabled(false);
    setDropEnabled(false);
}

TreeModelItemProxy::TreeModelItemProxy(const QByteArray &record, QChar separator, bool showFullText)
    : m_separator(separator)
{
    setEditable(false);
    setDragEnabled(false);
    setDropEnabled(false);
    QByteArray full = record;
    if (full.size() != RecordSize)
        full.resize(RecordSize);
    m_level = quint8(full.at(TreeNodeRecord::Level));
    const QString text =
        krsGlobals::readTextField(full.constData() + TreeNodeRecord::Text, TreeNodeRecord::TextWidth).trimmed();
    const QString sep(separator);
    const QStringList parts = text.split(separator, Qt::SkipEmptyParts);
    const int n = parts.size();
    if (separator == QLatin1Char('/')) {
        if (n == 0) {
            // A path of separators only: the root.
            m_display = text;
            m_key = text;
            m_level = 1;
        } else {
            m_display = (m_level == 1 || showFullText) ? text : parts.last();
            m_key = parts.last();
            m_parentPath = sep + parts.mid(0, n - 1).join(sep);
            if (text.startsWith(separator))
                m_level = n + 1;
        }
    } else if (n >= 2) {
        m_display = parts.at(n - 1);
        m_key = parts.at(n - 2);
        m_parentPath = parts.mid(0, n - 2).join(sep);
        m_firstElement = parts.first();
    } else if (n == 1) {
        m_firstElement = parts.first();
    }
    m_record = keptRecord(quint8(full.at(TreeNodeRecord::Flags)),
                          fieldBytes(full, TreeNodeRecord::Icon, NodeIconNameWidth),
                          fieldBytes(full, TreeNodeRecord::Text, TreeNodeRecord::TextWidth),
                          fieldBytes(full, TreeNodeRecord::Extra, TreeNodeRecord::ExtraWidth));
    // Display text and tooltip are answered by data() from the node itself: a copy of each in
    // the item as well would double what a large tree holds.
}

TreeModelItemProxy::TreeModelItemProxy(const TreeModelItemProxy &node, const QString &text)
    : QStandardItem(text), m_record(node.m_record), m_separator(node.m_separator), m_columnItem(true),
      m_level(node.m_level), m_display(text), m_key(node.m_key), m_parentPath(node.m_parentPath),
      m_firstElement(node.m_firstElement)
{
    setEditable(false);
    setDragEnabled(false);
    setDropEnabled(false);
}

TreeModelItemProxy::~TreeModelItemProxy() = default;

QStandardItem *TreeModelItemProxy::clone() const
{
    return new TreeModelItemProxy(); // owned by the model that asked
}

void TreeModelItemProxy::setLeaf()
{
    if (!m_record.isEmpty())
        m_record[KeptFlags] = char(quint8(m_record.at(KeptFlags)) | Leaf);
    emitDataChanged();
}

quint8 TreeModelItemProxy::nodeFlags() const
{
    return m_record.isEmpty() ? 0 : quint8(m_record.at(KeptFlags));
}

void TreeModelItemProxy::shareParentPath(const QString &same)
{
    if (same == m_parentPath)
        m_parentPath = same;
}

int TreeModelItemProxy::iconLength() const
{
    return m_record.size() >= KeptHeader ? quint8(m_record.at(KeptIconLength)) : 0;
}

int TreeModelItemProxy::textLength() const
{
    return m_record.size() >= KeptHeader
               ? quint8(m_record.at(KeptTextLength)) | (quint8(m_record.at(KeptTextLength + 1)) << 8)
               : 0;
}

QStringList TreeModelItemProxy::parentPathList() const
{
    QStringList list = m_parentPath.split(m_separator, Qt::SkipEmptyParts);
    if (!m_parentPath.isEmpty() && m_parentPath.startsWith(m_separator))
        list.prepend(QString(m_separator));
    return list;
}

QString TreeModelItemProxy::fullPath() const
{
    if (m_parentPath == QString(m_separator))
        return m_parentPath + m_key;
    if (!m_parentPath.isEmpty())
        return m_parentPath + m_separator + m_key;
    return m_key;
}

QByteArray TreeModelItemProxy::textField() const
{
    return m_record.mid(KeptHeader + iconLength(), textLength());
}

QByteArray TreeModelItemProxy::extraField() const
{
    return m_record.size() > KeptHeader ? m_record.mid(KeptHeader + iconLength() + textLength()) : QByteArray();
}

QString TreeModelItemProxy::extraText() const
{
    const int offset = KeptHeader + iconLength() + textLength();
    if (m_record.size() <= offset)
        return QString();
    return krsGlobals::readTextField(m_record.constData() + offset, m_record.size() - offset).trimmed();
}

QVariant TreeModelItemProxy::data(int role) const
{
    switch (role) {
    case Qt::DisplayRole:
        return m_display;
    case Qt::ToolTipRole:
        if (m_columnItem)
            return QVariant();
        return m_localNode ? QStringLiteral("zusatzinfo") : extraText();
    case KeyRole:
        return m_key;
    case ParentPathRole:
        return m_parentPath;
    case ParentPathListRole:
        return parentPathList();
    case FullPathRole:
        return fullPath();
    case FirstElementRole:
        return m_firstElement;
    case SeparatorRole:
        return m_separator;
    case IconNameRole:
        return recordIconName();
    default:
        return QStandardItem::data(role);
    }
}

QString TreeModelItemProxy::recordIconName() const
{
    const int length = iconLength();
    return length > 0 ? krsGlobals::readTextField(m_record.constData() + KeptHeader, length).trimmed() : QString();
}

void TreeModelItemProxy::setIcon(const QIcon &icon, int kind)
{
    ModelWithIconsBase::setIcon(icon, kind);
    QStandardItem::setIcon(icon);
}

void TreeModelItemProxy::setIconName(const QString &name, int kind)
{
    ModelWithIconsBase::setIconName(name, kind);
    if (kind != BackgroundIcon || m_record.size() < KeptHeader)
        return;
    QByteArray field(NodeIconNameWidth, '\0');
    krsGlobals::writeTextField(name, field.data(), NodeIconNameWidth);
    m_record = keptRecord(nodeFlags(), fieldBytes(field, 0, NodeIconNameWidth), textField(), extraField());
}
