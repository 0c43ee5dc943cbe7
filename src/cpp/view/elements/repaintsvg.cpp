/*
 * Answers each processRepaint call with a repaint request for m_rect.
 */
#include "view/elements/repaintsvg.h"

void RepaintSvg::processRepaint()
{
    emit update(m_rect);
}
