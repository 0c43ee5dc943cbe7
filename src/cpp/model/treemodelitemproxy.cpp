#include "model/treemodelitemproxy.h"

#include "records/treenoderecord.h"
#include "utilitys/krsglobals.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int NodeIconNameWidth = 32;
// What a node keeps of its record: the flag byte, the lengths of the icon name and the text
// field, then the icon name, the text field and the extra text, each up to its first zero byte.
// The rest of the 816 bytes is zeros or read once, so a large tree holds a fraction of it.
constexpr int KeptFlags = 0;
constexpr int KeptIconLength = 1;
constexpr int KeptTextLength = 2;
constexpr int KeptHeader = 4;

// The length of a fixed field up to its first zero byte.
int fieldLength(const char *field, int width)
{
    const void *end = std::memchr(field, '\0', size_t(width));
    return end ? int(static_cast<const char *>(end) - field) : width;
}

QByteArray keptRecord(quint8 flags, const char *icon, int iconLength, const char *text, int textLength,
                      const char *extra, int extraLength)
{
    QByteArray kept(KeptHeader + iconLength + textLength + extraLength, Qt::Uninitialized);
    char *at = kept.data();
    at[KeptFlags] = char(flags);
    at[KeptIconLength] = char(quint8(iconLength));
    at[KeptTextLength] = char(quint8(textLength & 0xff));
    at[KeptTextLength + 1] = char(quint8(textLength >> 8));
    at += KeptHeader;
    std::memcpy(at, icon, size_t(iconLength));
    std::memcpy(at + iconLength, text, size_t(textLength));
    std::memcpy(at + iconLength + textLength, extra, size_t(extraLength));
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
    if (full.size() > RecordSize)
        full.truncate(RecordSize);
    else if (full.size() < RecordSize)
        full.append(QByteArray(RecordSize - full.size(), '\0'));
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
    const char *bytes = full.constData();
    const char *icon = bytes + TreeNodeRecord::Icon;
    const char *textBytes = bytes + TreeNodeRecord::Text;
    const char *extra = bytes + TreeNodeRecord::Extra;
    m_record = keptRecord(quint8(full.at(TreeNodeRecord::Flags)), icon, fieldLength(icon, NodeIconNameWidth),
                          textBytes, fieldLength(textBytes, TreeNodeRecord::TextWidth), extra,
                          fieldLength(extra, TreeNodeRecord::ExtraWidth));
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
    const QByteArray text = textField();
    const QByteArray extra = extraField();
    m_record = keptRecord(nodeFlags(), field.constData(), fieldLength(field.constData(), NodeIconNameWidth),
                          text.constData(), text.size(), extra.constData(), extra.size());
}
