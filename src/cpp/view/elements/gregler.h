#pragma once

#include "records/zwqrecords.h"
#include "view/elements/gelement.h"

#include <QColor>
#include <QFont>
#include <QPointer>
#include <QRect>
#include <QSizeF>
#include <QString>

#include <memory>

class GlobalContext;
class Regler;
class RepaintRegler;

// A drawn slider element (g/5) made by the window dialogs that need a scale: an untyped slider
// with the minimum and maximum under it and a value label beside or above it, optionally drawn
// in a font scaled by the value (a zoom preview). A g/5 record from the server stays a record.
class GRegler : public ZWQbcgregler, public GElement
{
public:
    static constexpr int PositionBlock = 40;
    enum Offset { FlagsByte = 8, DecimalsByte = 12, ChangeByte = 13, MinimumValue = 16,
                  CurrentValue = 24, MaximumValue = 32 };
    enum Flag : quint8 { LimitLabels = 0x02, ValueLabel = 0x10 };

    GRegler(GlobalContext *context, int appId);
    // The record, label and label settings of another slider; the widget is made anew by
    // applyRecord.
    GRegler(const GRegler &other);
    GRegler &operator=(const GRegler &) = delete;
    ~GRegler() override;

    using ZWQobject::value;

    QString label() const { return text(0); }
    void setLabel(const QString &label) { setText(0, 0, label); }
    void setValueLabelAbove(bool above) { m_valueLabelAbove = above ? 1 : 0; }
    // The value label shows the value and is redrawn as it changes; its font follows the value
    // unless fixedLabelFont.
    void createRepaintRegler(bool fixedLabelFont = false);
    void setValueLabelSize(const QSizeF &size);
    // The value one arrow key moves the slider by; 0 for one position.
    void setStep(double step) { m_step = step; }
    double value() const;
    Regler *slider() const;
    QRect minimumLabelRect() const { return m_minimumRect; }
    QRect maximumLabelRect() const { return m_maximumRect; }
    QRect valueLabelRect() const { return m_valueRect; }
    QString minimumText() const { return m_minimumText; }
    QString maximumText() const { return m_maximumText; }
    // The font of the value label in a zoom preview: its size follows the value.
    QFont valueLabelFont() const;

    // GElement
    bool applyRecord() override;
    QString describe() const override;
    // A slider record from the server stays a record; messages still name it as its element.
    static QString describeRecord(const ZWQbcgregler &record);
    bool updateGeometry() override;
    void updatePosition(double *x, double *y) override;
    void setParlayevnr(qint32 parlayevnr) override { gpos()->parlayevnr = parlayevnr; }
    void logicalSize(double *width, double *height, int mode) const override;
    bc_gpos *gpos() override;
    const bc_gpos *gpos() const override;
    quint8 recordType() const override { return cmd(); }
    bool isChangeRecord() const override { return value<quint8>(ChangeByte) == 1; }
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;
    void updateColors() override;
    void updateFonts() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    bool isElementActive() const override { return !isElementHidden(); }
    int hitTest(int x, int y, GElement **hit) override;
    void setParentWidget(QWidget *parent) override;
    bool isAutoSize(bool horizontal) const override { return horizontal; }
    bool hasRepainter() const override { return m_valueRepaint; }
    QObject *repainter() const override;

private:
    quint8 flagByte() const { return value<quint8>(FlagsByte); }
    int decimals() const { return std::min<int>(value<quint8>(DecimalsByte), 9); }

    int m_valueLabelAbove = 0;
    double m_step = 0.0;
    QFont m_font;
    double m_lineHeight = 0.0;
    QColor m_textColor;
    QRect m_minimumRect;
    QRect m_maximumRect;
    QRect m_valueRect;
    bool m_valueLabelSizeFixed = false;
    bool m_valueRepaint = false;
    bool m_fixedLabelFont = false;
    std::unique_ptr<RepaintRegler> m_repainter;
    QString m_minimumText;
    QString m_maximumText;
    // A child of the layout's widget once parented; QPointer as the parent may go first.
    QPointer<Regler> m_slider;
};
