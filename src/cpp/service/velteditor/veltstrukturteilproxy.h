#pragma once

#include <QString>

// One part of a script data structure: a field, a structure or a record designator.
// Held through shared pointers.
class VeltStrukturTeilProxy
{
public:
    enum Kind { Field = 0, FunctionPointer = 2, Structure = 3, RecordDesignator = 4 };

    // From a 168-byte row of the server's record-designator list: the name in its first
    // 20 bytes (server code page), kind 4, no line.
    explicit VeltStrukturTeilProxy(const char *designatorRow);
    VeltStrukturTeilProxy(const QString &name, int kind, int line);
    virtual ~VeltStrukturTeilProxy();

    virtual QString description() const;

    void setDocumentation(const QString &documentation) { m_documentation = documentation; }
    void setTypeName(const QString &typeName) { m_typeName = typeName; }

    QString fileName() const { return m_fileName; }
    QString name() const { return m_name; }
    int kind() const { return m_kind; }
    int line() const { return m_line; }
    QString documentation() const { return m_documentation; }
    QString typeName() const { return m_typeName; }

protected:
    VeltStrukturTeilProxy(const VeltStrukturTeilProxy &) = default;
    VeltStrukturTeilProxy &operator=(const VeltStrukturTeilProxy &) = default;

private:
    QString m_fileName;
    QString m_name;
    int m_kind = 0;
    int m_line = -1;
    QString m_documentation;
    QString m_typeName;
};
