#include "view/viewers/muster.h"

#include "engine/zwrenderer.h"
#include "records/zwqrecords.h"

#include <QPainter>

#include <algorithm>

Muster::Muster(QImage *image, const QByteArray &record, ZWRenderer *renderer, PaintSettings *settings)
    : DrawCommand(image, MusterKind, settings), m_record(record), m_renderer(renderer)
{
}

void Muster::paint(QPainter &painter)
{
    if (!m_renderer || m_record.size() < 8)
        return;
    // The record class reads its own size; bytes the step was not given read as zero.
    QByteArray bytes(ZWQbcgrect::RecordSize, '\0');
    bytes.replace(0, std::min(bytes.size(), m_record.size()), m_record.left(bytes.size()));
    const ZWQbcgrect record(bytes.constData());
    m_renderer->drawMuster(record, &painter);
}
