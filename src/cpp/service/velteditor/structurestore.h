#pragma once

#include <QList>
#include <QReadWriteLock>
#include <QSharedPointer>
#include <QString>

class RecordDesignatorField;
class Satzbezeichner;

// Record designators with the fields the server reported for them. A designator's position in
// the store is its number, which travels with the request for its fields and with the answer.
class StructureStore
{
public:
    StructureStore();

    // The fields of the first designator of that name (case-sensitive), its position in
    // *number; an unknown name is added without fields and answers empty.
    QList<QSharedPointer<RecordDesignatorField>> fieldsOf(const QString &designatorName,
                                                          int *number);
    // Appends the field to the designator at number (clearFirst empties it before); a number
    // outside the store is ignored.
    void updateDesignator(const QSharedPointer<RecordDesignatorField> &field, int number,
                          bool clearFirst);
    int designatorCount() const;

private:
    QSharedPointer<QReadWriteLock> m_storeLock;
    QList<QSharedPointer<Satzbezeichner>> m_designators;
};
