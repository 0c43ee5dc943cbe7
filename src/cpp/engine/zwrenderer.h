#pragma once

#include <QString>

#include <memory>

class QColor;
class QPaintDevice;
class QPainter;
class QPainterPath;
class ZWFrameCache;
class ZWQobject;

// The painting engine for the decoration records of the forms: frames (g/6), background
// patterns (g/4) and symbols (g/8). Lengths in the records are millimetres; the renderer turns
// them into pixels of one device resolution and paints on a painter the caller supplies. Every
// drawing operation answers a result code, never throws. Records are read through
// ZWQobject::value, so a record of the wrong size reads zeros instead of bytes outside it.
// GUI thread only.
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

    // Bits of the side mask of drawBorder.
    enum BorderSide {
        LeftSide = 0x1,
        TopSide = 0x2,
        RightSide = 0x4,
        BottomSide = 0x8,
        AllSides = 0xf,
        BackgroundPart = 0x10,
    };

    // Factors that are not positive and finite are replaced by those of a 96-dpi screen:
    // a device that reports no resolution must not make every length divide by zero.
    ZWRenderer(double mmPerPixelX, double mmPerPixelY);

    // A new screen resolution; the design values stay.
    void setFactors(double mmPerPixelX, double mmPerPixelY);
    // Takes the lightness step and the bevel depth from an element-design record (s/2).
    void setDesignValues(const ZWQobject &designRecord);

    int mmToPixels(double mm, bool horizontal) const;
    double pixelsToMm(int pixels, bool horizontal) const;

    // Bytes of drawn frames kept for repaints over the same pixels; 0 keeps none. Copies of a
    // renderer share what is kept.
    void setFrameCacheLimit(int bytes);

    // Paints the frame of a frame record (g/6) on the sides of the mask (BorderSide bits).
    // The background colour must be valid when the mask has BackgroundPart.
    int drawBorder(const ZWQobject &frame, QPainter *painter, int sides,
                   const QColor *background) const;
    // Paints the background pattern of a rectangle record (g/4).
    int drawMuster(const ZWQobject &rect, QPainter *painter) const;
    // Paints the symbol of a symbol record (g/8) with the painter.
    int drawSymbol(const ZWQobject &symbol, QPainter *painter) const;
    // Opens a painter on the device, paints the symbol and ends the painter.
    int drawSymbolOnDevice(const ZWQobject &symbol, QPaintDevice *device) const;

    static QString errorText(int code);

    // Fills the path with the colour and the painter's current pen; the painter is restored.
    static int fillPath(QPainter *painter, const QPainterPath &path, const QColor &color);
    static QColor darkerSecondColor(const ZWQobject &frame);
    static QColor lighterFirstColor(const ZWQobject &frame);
    static QColor blendColor(const QColor &from, const QColor &to, double t);
    // The outer and inner colours of the left and top sides (a, b) and of the right and bottom
    // sides (c, d) for the frame style of the record.
    static void frameColors(const ZWQobject &frame, QColor &a, QColor &b, QColor &d, QColor &c);
    // The light and dark companions of a pattern colour, lightnessDelta apart.
    void lightnessPair(const QColor &base, QColor &light, QColor &dark) const;

    double mmPerPixelX() const { return m_mmPerPixelX; }
    double mmPerPixelY() const { return m_mmPerPixelY; }
    double lightnessDelta() const { return m_lightnessDelta; }
    double edgeFactor() const { return m_edgeFactor; }

    // Millimetres per pixel of a 96-dpi screen, the stand-in for a missing resolution.
    static constexpr double FallbackMmPerPixel = 25.4 / 96.0;

private:
    static QColor recordColor(const ZWQobject &record, int offset, float alpha);
    int paintBorder(const ZWQobject &frame, QPainter *painter, int sides,
                    const QColor &backgroundColor) const;
    void drawEmblem(QPainter *painter, double cx, double cy, double side, bool withSquares) const;

    double m_mmPerPixelX;
    double m_mmPerPixelY;
    double m_lightnessDelta = 25.5;
    double m_edgeFactor = 0.1;
    std::shared_ptr<ZWFrameCache> m_frameCache;
};
