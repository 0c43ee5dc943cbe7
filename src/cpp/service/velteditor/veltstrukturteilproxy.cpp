/*
 * Fills the data that the parts of a script structure have in common, from a server row, from
 * given values or from the type table.
 */
#include "service/velteditor/veltstrukturteilproxy.h"

#include "utilitys/krsglobals.h"

#pragma push_macro("emit")
#undef emit
#include "veltgtypenverwaltung.h"
#pragma pop_macro("emit")

// The line stays at its default of -1.
VeltStrukturTeilProxy::VeltStrukturTeilProxy(const char *designatorRow)
    : m_name(krsGlobals::readTextField(designatorRow, 20)), m_kind(RecordDesignator)
{
}

VeltStrukturTeilProxy::VeltStrukturTeilProxy(const QString &name, int kind, int line)
    : m_name(name), m_kind(kind), m_line(line)
{
}

VeltStrukturTeilProxy::VeltStrukturTeilProxy(const char *name, int nameSize, int line)
    : m_name(krsGlobals::readTextField(name, nameSize)), m_kind(Structure), m_line(line)
{
}

// The kind is taken over unconverted, so the type table's numbers must agree with Kind wherever
// kind() is compared.
VeltStrukturTeilProxy::VeltStrukturTeilProxy(const FieldRecord *member)
    : m_name(krsGlobals::readTextField(member->name, VELT_TYPE_NAME_SIZE)),
      m_kind(member->fieldKind), m_line(member->line)
{
}

VeltStrukturTeilProxy::~VeltStrukturTeilProxy() = default;

QString VeltStrukturTeilProxy::description() const
{
    return m_documentation;
}
