#include "model/treemodelitemproxy.h"

#include "records/treenoderecord.h"
#include "utilitys/krsglobals.h"

#include <algorithm>

namespace {

constexpr int NodeIconNameWidth = 32;

QByteArray fieldBytes(const QByteArray &record, int offset, int width)
{
    QByteArray bytes = record.mid(offset, width);
    const int end = bytes.indexOf('\0');
    return end < 0 ? bytes : bytes.left(end);
}

} // namespace

TreeModelItemProxy::TreeModelItemProxy()
{
    setEditable(false);
    setDragEnabled(false);
    setDropEnabled(false);
}

TreeModelItemProxy::TreeModelItemProxy(const QByteArray &record, QChar separator, bool showFullText)
    : m_record(record), m_separator(separator)
{
    setEditable(false);
    setDragEnabled(false);
    setDropEnabled(false);
    // A record of the right size is shared with the caller, not copied.
    if (m_record.size() != RecordSize)
        m_record.resize(RecordSize);
    m_level = quint8(m_record.at(TreeNodeRecord::Level));
    const QString text =
        krsGlobals::readTextField(m_record.constData() + TreeNodeRecord::Text, TreeNodeRecord::TextWidth).trimmed();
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
    if (quint8(m_record.at(TreeNodeRecord::Level)) != m_level)
        m_record[TreeNodeRecord::Level] = char(m_level);
    // The extra text is mostly short: the zero bytes after it are not kept, which more than
    // halves what a large tree holds per node.
    int end = m_record.size();
    while (end > TreeNodeRecord::Extra && m_record.at(end - 1) == '\0')
        --end;
    if (end < m_record.size())
        m_record = QByteArray(m_record.constData(), end);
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
    if (m_record.size() > TreeNodeRecord::Flags)
        m_record[TreeNodeRecord::Flags] = char(quint8(m_record.at(TreeNodeRecord::Flags)) | Leaf);
    emitDataChanged();
}

quint8 TreeModelItemProxy::nodeFlags() const
{
    return m_record.size() > TreeNodeRecord::Flags ? quint8(m_record.at(TreeNodeRecord::Flags)) : 0;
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
    return fieldBytes(m_record, TreeNodeRecord::Text, TreeNodeRecord::TextWidth);
}

QByteArray TreeModelItemProxy::extraField() const
{
    return fieldBytes(m_record, TreeNodeRecord::Extra, TreeNodeRecord::ExtraWidth);
}

QString TreeModelItemProxy::extraText() const
{
    const int available = std::min<int>(TreeNodeRecord::ExtraWidth, m_record.size() - TreeNodeRecord::Extra);
    if (available <= 0)
        return QString();
    return krsGlobals::readTextField(m_record.constData() + TreeNodeRecord::Extra, available).trimmed();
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
    return m_record.size() >= TreeNodeRecord::Icon + NodeIconNameWidth
               ? krsGlobals::readTextField(m_record.constData() + TreeNodeRecord::Icon, NodeIconNameWidth).trimmed()
               : QString();
}

void TreeModelItemProxy::setIcon(const QIcon &icon, int kind)
{
    ModelWithIconsBase::setIcon(icon, kind);
    QStandardItem::setIcon(icon);
}

void TreeModelItemProxy::setIconName(const QString &name, int kind)
{
    ModelWithIconsBase::setIconName(name, kind);
    if (kind == BackgroundIcon && m_record.size() >= TreeNodeRecord::Icon + NodeIconNameWidth)
        krsGlobals::writeTextField(name, m_record.data() + TreeNodeRecord::Icon, NodeIconNameWidth);
}
