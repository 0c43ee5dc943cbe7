#pragma once

#include "service/velteditor/declarationentry.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QMultiMap>
#include <QSharedPointer>
#include <QString>

class VeltStrukturProxy;

// A method of a script source, or an entry of the server's function lists.
class VeltMethodProxy
{
public:
    static constexpr int EntrySize = 3443;     // an entry of a server function list
    static constexpr int MaxEntryParameters = 20; // the entry holds 20 parameter names
    static constexpr int RecordAreaSize = 756;

    VeltMethodProxy();
    VeltMethodProxy(const QString &name, int line);
    // From an entry of a server function list (EntrySize bytes); a parameter count (byte 161)
    // above MaxEntryParameters reads as that many.
    VeltMethodProxy(const char *entry, int editType);
    // From a row of the method window: the running number (bytes 0..5) as line, the name from
    // bytes 6..255; a shorter row reads as empty fields.
    static VeltMethodProxy fromMethodRow(const QByteArray &methodRow);
    // Writes number into the six characters at target as the running number of a method row:
    // right-aligned with leading blanks, of a number above 999999 its low six digits.
    static void writeRowNumber(int number, char *target);
    VeltMethodProxy(const VeltMethodProxy &other) = default;
    VeltMethodProxy &operator=(const VeltMethodProxy &other) = default;

    // "(" + the parameters, each "*" when by reference, name and type suffix, joined by ", " + ")".
    QString parameterText() const;
    // Same name and same parameter text.
    bool operator==(const VeltMethodProxy &other) const;

    void addParameter(const DeclarationEntry &parameter) { m_parameters.append(parameter); }
    void addVariable(int line, DeclarationEntry entry);
    void addStructure(int line, const QSharedPointer<VeltStrukturProxy> &structure);
    // Writes the method's index within its symbol table into the first six characters of the
    // record area, as an unsigned six-digit number field.
    void setIndex(int index);
    void setDescription(const QString &description) { m_description = description; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }
    void setLine(int line) { m_line = line; }

    QString name() const { return m_name; }
    QString description() const { return m_description; }
    int line() const { return m_line; }
    QByteArray recordArea() const { return m_recordArea; }
    int editType() const { return m_editType; }
    QList<DeclarationEntry> parameters() const { return m_parameters; }
    QMultiMap<int, DeclarationEntry> localVariables() const { return m_localVariables; }
    QMap<int, QSharedPointer<VeltStrukturProxy>> localStructures() const
    {
        return m_localStructures;
    }
    QString fileName() const { return m_fileName; }

private:
    QString m_name;
    QString m_description;
    int m_line = -1;
    QByteArray m_recordArea;
    int m_editType = 0;
    QList<DeclarationEntry> m_parameters;
    QMultiMap<int, DeclarationEntry> m_localVariables;
    QMap<int, QSharedPointer<VeltStrukturProxy>> m_localStructures;
    QString m_fileName;
};
