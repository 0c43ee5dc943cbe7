#pragma once

#include "records/zwqrecords.h"
#include "view/elements/drawnrecordelement.h"

#include <QColor>
#include <QPainterPath>
#include <QPointF>

class GlobalContext;

// The path element (g/26): a painter path of up to 512 commands (moves, lines, arcs, curves,
// ellipses, rectangles, texts, translations) with its own outline and fill colours. Built by
// the record factory in the connection's thread from the command bytes; it makes no widget
// there. Once dispatched it belongs to its receiver.
class GPath : public DrawnRecordElement<GPath, ZWQbcgpath, 64>
{
public:
    static constexpr int MaxCommands = 512;
    enum Flag : quint8 { WindingFill = 0x01, NoAntialiasing = 0x02 };
    enum Drawing : quint8 { Outline = 0x01, Fill = 0x02 };

    GPath(const char *command, GlobalContext *context, int appId);

    // The end point of a cubic curve from the two values of its command, in pixels. The server
    // has always sent them with their axes exchanged: the first value is the end point's y.
    static QPointF cubicEndPoint(const GlobalContext *context, double first, double second,
                                 double scaleX, double scaleY);

    // The command count of the record, held to what the record can carry.
    int commandCount() const;
    QPainterPath path() const { return m_path; }
    QColor outlineColor() const { return m_outline; }
    QColor fillColor() const { return m_fill; }

    // GElement
    bool canTakeFocus() const override { return false; }
    bool applyRecord() override;
    void applyPosition() override;
    QString describe() const override;
    void setLogicalWidth(double mm) override;
    void setLogicalHeight(double mm) override;
    quint8 recordType() const override { return 26; }
    bool isChangeRecord() const override { return value<quint8>(8) == 1; }
    bool isAutoSize(bool horizontal) const override;
    void updateColors() override;
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    void buildPath();
    float alpha() const;

    QColor m_outline;
    QColor m_fill;
    float m_lineWidth = 0.0f;
    QPainterPath m_path;
};
