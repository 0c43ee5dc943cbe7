#pragma once

#include "service/velteditor/veltstrukturteilproxy.h"

#include <QList>
#include <QSharedPointer>

class RecordDesignatorField;

// A record designator: a server record whose layout only the server knows.
class Satzbezeichner : public VeltStrukturTeilProxy
{
public:
    static constexpr int RowSize = 168;

    // From a 168-byte row of the server's record-designator list.
    explicit Satzbezeichner(const char *row);
    Satzbezeichner(const QString &name, const QString &descriptionText);
    // A member of a source structure whose type is a record designator: the designator record
    // of the type table, whose first 24 bytes name the designator.
    Satzbezeichner(const FieldRecord *member, const void *designatorRecord, int line);
    Satzbezeichner(const Satzbezeichner &other) = default;
    Satzbezeichner &operator=(const Satzbezeichner &other) = default;

    // Designators are the same when their names are.
    bool operator==(const Satzbezeichner &other) const { return name() == other.name(); }

    void addField(const QSharedPointer<RecordDesignatorField> &field) { m_fields.append(field); }
    void clearFields() { m_fields.clear(); }

    QString descriptionText() const { return m_descriptionText; }
    QList<QSharedPointer<RecordDesignatorField>> fields() const { return m_fields; }
    int editType() const { return m_editType; }

private:
    QString m_descriptionText;
    QList<QSharedPointer<RecordDesignatorField>> m_fields;
    int m_editType = 0;
};
