#include "view/viewers/drawcommand.h"

#include "view/viewers/paintsettings.h"

#include <QPainter>

DrawCommand::DrawCommand(QImage *target, int kind, PaintSettings *settings)
    : m_before(target ? target->copy() : QImage()), m_kind(kind), m_settings(settings), m_target(target)
{
}

DrawCommand::~DrawCommand() = default;

void DrawCommand::undo()
{
    if (m_target)
        *m_target = m_before.copy();
}

void DrawCommand::redo()
{
    if (!m_target)
        return;
    if (!m_after.isNull()) {
        *m_target = m_after.copy();
        return;
    }
    apply(*m_target);
    m_after = m_target->copy();
}

void DrawCommand::apply(QImage &target)
{
    if (target.isNull())
        return;
    QPainter painter(&target);
    painter.setRenderHint(QPainter::Antialiasing, true);
    if (m_settings) {
        painter.setBrush(m_settings->brush());
        painter.setPen(m_settings->pen());
    }
    paint(painter);
}

void DrawCommand::paint(QPainter &) {}
