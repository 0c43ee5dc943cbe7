#include "view/viewers/symbol.h"

#include "engine/zwrenderer.h"
#include "records/zwqrecords.h"

#include <QPainter>

#include <algorithm>

Symbol::Symbol(QImage *image, const QByteArray &record, ZWRenderer *renderer, PaintSettings *settings)
    : DrawCommand(image, SymbolKind, settings), m_record(record), m_renderer(renderer)
{
}

void Symbol::paint(QPainter &painter)
{
    if (!m_renderer || m_record.size() < 8)
        return;
    // The record class reads its own size; bytes the step was not given read as zero.
    QByteArray bytes(ZWQbcgsym::RecordSize, '\0');
    bytes.replace(0, std::min(bytes.size(), m_record.size()), m_record.left(bytes.size()));
    const ZWQbcgsym record(bytes.constData());
    m_renderer->drawSymbol(record, &painter);
}
