#pragma once

#include <QHostAddress>
#include <QList>
#include <QMetaType>
#include <QString>

// A server to connect to, as found by host discovery or stored in a login profile.
class Host
{
public:
    Host() = default;
    // The address is parsed from addressText; a text that is no IP address gives a null address.
    Host(const QString &name, quint16 port, int timeout = 10000,
         const QString &addressText = QString(), int flags = 0);

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QHostAddress getAddress() const { return m_address; }
    bool hasAddress() const { return !m_address.isNull(); }
    // A name or an address, and a port.
    bool isValid() const;
    quint16 getPort() const { return m_port; }
    void setPort(quint16 port) { m_port = port; }
    int timeout() const { return m_timeout; }
    void setTimeout(int milliseconds) { m_timeout = milliseconds; }
    QString program() const { return m_program; }
    QString programParameters() const { return m_programParameters; }
    void setProgram(const QString &program, const QString &parameters);
    int flags() const { return m_flags; }
    void setFlags(int flags) { m_flags = flags; }

private:
    QString m_name;
    QHostAddress m_address;
    quint16 m_port = 0;
    int m_timeout = 10000;
    QString m_program;
    QString m_programParameters;
    int m_flags = 0;
};

Q_DECLARE_METATYPE(Host)
