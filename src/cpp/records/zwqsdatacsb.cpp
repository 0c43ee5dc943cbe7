/*
 * Turns each entry of the server data into a shared Satzbezeichner, without decoding the record's
 * catalogue texts.
 */
#include "records/zwqsdatacsb.h"

#include "records/sdataentries.h"
#include "service/velteditor/satzbezeichner.h"

ZWQsdataCSB::ZWQsdataCSB(const char *command) : ZWQbcsdata(command, NoTextDecoding)
{
    SdataEntries::forEach(*this, Satzbezeichner::RowSize, [this](const char *entry) {
        m_designators.append(QSharedPointer<Satzbezeichner>::create(entry));
    });
}
