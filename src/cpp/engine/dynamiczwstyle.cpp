#include "engine/dynamiczwstyle.h"

#include "engine/zwrenderer.h"

DynamicZWStyle::DynamicZWStyle() = default;

DynamicZWStyle::~DynamicZWStyle() = default;

void DynamicZWStyle::setFactors(double fontFactor, double symbolFactor)
{
    Q_UNUSED(fontFactor)
    m_symbolFactor = symbolFactor;
}

void DynamicZWStyle::setNarrowCharWidth(int pixels)
{
    m_headerInset = pixels;
    if (m_renderer)
        m_headerInsetMm = float(m_renderer->pixelsToMm(pixels, true));
}
