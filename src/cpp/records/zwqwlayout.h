#pragma once

#include "records/zwqrecords.h"

#include <QMetaType>

// A window layout record (w/2); travels through queued signals by value and by pointer.
// 24 bytes: the command header, then modus, laynr, typ, wtyp (one byte each), wnr (u32) and
// faktor (double).
class ZWQwlayout : public ZWQbcwlayout
{
public:
    // What a record asks of the window area.
    enum Modus : quint8 {
        UpdateModus = 0,
        CreateModus = 1,
        DeleteModus = 2,
        EndModus = 3,
    };

    ZWQwlayout() = default;
    explicit ZWQwlayout(const char *command);
    // A record built by the client: header 'w'/2 with cms and cmfl 0, and the given fields.
    ZWQwlayout(quint8 modus, quint8 laynr, quint8 typ, quint8 wtyp, quint32 wnr, double faktor);

    quint8 modus() const { return value<quint8>(8); }
    quint8 laynr() const { return value<quint8>(9); }
    quint8 typ() const { return value<quint8>(10); }
    quint8 wtyp() const { return value<quint8>(11); }
    quint32 wnr() const { return value<quint32>(12); }
    double faktor() const { return value<double>(16); }
    void setModus(quint8 modus) { setValue<quint8>(8, modus); }
    void setLaynr(quint8 laynr) { setValue<quint8>(9, laynr); }
    void setTyp(quint8 typ) { setValue<quint8>(10, typ); }
    void setWtyp(quint8 wtyp) { setValue<quint8>(11, wtyp); }
    void setWnr(quint32 wnr) { setValue<quint32>(12, wnr); }
    void setFaktor(double faktor) { setValue<double>(16, faktor); }

    // Usable by the window area: a layout number, a child that is a window or a layout (or
    // none), and a layout type wherever the child is neither.
    bool isValidReference() const;
};

Q_DECLARE_METATYPE(ZWQwlayout)
Q_DECLARE_METATYPE(ZWQwlayout *)
