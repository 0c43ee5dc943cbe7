// Layout records (g/9) and simple drawn elements for the form layout tests, in millimetres of
// a context with RenderRecords::Mm millimetres per pixel.
#pragma once

#include "records/bcgpos.h"
#include "records/zwqglayout.h"
#include "renderrecords.h"
#include "view/elements/gfeld.h"
#include "view/elements/grect.h"

#include <QColor>

#include <memory>

namespace FormRecords {

constexpr qint32 Window = 500;

struct LayoutFields
{
    quint8 typ = 3;
    qint32 layevnr = 1;
    qint32 parlayevnr = 0;
    quint8 grox = 0;
    quint8 groy = 0;
    quint8 art = 0x20;    // flag1 from the record
    quint8 eigen = 0x43;  // abst, options and rand from the record
    quint8 scroll = 0;
    quint8 maus = 0;
    quint8 rahmen = 0;
    quint8 flag1 = 0;
    quint8 xanchor = 0;
    double abst[4] = {0, 0, 0, 0};
    double rand[4] = {0, 0, 0, 0};
    QString title;
};

inline std::unique_ptr<ZWQglayout> layout(const LayoutFields &fields)
{
    auto record = std::make_unique<ZWQglayout>();
    record->setValue<quint8>(9, fields.typ);
    record->setValue<quint8>(11, fields.art);
    record->setValue<quint8>(12, fields.grox);
    record->setValue<quint8>(13, fields.groy);
    record->setValue<quint8>(16, fields.flag1);
    record->setValue<quint8>(26, fields.rahmen);
    record->setValue<quint8>(27, fields.eigen);
    record->setValue<qint32>(32, fields.layevnr);
    record->setValue<quint8>(36, fields.maus);
    record->setValue<quint8>(37, fields.scroll);
    bc_gpos *block = reinterpret_cast<bc_gpos *>(record->getPackage() + 40);
    block->evsub = fields.layevnr;
    block->parevnr = Window;
    block->parlayevnr = fields.parlayevnr;
    block->xanchor = fields.xanchor;
    for (int i = 0; i < 4; ++i) {
        record->setValue<double>(96 + 8 * i, fields.abst[i]);
        record->setValue<double>(128 + 8 * i, fields.rand[i]);
    }
    if (!fields.title.isEmpty())
        record->setText(0, 0, fields.title);
    return record;
}

// A filled rectangle element of the size in millimetres; active ones are reported on a click.
inline std::unique_ptr<GRect> rect(GlobalContext *context, qint32 evsub, double width,
                                   double height, const QColor &color = Qt::red,
                                   bool active = false)
{
    auto element = std::make_unique<GRect>(context, 1);
    element->setValue<quint8>(8, 1);
    element->setValue<float>(16, 1.0f);
    RenderRecords::setRgb(*element, 20, color);
    bc_gpos *block = element->gpos();
    block->evsub = evsub;
    block->parevnr = Window;
    block->width = width;
    block->height = height;
    block->flags = active ? bc_gpos::ActiveFlag : 0;
    element->applyRecord();
    element->applyPosition();
    return element;
}

// An active text input field of the width in characters, with its caption.
inline std::unique_ptr<GFeld> field(GlobalContext *context, qint32 evsub, const QString &caption,
                                    int characters = 10)
{
    auto element = std::make_unique<GFeld>(context, 1);
    for (int descriptor : {184, 196}) {
        element->setValue<qint32>(descriptor + 4, characters);
        element->setValue<qint32>(descriptor + 8, 'X');
    }
    element->setValue<quint8>(GFeld::Flags2Byte, 0x01);
    bc_gpos *block = element->gpos();
    block->evsub = evsub;
    block->parevnr = Window;
    block->flags = bc_gpos::ActiveFlag;
    element->setText(GFeld::Description, 0, caption);
    element->applyRecord();
    element->applyPosition();
    return element;
}

} // namespace FormRecords
