/*
 * Builds login profiles and compares the servers they point to. Host name, port, time-out and
 * address live in one Host member, so the setters here change or replace that object and leave the
 * other profile fields alone. The comparison reads only this host part, so profiles of different
 * users can match.
 */
#include "controller/profiledata.h"

ProfileData::ProfileData(int number) : m_number(number)
{
}

ProfileData::ProfileData(int number, bool savePassEnabled)
    : m_number(number), m_savePassEnabled(savePassEnabled)
{
}

ProfileData::ProfileData(bool savePassEnabled) : m_savePassEnabled(savePassEnabled)
{
}

void ProfileData::setTimeout(int milliseconds)
{
    // Zero counts as given and is passed on.
    if (milliseconds > -1)
        m_host.setTimeout(milliseconds);
}

ProfileData::ProfileData(int number, const Host &host) : m_number(number), m_host(host)
{
}

ProfileData::ProfileData(int number, const QString &name, const QString &userName,
                         const QByteArray &storedPassword, const QString &hostText, quint16 port,
                         bool isDefault, bool savePass, bool autoLoginActive, bool savePassEnabled,
                         int timeout, const QString &domain)
    : m_number(number), m_name(name), m_userName(userName), m_storedPassword(storedPassword),
      m_domain(domain), m_host(hostText, port, timeout), m_isDefault(isDefault), m_savePass(savePass),
      m_savePassEnabled(savePassEnabled), m_autoLoginActive(autoLoginActive)
{
}

QString ProfileData::addressText() const
{
    return m_host.hasAddress() ? m_host.getAddress().toString() : QString();
}

void ProfileData::setAddressText(const QString &address)
{
    Host host(m_host.name(), m_host.getPort(), m_host.timeout(), address, m_host.flags());
    // The constructor takes no program, so the rebuilt host would lose it without this call.
    host.setProgram(m_host.program(), m_host.programParameters());
    m_host = host;
}

bool ProfileData::hasSameServer(const ProfileData &other) const
{
    if (port() != other.port())
        return false;
    const QString name = hostName();
    const QString otherName = other.hostName();
    if (name == otherName)
        return true;
    const QString address = addressText();
    const QString otherAddress = other.addressText();
    // Without the empty checks, a profile lacking a host name would match one lacking an address.
    // Different names sharing one address stay different.
    return (!otherAddress.isEmpty() && name == otherAddress) || (!address.isEmpty() && otherName == address);
}
