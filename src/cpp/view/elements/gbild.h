#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QImage>
#include <QRect>
#include <QString>

class GlobalContext;

// The picture element (g/15): a picture the form fetches by name, scaled by one of four fit
// modes and optionally framed. Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
// The picture as received is kept; every fit scales from it, never from an earlier result.
class GBild : public ZWQbcgbild, public GElement
{
public:
    static constexpr int PositionBlock = 32;
    enum Flag : quint8 { Framed = 0x01, SecondDesign = 0x02, ProgramColors = 0x04 };
    enum FitMode : quint8 { Natural = 0, FitWidth = 1, FitHeight = 2, FitInside = 3 };

    GBild(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GBild(GlobalContext *context, int appId);

    // The picture as received; null while the element has none.
    QImage image() const { return m_image; }
    // A null image clears the picture. The caller then runs updateGeometry and repaints.
    void setImage(const QImage &image);
    bool hasImage() const { return m_hasImage; }
    // Where the picture is drawn, and the picture drawn there.
    QRect imageRect() const { return m_imageRect; }
    QImage shownImage() const;
    QString pictureName() const { return m_name; }
    quint8 fitMode() const { return value<quint8>(11); }

    // GElement
    bool canTakeFocus() const override { return isElementActive(); }
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void logicalSize(double *width, double *height, int mode) const override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 15; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override { return value<quint8>(8) == 2; }
    bool isAutoSize(bool horizontal) const override;
    void updateColors() override;
    void updateFrameStyle() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    void buildFrame();
    void snapBlockSize(bool fallBack);
    double frameInset() const;
    QSizeF ownSize() const;

    QString m_name;
    // The size the record gave, snapped; a side it left open is 0.
    QSizeF m_recordSize {0.0, 0.0};
    ZWQbcgrahm m_frame;
    bool m_hasImage = false;
    QImage m_image;
    // The fit's scaled copy of m_image; null when the picture is drawn as received.
    QImage m_scaled;
    QRect m_imageRect;
};
