#include "view/viewers/rahmen.h"

#include "engine/zwrenderer.h"
#include "records/zwqrecords.h"

#include <QPainter>

#include <algorithm>

Rahmen::Rahmen(QImage *image, const QByteArray &record, ZWRenderer *renderer, PaintSettings *settings)
    : DrawCommand(image, RahmenKind, settings), m_record(record), m_renderer(renderer)
{
}

void Rahmen::paint(QPainter &painter)
{
    if (!m_renderer || m_record.size() < 8)
        return;
    // The record class reads its own size; bytes the step was not given read as zero.
    QByteArray bytes(ZWQbcgrahm::RecordSize, '\0');
    bytes.replace(0, std::min(bytes.size(), m_record.size()), m_record.left(bytes.size()));
    const ZWQbcgrahm record(bytes.constData());
    m_renderer->drawBorder(record, &painter, ZWRenderer::AllSides, nullptr);
}
