/*
 * Declares the tabbed panel that passes the user's choices on in two ways: through the shared
 * m_settings pointer and through the signals toolChanged and modeChanged. Model and icon updates
 * come in through slots and can change controls that already exist. The control pointers are
 * members, so the slots, the font update and the retranslation can all reach the same widgets
 * after construction.
 */
#pragma once

#include "service/globalcontext.h"

#include <QColor>
#include <QMap>
#include <QRgb>
#include <QTabWidget>

// Forward declarations are enough because these types occur here only as pointers. GlobalContext
// needs its full header, since a slot below uses its nested enum types.
class ColorBtn;
class PaintSettings;
class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QSignalMapper;
class QSlider;
class QSpinBox;
class QVBoxLayout;
class StyledButton;

/// The icon editor's palette of drawing tools (pen, line, fill, rectangle, ellipse, text with
/// their line width, line and fill style, fill tolerance and rotation angle) and of the
/// renderer's functions (pattern, frame, symbol with their options and two colours). Every
/// option writes straight into the drawing settings; tool and tab choices are signals.
class ToolWidget : public QTabWidget
{
    Q_OBJECT

public:
    ToolWidget(GlobalContext *context, PaintSettings *settings, QWidget *parent = nullptr);
    ~ToolWidget() override;

    void updateFonts();
    void retranslate();
    QFont panelFont() const;
    void refreshStyleIcons();
    QImage penStyleIcon(int index) const;
    QImage brushStyleIcon(int index) const;

    int currentTool() const { return m_currentTool; }
    StyledButton *toolButton(int tool) const;
    StyledButton *functionButton(int function) const;
    // Only 1 selects the first button. Every other number, 0 or 3 included, returns the second,
    // without a range check.
    ColorBtn *colorButton(int number) const { return number == 1 ? m_color1 : m_color2; }

signals:
    void toolChanged(int tool);
    void modeChanged(bool functionMode);

public slots:
    void setIconSize(int iconSize);
    void functionChanged(int function);

protected slots:
    // The enum types carry their GlobalContext:: scope because string-based connections compare
    // parameter types as text.
    void processModelUpdate(GlobalContext::ContextModelType modelType, GlobalContext::ContextChangeType changeType,
                            const QString &iconName);

private slots:
    // An icon that arrives after the panel was built replaces the stand-in its buttons show.
    void processIconUpdate(const QString &iconName);
    void checkButton(int tool);
    void newFunction();
    void newfillTolerance(int tolerance);
    void musterChanged(int index);
    void tabChanged(int index);
    void symbolChanged(int index);
    void brushStyleChanged(int index);
    void eradChanged(int value);
    void rbrChanged(int value);
    void chooseColor1();
    void chooseColor2();
    // A signal connection discards the returned colour, so code that wants the choice has to call
    // this directly.
    QColor colorPicker(QRgb startColor);
    void modifyTextOpt();

private:
    QColor designColor(int index) const;
    QString shortText(int number) const;
    QString longText(int number) const;
    void fillFunctionLists();

    // This pointer, m_toolMapper and m_settings have no default value, unlike the other pointers
    // here, so the constructor has to set them.
    GlobalContext *m_context;
    QSignalMapper *m_toolMapper;
    int m_currentTool = 0;
    // Looking up an unknown tool with value() gives null, whereas operator[] would insert a null
    // entry.
    QMap<int, StyledButton *> m_toolButtons;
    QAction *m_textOptions = nullptr;
    ColorBtn *m_color1 = nullptr;
    ColorBtn *m_color2 = nullptr;
    StyledButton *m_pattern = nullptr;
    StyledButton *m_frame = nullptr;
    StyledButton *m_symbol = nullptr;
    // Both style colours are invalid QColors until they are assigned.
    QColor m_styleForeground;
    QColor m_styleBackground;
    QMap<int, int> m_brushStyles;
    PaintSettings *m_settings; // the window's

    QGridLayout *m_toolLayout = nullptr;
    QVBoxLayout *m_mainLayout = nullptr;
    QVBoxLayout *m_funcLayout = nullptr;
    QSpinBox *m_lineWidth = nullptr;
    QLabel *m_penStyleLabel = nullptr;
    QComboBox *m_penStyle = nullptr;
    QLabel *m_brushStyleLabel = nullptr;
    QComboBox *m_brushStyle = nullptr;
    QLabel *m_toleranceLabel = nullptr;
    QSlider *m_tolerance = nullptr;
    QCheckBox *m_tolerateAlpha = nullptr;
    QLabel *m_rotateLabel = nullptr;
    QSpinBox *m_rotate = nullptr;
    QLabel *m_musterLabel = nullptr;
    QComboBox *m_muster = nullptr;
    QLabel *m_rahmenLabel = nullptr;
    QComboBox *m_rahmen = nullptr;
    QLabel *m_eradLabel = nullptr;
    QSpinBox *m_erad = nullptr;
    QLabel *m_rbrLabel = nullptr;
    QSpinBox *m_rbr = nullptr;
    QLabel *m_symbolLabel = nullptr;
    QComboBox *m_symbolList = nullptr;
    QLabel *m_winkelLabel = nullptr;
    // Holds a fraction, unlike the integer spin boxes; passing its value through an int would cut
    // off the decimals.
    QDoubleSpinBox *m_winkel = nullptr;
    QCheckBox *m_symFill = nullptr;
    QCheckBox *m_symRah = nullptr;
    QLabel *m_color1Label = nullptr;
    QLabel *m_color2Label = nullptr;
    QGridLayout *m_drawLayout = nullptr;
};
