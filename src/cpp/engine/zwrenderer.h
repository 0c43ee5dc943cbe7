#pragma once

#include <QString>

class QPaintDevice;
class QPainter;
class QPainterPath;
class ZWQobject;

// The painting engine for the decoration records of the forms. Lengths in the records are
// millimetres; the renderer turns them into pixels of one device resolution and paints on a
// painter the caller supplies. Every drawing operation answers a result code, never throws.
// Records are read through ZWQobject::value, so a record of the wrong size reads zeros
// instead of bytes outside it. GUI thread only.
class ZWRenderer
{
public:
    enum ResultCode {
        Ok = 0,
        UnknownKind = -1,
        EmptyViewport = -2,
        NoPainter = -3,
        PictureBackground = -4,
        InvalidColor = -5,
    };

    // Factors that are not positive and finite are replaced by those of a 96-dpi screen:
    // a device that reports no resolution must not make every length divide by zero.
    ZWRenderer(double mmPerPixelX, double mmPerPixelY);

    // Takes the lightness step and the bevel depth from an element-design record (s/2).
    void setDesignValues(const ZWQobject &designRecord);

    int mmToPixels(double mm, bool horizontal) const;
    double pixelsToMm(int pixels, bool horizontal) const;

    // Paints the symbol of a symbol record (g/8 layout) with the painter.
    int drawSymbol(const ZWQobject &symbol, QPainter *painter) const;
    // Opens a painter on the device, paints the symbol and ends the painter.
    int drawSymbolOnDevice(const ZWQobject &symbol, QPaintDevice *device) const;

    double mmPerPixelX() const { return m_mmPerPixelX; }
    double mmPerPixelY() const { return m_mmPerPixelY; }
    double lightnessDelta() const { return m_lightnessDelta; }
    double edgeFactor() const { return m_edgeFactor; }

    // Millimetres per pixel of a 96-dpi screen, the stand-in for a missing resolution.
    static constexpr double FallbackMmPerPixel = 25.4 / 96.0;

private:
    void drawEmblem(QPainter *painter, double cx, double cy, double side, bool withSquares) const;

    double m_mmPerPixelX;
    double m_mmPerPixelY;
    double m_lightnessDelta = 25.5;
    double m_edgeFactor = 0.1;
};
