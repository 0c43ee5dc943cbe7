#pragma once

#include <QProxyStyle>

class ButtonModel;
class ColorModel;
class DesignModel;
class BranchIcons;
class IconContainer;
class KeyModel;
class QColor;
class ZWQobject;
class ZWRenderer;

// The program's widget style: a proxy over the platform's default style that paints
// standard widgets from the design models through the renderer. The global context owns
// the renderer, the icon cache and the models and keeps the links current as models are
// installed; the style never owns them. None of the setters paints or emits anything.
// Until the renderer and the design, colour and button models are linked everything is
// painted by the default style.
class DynamicZWStyle : public QProxyStyle
{
    Q_OBJECT

public:
    DynamicZWStyle();
    ~DynamicZWStyle() override;

    // Also converts the header inset anew, as the renderer may come with new factors.
    void setRenderer(ZWRenderer *renderer);
    void setIconContainer(IconContainer *icons) { m_iconContainer = icons; }
    void setDesignModel(DesignModel *model) { m_designModel = model; }
    void setColorModel(ColorModel *model) { m_colorModel = model; }
    void setKeyModel(KeyModel *model) { m_keyModel = model; }
    void setButtonModel(ButtonModel *model) { m_buttonModel = model; }
    // The style sizes its symbols by the symbol factor; the font factor comes along unused.
    void setFactors(double fontFactor, double symbolFactor);
    // Pixel widths of the wide and narrow character of design font 7: the least extent of a
    // tool bar's extension button and the inset of header labels.
    void setWideCharWidth(int pixels) { m_toolBarExtensionMinimum = pixels; }
    void setNarrowCharWidth(int pixels);
    void setAllElementsFocusable(bool focusable) { m_focusFramesForAll = focusable; }

    ZWRenderer *renderer() const { return m_renderer; }
    IconContainer *iconContainer() const { return m_iconContainer; }
    DesignModel *designModel() const { return m_designModel; }
    ColorModel *colorModel() const { return m_colorModel; }
    KeyModel *keyModel() const { return m_keyModel; }
    ButtonModel *buttonModel() const { return m_buttonModel; }
    double symbolFactor() const { return m_symbolFactor; }
    int toolBarExtensionMinimum() const { return m_toolBarExtensionMinimum; }
    int headerInset() const { return m_headerInset; }
    float headerInsetMm() const { return m_headerInsetMm; }
    bool focusFramesForAll() const { return m_focusFramesForAll; }

    // Frame (g/6) and pattern (g/4) records of an element kind from the design and colour
    // models; buttons (kind 8) take theirs from the button model by state.
    void fillRenderRecords(int kind, ZWQobject &frame, ZWQobject &pattern, bool variant,
                           int state) const;

    void drawPrimitive(PrimitiveElement element, const QStyleOption *option, QPainter *painter,
                       const QWidget *widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption *option, QPainter *painter,
                     const QWidget *widget = nullptr) const override;
    using QProxyStyle::polish;
    // Takes a scroll area's own scroll bars along: a widget's style does not reach its children.
    void polish(QWidget *widget) override;
    void drawComplexControl(ComplexControl control, const QStyleOptionComplex *option,
                            QPainter *painter, const QWidget *widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex *option,
                         SubControl subControl, const QWidget *widget = nullptr) const override;
    int pixelMetric(PixelMetric metric, const QStyleOption *option = nullptr,
                    const QWidget *widget = nullptr) const override;

private:
    bool canPaint() const;
    // Records of the three kinds as the style starts them: alpha 1, the symbol's colours.
    static void initFrame(ZWQobject &frame);
    static void initPattern(ZWQobject &pattern);
    void initSymbol(ZWQobject &symbol, int kind, float rotation) const;
    // A pixel rectangle in millimetres into the shape record's position block at block.
    void setMmRect(ZWQobject &record, int block, const QRect &rect) const;
    void setMmRect(ZWQobject &record, int block, const QRectF &mmRect) const;
    QRectF toMm(const QRect &rect) const;
    void setColor(ZWQobject &record, int offset, int colorNumber) const;
    static void setColor(ZWQobject &record, int offset, const QColor &color);

    // Painting through the renderer; a failure is written to the debug output with the line
    // of the caller and painting goes on.
    void paintPattern(const ZWQobject &pattern, QPainter *painter, int line,
                      const char *prefix = nullptr) const;
    void paintFrame(const ZWQobject &frame, QPainter *painter, int sides, const QColor &background,
                    int line, const char *prefix = nullptr) const;
    void paintSymbol(const ZWQobject &symbol, QPainter *painter, int line,
                     const char *prefix = nullptr) const;
    void report(int code, int line, const char *prefix) const;

    bool drawFrame(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void drawBranch(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    // The tree's own picture of an open or closed branch; false when it has none to show.
    bool drawBranchIcon(const BranchIcons &tree, bool open, const QRect &rect, QPainter *painter) const;
    void drawCheckBox(const QStyleOption *option, QPainter *painter, const QRect &rect) const;
    void drawRadioButton(const QStyleOption *option, QPainter *painter) const;
    void drawTabShape(const QStyleOption *option, QPainter *painter) const;
    bool drawMenuItem(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    void drawHeaderSection(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    bool drawHeaderLabel(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    bool drawSplitter(const QStyleOption *option, QPainter *painter, const QWidget *widget) const;
    bool drawSpinBox(const QStyleOptionComplex *option, QPainter *painter,
                     const QWidget *widget) const;
    bool drawComboBox(const QStyleOptionComplex *option, QPainter *painter,
                      const QWidget *widget) const;
    bool drawSlider(const QStyleOptionComplex *option, QPainter *painter,
                    const QWidget *widget) const;

    ZWRenderer *m_renderer = nullptr;
    IconContainer *m_iconContainer = nullptr;
    DesignModel *m_designModel = nullptr;
    ColorModel *m_colorModel = nullptr;
    KeyModel *m_keyModel = nullptr;
    ButtonModel *m_buttonModel = nullptr;
    int m_toolBarExtensionMinimum = 0;
    int m_headerInset = 0;
    float m_headerInsetMm = 0.0f;
    double m_symbolFactor = 1.0;
    bool m_focusFramesForAll = false;
};
