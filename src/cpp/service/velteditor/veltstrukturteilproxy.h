#pragma once

#include <QString>

struct FieldRecord;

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
    // A structure (kind 3) named by the bytes of a type-table name (server code page, at most
    // nameSize bytes, ended early by a zero byte).
    VeltStrukturTeilProxy(const char *name, int nameSize, int line);
    // From a member of the compiler's type table: its name, kind and line.
    explicit VeltStrukturTeilProxy(const FieldRecord *member);
    virtual ~VeltStrukturTeilProxy();

    virtual QString description() const;

    void setDocumentation(const QString &documentation) { m_documentation = documentation; }
    void setTypeName(const QString &typeName) { m_typeName = typeName; }
    void setFileName(const QString &fileName) { m_fileName = fileName; }

    QString fileName() const { return m_fileName; }
    QString name() const { return m_name; }
    int kind() const { return m_kind; }
    int line() const { return m_line; }
    QString documentation() const { return m_documentation; }
    QString typeName() const { return m_typeName; }

protected:
    void setKind(int kind) { m_kind = kind; }
    void setLine(int line) { m_line = line; }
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
