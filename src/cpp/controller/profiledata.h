#pragma once

#include "utilitys/host.h"

#include <QByteArray>
#include <QMetaType>
#include <QString>

// One login profile: a stored profile of the settings file, the profile the command line
// describes, or a server found by host discovery. The stored password is the ciphered form,
// never the plain text.
class ProfileData
{
public:
    explicit ProfileData(int number = 0);
    /// A new empty profile: no texts, port 0, a time-out of 10 s, every flag but the one given off.
    ProfileData(int number, bool savePassEnabled);
    /// As above without a number: what a lookup of an unknown profile number answers.
    explicit ProfileData(bool savePassEnabled);
    ProfileData(int number, const Host &host);
    ProfileData(int number, const QString &name, const QString &userName, const QByteArray &storedPassword,
                const QString &hostText, quint16 port, bool isDefault, bool savePass, bool autoLoginActive,
                bool savePassEnabled, int timeout, const QString &domain);

    int number() const { return m_number; }
    void setNumber(int number) { m_number = number; }
    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    QString userName() const { return m_userName; }
    void setUserName(const QString &userName) { m_userName = userName; }
    QByteArray storedPassword() const { return m_storedPassword; }
    void setStoredPassword(const QByteArray &password) { m_storedPassword = password; }
    QString domain() const { return m_domain; }
    void setDomain(const QString &domain) { m_domain = domain; }

    Host host() const { return m_host; }
    void setHost(const Host &host) { m_host = host; }
    QString hostName() const { return m_host.name(); }
    void setHostName(const QString &name) { m_host.setName(name); }
    quint16 port() const { return m_host.getPort(); }
    void setPort(quint16 port) { m_host.setPort(port); }
    int timeout() const { return m_host.timeout(); }
    /// -1 and below mean "not given" and leave the time-out as it is.
    void setTimeout(int milliseconds);
    // The address as text; empty when the host has none.
    QString addressText() const;
    // A text that is no IP address leaves the host without an address.
    void setAddressText(const QString &address);

    bool isDefault() const { return m_isDefault; }
    void setDefault(bool isDefault) { m_isDefault = isDefault; }
    bool savePass() const { return m_savePass; }
    void setSavePass(bool savePass) { m_savePass = savePass; }
    bool savePassEnabled() const { return m_savePassEnabled; }
    void setSavePassEnabled(bool enabled) { m_savePassEnabled = enabled; }
    bool autoLoginActive() const { return m_autoLoginActive; }
    void setAutoLoginActive(bool active) { m_autoLoginActive = active; }

    // Same port, and the same host named either way: equal host names, or the host name of one
    // equal to the address text of the other.
    bool hasSameServer(const ProfileData &other) const;
    bool isHostValid() const { return m_host.isValid(); }

private:
    int m_number = 0;
    QString m_name;
    QString m_userName;
    QByteArray m_storedPassword;
    QString m_domain;
    Host m_host;
    bool m_isDefault = false;
    bool m_savePass = false;
    bool m_savePassEnabled = false;
    bool m_autoLoginActive = false;
};

Q_DECLARE_METATYPE(ProfileData)
