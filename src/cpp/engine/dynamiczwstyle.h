#pragma once

#include <QProxyStyle>

class ButtonModel;
class ColorModel;
class DesignModel;
class IconContainer;
class KeyModel;
class ZWRenderer;

// The program's widget style: a proxy over the platform's default style that paints
// standard widgets from the design models through the renderer. The global context owns
// the renderer, the icon cache and the models and keeps the links current as models are
// installed; the style never owns them. None of the setters paints or emits anything.
class DynamicZWStyle : public QProxyStyle
{
    Q_OBJECT

public:
    DynamicZWStyle();
    ~DynamicZWStyle() override;

    void setRenderer(ZWRenderer *renderer) { m_renderer = renderer; }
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

private:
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
