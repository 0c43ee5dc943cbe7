#include "service/velteditor/veltmethodproxy.h"

#include "utilitys/krsglobals.h"

#include <algorithm>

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
    const int count = std::min<int>(quint8(entry[161]), MaxEntryParameters);
    for (int i = 0; i < count; ++i)
        m_parameters.append(
            DeclarationEntry(krsGlobals::readTextField(entry + 163 + i * 164, 164), {}, {}));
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
    return m_name == other.m_name && parameterText() == other.parameterText();
}

void VeltMethodProxy::addVariable(int line, DeclarationEntry entry)
{
    entry.fileName = m_fileName;
    m_localVariables.insert(line, entry);
}
