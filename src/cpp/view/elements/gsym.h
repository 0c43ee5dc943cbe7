#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

class GlobalContext;

// The symbol element (g/8): one of the renderer's symbols, centred in its rectangle.
// Built by the record factory in the connection's thread from the command bytes; it makes no
// widget there. Once dispatched it belongs to its receiver.
class GSym : public ZWQbcgsym, public GElement
{
public:
    GSym(const char *command, GlobalContext *context, int appId);
    // An empty shape, filled in place by its creator.
    GSym(GlobalContext *context, int appId);

    bool canTakeFocus() const override;
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return cmd(); }
    bool isChangeRecord() const override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
    bool updateFromElement(GElement *newer, QString *log) override;
};
