#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QRectF>
#include <QString>

class GlobalContext;
class ZWFontMetrics;

// The status field element (g/14): a small framed box with a caption line above a value
// line, or a design symbol or an icon in their place, coloured by its state. Built by the
// record factory in the connection's thread from the command bytes; it makes no widget there.
// Once dispatched it belongs to its receiver.
// The record names no icon for icon mode: the value text, which icon mode does not show,
// names it.
class GStfeld : public ZWQbcgstfeld, public GElement
{
public:
    static constexpr int PositionBlock = 24;
    enum Flag : quint8 {
        SymbolMode = 0x02,
        IconMode = 0x04,
        FixedDesign = 0x08,
        ProgramDesign = 0x10,
        Divider = 0x20,
    };
    enum State : quint8 { Disabled = 3, Hidden = 4 };

    GStfeld(const char *command, GlobalContext *context, int appId);

    QString caption() const { return text(0); }
    QString valueText() const { return text(1); }
    quint8 state() const { return value<quint8>(19); }
    QImage image() const { return m_image; }
    QRectF captionRect() const { return m_captionRect; }
    QRectF valueRect() const { return m_valueRect; }
    QColor captionColor() const { return m_captionColor; }
    QColor valueColor() const { return m_valueColor; }
    QColor backgroundColor() const;
    // For the form's icon updates.
    bool usesIcon(const QString &name) const;
    QString iconName() const { return m_iconName; }
    void loadIconImage();
    // Default colours and background style of the current state.
    void applyStateColors();

    // GElement
    bool canTakeFocus() const override;
    void clearFocus() override;
    bool applyRecord() override;
    QString describe() const override;
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return 14; }
    bool eventSource(qint32 *evsub, quint8 *evtyp, quint8 *evfkt, qint32 *parlayevnr) const override;
    bool isChangeRecord() const override { return value<quint8>(8) == 2; }
    bool setDisabled(bool disabled) override;
    bool isElementHidden() const override { return m_hidden; }
    bool hasToolTip() const override { return !text(2).isEmpty(); }
    QString toolTipText() const override { return text(2); }
    void updateDesign() override;
    void updateFrameStyle() override;
    void updateColors() override;
    void updateFonts() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    bool pictureMode() const;
    int fontApp() const;
    quint8 stateStyle() const;
    void updateSymbolSize();
    void setBackgroundColor(int index, int app);

    ZWQbcgsym m_symbol;
    QImage m_image;
    double m_symbolSize = 0.0;
    int m_lineWidth = 0;
    QColor m_captionColor;
    QColor m_valueColor;
    QFont m_captionFont;
    QFont m_valueFont;
    const ZWFontMetrics *m_captionMetrics = nullptr;
    const ZWFontMetrics *m_valueMetrics = nullptr;
    QRectF m_captionRect;
    QRectF m_valueRect;
    bool m_hidden = false;
    quint8 m_savedState = 0;
    bool m_disabledByCaller = false;
    QString m_iconName;
    ZWQbcgrect m_background;
    ZWQbcgrahm m_frame;
    ZWQbcgrahm m_focusFrame;
};
