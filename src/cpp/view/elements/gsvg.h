#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QByteArray>
#include <QRect>
#include <QSizeF>

#include <map>
#include <memory>

class GlobalContext;
class QSvgRenderer;
class RepaintSvg;

// The SVG element (g/21): overlays of SVG pictures, each with its own number, offset, size,
// background and frame, drawn one above the other in the order of their numbers. An overlay's
// document arrives afterwards in s/8 blocks. Built by the record factory in the connection's
// thread from the command bytes; it makes no widget, renderer or repainter there (applyRecord
// makes them in the GUI thread). Once dispatched it belongs to its receiver.
// Only self-contained documents are shown: a document that names a file or another outside
// resource, declares entities, comes compressed or grows beyond MaxDocumentBytes is refused.
class GSvg : public ZWQbcgsvg, public GElement
{
public:
    static constexpr int PositionBlock = 24;
    static constexpr int MaxDocumentBytes = 4 * 1024 * 1024;

    GSvg(const char *command, GlobalContext *context, int appId);
    ~GSvg() override;

    // One s/8 block of an overlay's document; false with the reason in *log when refused.
    bool processSdata(const ZWQobject &block, QString *log);
    bool removeOverlay(int number);
    int overlayCount() const { return int(m_overlays.size()); }
    bool isOverlayLoaded(int number) const;
    // The overlay that drives the repaints, -1 for none.
    int animatedOverlay() const { return m_animated; }
    QSizeF extent() const { return m_extent; }
    QRect renderRect(int number) const;
    // Whether the document names nothing outside itself (no files, links, entities).
    static bool isSelfContained(const QByteArray &document, QString *reason);

    // GElement
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 21; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override;
    bool isAutoSize(bool horizontal) const override;
    bool hasRepainter() const override { return true; }
    QObject *repainter() const override;
    void updateColors() override;
    void updateFrameStyle() override;
    void updateFonts() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    struct Overlay;
    void addOverlay(const ZWQbcgsvg &record);
    void computeExtent();
    void logUnreadable(int number) const;
    void connectAnimation(int number);
    QString overlayText(int textNumber, const ZWQbcgsvg &record) const;

    std::map<int, std::unique_ptr<Overlay>> m_overlays;
    int m_animated = -1;
    std::unique_ptr<RepaintSvg> m_repainter;
    QSizeF m_extent {0.0, 0.0};
    bool m_widthFollows = false;
    bool m_heightFollows = false;
    ZWQbcgrahm m_frame;
};
