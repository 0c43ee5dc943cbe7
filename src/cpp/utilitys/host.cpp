#include "utilitys/host.h"

Host::Host(const QString &name, quint16 port, int timeout, const QString &addressText, int flags)
    : m_name(name), m_port(port), m_timeout(timeout), m_flags(flags)
{
    // setAddress leaves the address null when the text is not an IP address.
    m_address.setAddress(addressText);
}

bool Host::isValid() const
{
    return (!m_name.isEmpty() || !m_address.isNull()) && m_port != 0;
}

void Host::setProgram(const QString &program, const QString &parameters)
{
    m_program = program;
    m_programParameters = parameters;
}
