#pragma once

#include "records/zwqrecords.h"
#include "view/elements/drawnrecordelement.h"

#include <QSet>

#include <memory>
#include <vector>

class GlobalContext;
class QPainterPath;

// The composite graphic element (g/27): an ordered list of drawing instructions that arrive
// as g/28 sub-element records (brush, pen, font, shapes, texts, stored paths, painter state
// operations) and an indexed list of paths built by path sub-elements. Built by the record
// factory in the connection's thread from the command bytes; it makes no widget there. Once
// dispatched it belongs to its receiver.
class Graf : public DrawnRecordElement<Graf, ZWQbcgraf, 16>
{
public:
    enum Flag : quint8 { WidthFollows = 0x01, HeightFollows = 0x02 };

    Graf(const char *command, GlobalContext *context, int appId);
    ~Graf() override;

    // Takes the sub-element; its coordinates are turned into pixels in place.
    void addGrafel(std::unique_ptr<ZWQbcgrafel> element);
    void clearElements();
    int elementCount() const { return int(m_elements.size()); }
    int pathCount() const { return int(m_paths.size()); }
    // The stored path of the index; null when there is none or it was deleted.
    const QPainterPath *storedPath(int index) const;

    // GElement
    bool canTakeFocus() const override { return false; }
    bool applyRecord() override { return false; }
    QString describe() const override;
    void setLogicalWidth(double mm) override;
    void setLogicalHeight(double mm) override;
    quint8 recordType() const override { return 27; }
    bool isChangeRecord() const override { return false; }
    bool isAutoSize(bool horizontal) const override;
    void updateColors() override {}
    bool updateFromElement(GElement *newer, QString *log) override;
    void paint(QPainter *painter, ZWRenderer *renderer, bool searchActive, quint8 hitType,
               int caseSensitivity, const QString &searchText) override;

private:
    void addPath(const ZWQbcgrafel &element);
    bool applyPathCommand(QPainterPath &path, const ZWQbcgrafel &element);
    void drawText(QPainter *painter, const ZWQbcgrafel &element, QFont font) const;
    QColor elementColor(const ZWQbcgrafel &element, int alphaOffset, bool numberedTakesAlpha) const;
    void report(int number, const QString &detail) const;
    // Reports a drawing fault of a sub-element once, not on every paint.
    void reportOnce(qint32 id, quint32 index) const;

    std::vector<std::unique_ptr<ZWQbcgrafel>> m_elements;
    std::vector<std::unique_ptr<QPainterPath>> m_paths;
    mutable QSet<qint32> m_reported;
};
