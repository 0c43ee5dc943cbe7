#include "view/repaintsvg.h"

void RepaintSvg::processRepaint()
{
    emit update(m_rect);
}
