#pragma once

#include "service/velteditor/declarationentry.h"

#include <QByteArray>
#include <QList>
#include <QMultiMap>
#include <QString>

// A method of a script source, or an entry of the server's function lists.
class VeltMethodProxy
{
public:
    static constexpr int EntrySize = 3443;     // an entry of a server function list
    static constexpr int MaxEntryParameters = 20; // the entry holds 20 parameter names
    static constexpr int RecordAreaSize = 756;

    VeltMethodProxy();
    VeltMethodProxy(const QString &name, int line);
    // From an entry of a server function list; its parameter count (byte 161) must already
    // be within MaxEntryParameters.
    VeltMethodProxy(const char *entry, int editType);

    // "(" + the parameters, each "*" when by reference, name and type suffix, joined by ", " + ")".
    QString parameterText() const;
    // Same name and same parameter text.
    bool operator==(const VeltMethodProxy &other) const;

    void addParameter(const DeclarationEntry &parameter) { m_parameters.append(parameter); }
    void addVariable(int line, DeclarationEntry entry);
    void setDescription(const QString &description) { m_description = description; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    int line() const { return m_line; }
    QByteArray recordArea() const { return m_recordArea; }
    int editType() const { return m_editType; }
    QList<DeclarationEntry> parameters() const { return m_parameters; }
    QMultiMap<int, DeclarationEntry> localVariables() const { return m_localVariables; }
    QString fileName() const { return m_fileName; }

private:
    QString m_name;
    QString m_description;
    int m_line = -1;
    QByteArray m_recordArea;
    int m_editType = 0;
    QList<DeclarationEntry> m_parameters;
    QMultiMap<int, DeclarationEntry> m_localVariables;
    QString m_fileName;
};
