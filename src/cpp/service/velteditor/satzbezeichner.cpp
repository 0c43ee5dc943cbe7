#include "service/velteditor/satzbezeichner.h"

#include "service/velteditor/recorddesignatorfield.h"
#include "utilitys/krsglobals.h"

Satzbezeichner::Satzbezeichner(const char *row)
    : VeltStrukturTeilProxy(row), m_descriptionText(krsGlobals::readTextField(row + 40, 127)),
      m_editType(qint8(row[167]))
{
    setTypeName(krsGlobals::readTextField(row + 20, 20));
}

Satzbezeichner::Satzbezeichner(const QString &name, const QString &descriptionText)
    : VeltStrukturTeilProxy(name, RecordDesignator, -1), m_descriptionText(descriptionText)
{
}
