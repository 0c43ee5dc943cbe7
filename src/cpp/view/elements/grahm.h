#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

class GlobalContext;

// The frame element (g/6): a frame painted by the renderer on all four sides.
// Built by the record factory in the connection's thread from the command bytes; it makes no
// widget there. Once dispatched it belongs to its receiver.
class GRahm : public ZWQbcgrahm, public GElement
{
public:
    GRahm(const char *command, GlobalContext *context, int appId);
    // An empty shape, filled in place by its creator.
    GRahm(GlobalContext *context, int appId);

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
