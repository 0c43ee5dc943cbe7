/*
 * Builds method descriptions from a name and line, a server list entry or a method-window row, and
 * writes the running number back in the row's format. Parameters, local variables and local
 * structures are added afterwards. The file name has to be set before variables are added, since
 * each takes it over on insertion.
 */
#include "service/velteditor/veltmethodproxy.h"

#include "service/velteditor/veltstrukturproxy.h"
#include "utilitys/krsglobals.h"
#include "zwcc.h"

#include <algorithm>

namespace {

constexpr int MethodRowNumberWidth = 6;
constexpr int MethodRowNameOffset = 6;
constexpr int MethodRowNameWidth = 250;

} // namespace

VeltMethodProxy::VeltMethodProxy() : m_recordArea(RecordAreaSize, ' ') {}

VeltMethodProxy::VeltMethodProxy(const QString &name, int line)
    : m_name(name), m_line(line), m_recordArea(RecordAreaSize, ' ')
{
}

VeltMethodProxy::VeltMethodProxy(const char *entry, int editType)
    : m_name(krsGlobals::readTextField(entry, 32)),
      m_description(krsGlobals::readTextField(entry + 32, 128)), m_recordArea(RecordAreaSize, ' '),
      m_editType(editType)
{
    // The count byte is read unsigned, so 200 becomes 20 rather than a negative number. The
    // twentieth name then ends at 163 + 20 * 164 = 3443, exactly EntrySize.
    const int count = std::min<int>(quint8(entry[161]), MaxEntryParameters);
    for (int i = 0; i < count; ++i)
        m_parameters.append(
            DeclarationEntry(krsGlobals::readTextField(entry + 163 + i * 164, 164), {}, {}));
}

VeltMethodProxy VeltMethodProxy::fromMethodRow(const QByteArray &methodRow)
{
    // Cut to at most 256 bytes first, so the padding count below cannot be negative.
    QByteArray row = methodRow.left(MethodRowNameOffset + MethodRowNameWidth);
    row.append(MethodRowNameOffset + MethodRowNameWidth - row.size(), '\0');
    bool ok = false;
    const int number =
        krsGlobals::readTextField(row.constData(), MethodRowNumberWidth).trimmed().toInt(&ok);
    return VeltMethodProxy(
        krsGlobals::readTextField(row.constData() + MethodRowNameOffset, MethodRowNameWidth),
        ok ? number : -1);
}

QString VeltMethodProxy::parameterText() const
{
    QString text = QStringLiteral("(");
    for (int i = 0; i < m_parameters.size(); ++i) {
        const DeclarationEntry &parameter = m_parameters.at(i);
        if (i > 0)
            text += QStringLiteral(", ");
        if (parameter.byReference)
            text += QLatin1Char('*');
        text += parameter.name + parameter.typeSuffix();
    }
    return text + QLatin1Char(')');
}

bool VeltMethodProxy::operator==(const VeltMethodProxy &other) const
{
    // Line, file and description do not count, so the same signature found in two files compares
    // equal.
    return m_name == other.m_name && parameterText() == other.parameterText();
}

void VeltMethodProxy::addVariable(int line, DeclarationEntry entry)
{
    entry.fileName = m_fileName;
    // Several variables may share a line, as the multimap keeps them all.
    m_localVariables.insert(line, entry);
}

void VeltMethodProxy::addStructure(int line, const QSharedPointer<VeltStrukturProxy> &structure)
{
    // Unlike variables, a second structure on the same line replaces the first.
    m_localStructures.insert(line, structure);
}

void VeltMethodProxy::writeRowNumber(int number, char *target)
{
    // The number field keeps the low six digits of a larger number.
    const quint32 value = quint32(number);
    ZwccField source{1, 4, 'P', 0, {0, 0}};
    ZwccField destination{1, MethodRowNumberWidth, 'H', 0, {0, 0}};
    zwccConvertChecked(&source, &destination, &value, sizeof value, target, size_t(MethodRowNumberWidth));
}

void VeltMethodProxy::setIndex(int index)
{
    // data() detaches the byte array, so copies of this method that shared the record area keep
    // their own number.
    writeRowNumber(index, m_recordArea.data());
}
