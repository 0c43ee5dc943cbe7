/*
 * Builds a field's proxy on the structure-part base and picks the text that describes it.
 */
#include "service/velteditor/veltfeldproxy.h"

VeltFeldProxy::VeltFeldProxy(const FieldRecord *member, const FieldDescription &fieldDescription,
                             const QString &firstText, const QString &secondText, int line)
    : VeltStrukturTeilProxy(member), m_firstText(firstText), m_secondText(secondText),
      m_fieldDescription(fieldDescription)
{
    setKind(Field);
    setLine(line);
}

QString VeltFeldProxy::description() const
{
    // Only an empty second text falls back; one of blanks is returned.
    return m_secondText.isEmpty() ? documentation() : m_secondText;
}
