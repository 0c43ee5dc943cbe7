/*
 * Hands out the fields known for a record designator and takes in those that arrive later. Looking
 * up an unknown name already adds the designator, so that its position can go out with the
 * request. Entries are appended and not removed, so that number still fits when the answer
 * arrives.
 */
#include "service/velteditor/structurestore.h"

#include "service/velteditor/recorddesignatorfield.h"
#include "service/velteditor/satzbezeichner.h"

StructureStore::StructureStore() : m_storeLock(new QReadWriteLock) {}

QList<QSharedPointer<RecordDesignatorField>> StructureStore::fieldsOf(const QString &designatorName,
                                                                      int *number)
{
    // A write lock, because the look-up may append a designator.
    QWriteLocker locker(m_storeLock.data());
    for (int i = 0; i < m_designators.size(); ++i) {
        if (m_designators.at(i)->name() == designatorName) {
            if (number != nullptr)
                *number = i;
            return m_designators.at(i)->fields();
        }
    }
    m_designators.append(QSharedPointer<Satzbezeichner>::create(designatorName, QString()));
    if (number != nullptr)
        *number = m_designators.size() - 1;
    return {};
}

void StructureStore::updateDesignator(const QSharedPointer<RecordDesignatorField> &field,
                                      int number, bool clearFirst)
{
    QWriteLocker locker(m_storeLock.data());
    if (number < 0 || number >= m_designators.size())
        return;
    if (clearFirst)
        m_designators.at(number)->clearFields();
    m_designators.at(number)->addField(field);
}

int StructureStore::designatorCount() const
{
    QReadLocker locker(m_storeLock.data());
    return m_designators.size();
}
