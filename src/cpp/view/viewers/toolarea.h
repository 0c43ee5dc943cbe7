#pragma once

#include <QColor>
#include <QRgb>
#include <QScrollArea>
#include <QVariant>

class ColorWidget;
class FunctionsWidget;
class GlobalContext;
class PaintSettings;
class QVBoxLayout;
class ToolWidget;

/// The icon editor's scrollable side panel: the functions panel, the tool panel and the colour
/// chooser at one width; their signals leave as its own.
class ToolArea : public QScrollArea
{
    Q_OBJECT

public:
    ToolArea(GlobalContext *context, PaintSettings *settings, QWidget *parent = nullptr);
    ~ToolArea() override;

    void updateFonts();
    void retranslate();

    FunctionsWidget *functionsWidget() const { return m_functions; }
    ToolWidget *toolWidget() const { return m_tools; }
    ColorWidget *colorWidget() const { return m_colors; }

signals:
    void functionTriggered(int function);
    void toolChanged(int tool);
    void modeChanged(bool functionMode);
    void colorChanged(QColor color);
    void selectColor(QRgb color);
    void enableRedo(bool enabled);
    void enableUndo(bool enabled);
    void setIconSize(int size);
    void rotate(QVariant angle);
    void mirror(QVariant axis);
    void zoom(bool zoomIn);
    void sizeChanged(int size);

private:
    QWidget *m_inner;              // the scroll area's widget
    QVBoxLayout *m_layout;         // the inner widget's
    FunctionsWidget *m_functions;  // child of the inner widget
    ToolWidget *m_tools;           // child of the inner widget
    ColorWidget *m_colors;         // child of the inner widget
    GlobalContext *m_context;
};
