/*
 * Cuts a fixed-width row into name (bytes 0 to 20), description (21 to 106), marker (107) and
 * extra text (108 to 127).
 */
#include "service/velteditor/recorddesignatorfield.h"

#include "utilitys/krsglobals.h"

RecordDesignatorField::RecordDesignatorField(const char *row)
    : marker(quint8(row[107])), name(krsGlobals::readTextField(row, 21)),
      description(krsGlobals::readTextField(row + 21, 86)),
      extraText(krsGlobals::readTextField(row + 108, 20))
{
}
