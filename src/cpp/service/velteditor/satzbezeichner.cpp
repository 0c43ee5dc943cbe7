/*
 * Builds record designators from three sources: a server row, a plain name with its description,
 * and a structure member whose type record names the designator. The base class is built first; a
 * type name, where the source has one, is set afterwards.
 */
#include "service/velteditor/satzbezeichner.h"

#include "service/velteditor/recorddesignatorfield.h"
#include "utilitys/krsglobals.h"

#pragma push_macro("emit")
#undef emit
#include "veltgtypenverwaltung.h"
#pragma pop_macro("emit")

Satzbezeichner::Satzbezeichner(const char *row)
    : VeltStrukturTeilProxy(row), m_descriptionText(krsGlobals::readTextField(row + 40, 127)),
      m_editType(qint8(row[167]))
{
    // The type name fills bytes 20 to 39, right before the description at 40 to 166.
    setTypeName(krsGlobals::readTextField(row + 20, 20));
}

Satzbezeichner::Satzbezeichner(const QString &name, const QString &descriptionText)
    : VeltStrukturTeilProxy(name, RecordDesignator, -1), m_descriptionText(descriptionText)
{
}

Satzbezeichner::Satzbezeichner(const FieldRecord *member, const void *designatorRecord, int line)
    : VeltStrukturTeilProxy(member)
{
    setKind(RecordDesignator);
    setLine(line);
    if (designatorRecord != nullptr)
        setTypeName(krsGlobals::readTextField(static_cast<const char *>(designatorRecord),
                                              VELT_TYPE_NAME_SIZE));
}
