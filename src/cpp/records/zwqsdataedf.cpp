/*
 * Builds one shared RecordDesignatorField from each entry handed over by forEach; the catalogue
 * texts are left undecoded.
 */
#include "records/zwqsdataedf.h"

#include "records/sdataentries.h"
#include "service/velteditor/recorddesignatorfield.h"

ZWQsdataEDF::ZWQsdataEDF(const char *command) : ZWQbcsdata(command, NoTextDecoding)
{
    SdataEntries::forEach(*this, RecordDesignatorField::RowSize, [this](const char *entry) {
        m_fields.append(QSharedPointer<RecordDesignatorField>::create(entry));
    });
}
