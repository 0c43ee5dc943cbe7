#pragma once

#include "records/zwqrecords.h"
#include "view/elements/drawnrecordelement.h"

#include <QColor>
#include <QPainterPath>

class GlobalContext;

// The polyline element (g/22): up to 1000 points in millimetres, or fractions of the
// element's size, drawn open or filled in one colour. Built by the record factory in the
// connection's thread from the command bytes; it makes no widget there. Once dispatched it
// belongs to its receiver.
class GLinie : public DrawnRecordElement<GLinie, ZWQbcglinie, 56>
{
public:
    static constexpr int MaxPoints = 1000;
    enum Flag : quint8 { RelativeX = 0x01, RelativeY = 0x02, Antialiased = 0x04, Filled = 0x08 };

    GLinie(const char *command, GlobalContext *context, int appId);

    // The point count of the record, held to what the record can carry.
    int pointCount() const;
    QPainterPath path() const { return m_path; }
    QColor lineColor() const { return m_color; }
    int lineWidth() const { return m_lineWidth; }

    // GElement
    bool canTakeFocus() const override { return false; }
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    bool updateGeometry() override;
    void setLogicalWidth(double mm) override;
    void setLogicalHeight(double mm) override;
    quint8 recordType() const override { return 22; }
    bool isChangeRecord() const override { return value<quint8>(8) == 1; }
    bool isAutoSize(bool horizontal) const override;
    void updateColors() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    void buildPath();

    QColor m_color;
    int m_lineWidth = 1;
    QPainterPath m_path;
};
