/*
 * Fills layout records and tests whether they can be used.
 */
#include "records/zwqwlayout.h"

ZWQwlayout::ZWQwlayout(const char *command) : ZWQbcwlayout(command) {}

ZWQwlayout::ZWQwlayout(quint8 modus, quint8 laynr, quint8 typ, quint8 wtyp, quint32 wnr,
                       double faktor)
{
    setModus(modus);
    setLaynr(laynr);
    setTyp(typ);
    setWtyp(wtyp);
    setWnr(wnr);
    setFaktor(faktor);
}

bool ZWQwlayout::isValidReference() const
{
    const bool childKnown = wtyp() == 1 || wtyp() == 2;
    // With laynr 3, wtyp 0 and typ 1, wnr 0 passes and wnr 5 fails.
    return laynr() != 0 && (wnr() == 0 || childKnown) && (childKnown || typ() != 0);
}
