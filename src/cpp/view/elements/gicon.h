#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QImage>
#include <QString>

class GlobalContext;

// The icon element (g/23): an icon of the icon store by name, drawn as a square picture of
// the design's icon size or of the size its layout gives. Built by the record factory in the
// connection's thread from the command bytes; it makes no widget there and looks nothing up
// before it is applied. Once dispatched it belongs to its receiver.
class GIcon : public ZWQbcgicon, public GElement
{
public:
    static constexpr int PositionBlock = 16;

    GIcon(const char *command, GlobalContext *context, int appId);

    QString iconName() const { return m_name; }
    double edgeLength() const { return m_edge; }
    QImage image() const { return m_image; }
    // The stored icon of the name at the edge length, or the missing-icon picture after a
    // request to the server; nothing while the edge length is not positive.
    void loadImage();

    // GElement
    bool canTakeFocus() const override { return isElementActive(); }
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    void updateFrameStyle() override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    bool setLogicalSize(double width, double height) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 23; }
    bool isChangeRecord() const override { return value<quint8>(8) & 0x02; }
    bool isAutoSize(bool horizontal) const override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    QString m_name;
    double m_edge = 0.0;
    QImage m_image;
};
