#pragma once

class ZWQobject;

// What a widget answers when its frame and background are painted from the design models
// instead of by the toolkit. The widget style asks it whenever it paints the widget's frame,
// fills a frame and a pattern record from the answers and paints them through the renderer.
class ZWRenderInterface
{
public:
    virtual ~ZWRenderInterface();

    // Element kind for the design and colour models.
    virtual int renderElementKind() const = 0;
    // Use the variant design of the kind.
    virtual bool renderVariant() const = 0;
    virtual bool renderBorder() const = 0;
    // Bits 0 to 3 the sides to draw (15 all); bit 4 takes the frame's background part from the
    // palette's Base colour.
    virtual void renderBorderSides(int &sides) const = 0;
    virtual bool renderBackground() const = 0;
    virtual bool renderHasFocus() const = 0;
    // Button state passed to the design.
    virtual int renderPosition() const = 0;
    // Last changes to the filled frame (g/6) and pattern (g/4) records before they are painted.
    virtual void adjustRenderRecords(ZWQobject &frame, ZWQobject &pattern) const = 0;
};
