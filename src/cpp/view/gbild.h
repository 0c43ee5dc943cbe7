#pragma once

#include "records/zwqrecords.h"

#include <QImage>

class GlobalContext;

// The image element (g/15). Built by the record factory in the connection's thread from
// the command bytes; it makes no widget there. Once dispatched it belongs to its receiver.
class GBild : public ZWQbcgbild
{
public:
    GBild(const char *command, GlobalContext *context, int appId);
    // An element without a server record: the empty record, filled in place by its creator.
    GBild(GlobalContext *context, int appId);

    GlobalContext *context() const { return m_context; }
    int appId() const { return m_appId; }

    // The picture to show; a null image leaves the element without one.
    QImage image() const { return m_image; }
    void setImage(const QImage &image) { m_image = image; }

private:
    GlobalContext *m_context = nullptr;
    int m_appId = 0;
    QImage m_image;
};
