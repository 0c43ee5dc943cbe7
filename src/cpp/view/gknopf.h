#pragma once

#include "records/zwqrecords.h"

#include <QImage>
#include <QString>

class GlobalContext;

// The button element (g/2). Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class GKnopf : public ZWQbcgknopf
{
public:
    static constexpr int DefaultFontIndex = -13;

    GKnopf(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GKnopf(GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

    // Caption and tooltip of a button the client builds itself.
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption) { m_caption = caption; }
    QString toolTip() const { return m_toolTip; }
    void setToolTip(const QString &toolTip) { m_toolTip = toolTip; }
    // A picture shown instead of an icon looked up by name; kept as a copy.
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }
    // Index into the design's font model; not part of the record.
    int fontIndex() const { return m_fontIndex; }
    void setFontIndex(int index) { m_fontIndex = index; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
    QString m_caption;
    QString m_toolTip;
    QImage m_image;
    int m_fontIndex = DefaultFontIndex;
};
