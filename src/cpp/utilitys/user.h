#pragma once

#include <QMetaType>
#include <QString>

// The login data of the user and the texts the server returns for them at login.
class User
{
public:
    User() = default;

    QString name() const { return m_name; }
    void setName(const QString &name) { m_name = name; }
    // False for a plain login; true for a password change or a request for a new password.
    bool passwordChange() const { return m_passwordChange; }
    void setPasswordChange(bool passwordChange) { m_passwordChange = passwordChange; }
    QString newPassword() const { return m_newPassword; }
    void setNewPassword(const QString &password) { m_newPassword = password; }
    bool hasNewPassword() const { return !m_newPassword.isEmpty(); }
    QString password() const { return m_password; }
    void setPassword(const QString &password) { m_password = password; }
    QString serverText1() const { return m_serverText1; }
    void setServerText1(const QString &text) { m_serverText1 = text; }
    QString serverText2() const { return m_serverText2; }
    void setServerText2(const QString &text) { m_serverText2 = text; }
    QString spareText() const { return m_spareText; }
    QString domain() const { return m_domain; }
    void setDomain(const QString &domain) { m_domain = domain; }

private:
    QString m_name;
    bool m_passwordChange = false;
    QString m_newPassword;
    QString m_password;
    QString m_serverText1;
    QString m_serverText2;
    QString m_spareText;
    QString m_domain;
};

Q_DECLARE_METATYPE(User)
