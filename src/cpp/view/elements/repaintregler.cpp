/*
 * Answers each slider move with a repaint request for m_rect.
 */
#include "view/elements/repaintregler.h"

void RepaintRegler::processRepaint(int value)
{
    Q_UNUSED(value)
    emit update(m_rect);
}
