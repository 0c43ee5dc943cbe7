#include "service/velteditor/veltstrukturteilproxy.h"

#include "utilitys/krsglobals.h"

VeltStrukturTeilProxy::VeltStrukturTeilProxy(const char *designatorRow)
    : m_name(krsGlobals::readTextField(designatorRow, 20)), m_kind(RecordDesignator)
{
}

VeltStrukturTeilProxy::VeltStrukturTeilProxy(const QString &name, int kind, int line)
    : m_name(name), m_kind(kind), m_line(line)
{
}

VeltStrukturTeilProxy::~VeltStrukturTeilProxy() = default;

QString VeltStrukturTeilProxy::description() const
{
    return m_documentation;
}
