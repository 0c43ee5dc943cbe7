#pragma once

#include <QBrush>
#include <QByteArray>
#include <QObject>
#include <QPen>
#include <QRgb>
#include <QString>

class QFont;
class QSettings;

/// The icon editor's drawing settings: tool, pen, brush, colour, fill tolerance, the text tool's
/// font and the parameters of the pattern, frame and symbol functions. Read from and written to
/// the settings group `IconEdit`; nothing reaches the file before save().
class PaintSettings : public QObject
{
    Q_OBJECT

public:
    /// The icon editor's tool and function codes.
    enum Tool {
        Pen = 1,
        Eraser = 2,
        Line = 3,
        Fill = 4,
        Rectangle = 5,
        Ellipse = 6,
        Pattern = 7,
        Frame = 8,
        Symbol = 9,
        Undo = 10,
        Redo = 11,
        Select = 14,
        Cut = 15,
        Copy = 16,
        Paste = 17,
        Text = 19
    };
    Q_ENUM(Tool)

    static constexpr int PatternRecordSize = 96;
    static constexpr int FrameRecordSize = 112;
    static constexpr int SymbolRecordSize = 104;

    /// The defaults, overridden by every key of the group `IconEdit` that exists.
    explicit PaintSettings(QSettings &settings);

    void save(QSettings &settings) const;

    /// What a drawing step paints with, by the current tool.
    QPen pen() const;
    QBrush brush() const;
    /// A brush of the colour in the style; the gradient styles get a gradient of the colour.
    static QBrush styledBrush(const QColor &color, Qt::BrushStyle style);
    Qt::BrushStyle brushStyle() const;
    Qt::PenStyle penStyle() const;
    QFont font() const;

    /// The renderer records of the three function tools, shaped like the form records g/4
    /// (pattern), g/6 (frame) and g/8 (symbol); position and size are left for the canvas.
    QByteArray patternRecord() const;
    QByteArray frameRecord() const;
    QByteArray symbolRecord() const;

    double fontSize() const { return m_fontSize; }
    QString fontFamily() const { return m_fontFamily; }
    bool fontItalic() const { return m_fontItalic; }
    bool fontBold() const { return m_fontBold; }
    bool fontUnderline() const { return m_fontUnderline; }
    int tool() const { return m_tool; }
    int lineWidth() const { return m_lineWidth; }
    int penStyleNumber() const { return m_penStyle; }
    QRgb color() const { return m_color; }
    int brushStyleNumber() const { return m_brushStyle; }
    int fillTolerance() const { return m_fillTolerance; }
    bool tolerateAlpha() const { return m_tolerateAlpha; }
    bool drawFunc() const { return m_drawFunc; }
    bool stdColors() const { return m_stdColors; }
    int function() const { return m_function; }
    int muster() const { return m_muster; }
    int rahmen() const { return m_rahmen; }
    int symbol() const { return m_symbol; }
    QRgb functionColor1() const { return m_functionColor1; }
    QRgb functionColor2() const { return m_functionColor2; }
    double cornerRadius() const { return m_cornerRadius; }
    double frameWidth() const { return m_frameWidth; }
    double winkel() const { return m_winkel; }
    bool symFill() const { return m_symFill; }
    bool symRah() const { return m_symRah; }
    int customAngle() const { return m_customAngle; }

public slots:
    void setColor(QRgb color) { m_color = color; }
    void setPenStyle(int style) { m_penStyle = style; }
    void setfillTolerance(int tolerance) { m_fillTolerance = tolerance; }
    void setTolerateAlpha(bool tolerate) { m_tolerateAlpha = tolerate; }
    /// The canvas stores the tool itself when it changes outside the function mode.
    void setTool(int tool);
    void setLineWidth(int width) { m_lineWidth = width; }
    void setRahmen(int kind) { m_rahmen = kind; }
    void setDrawFunc(bool on) { m_drawFunc = on; }
    /// The symbol angle changes only through the settings file.
    void setWinkel(double angle);
    void setSymFill(bool filled) { m_symFill = filled; }
    void setSymRah(bool framed) { m_symRah = framed; }
    void setCustomAngle(int degrees) { m_customAngle = degrees; }

public:
    /// The canvas's own store of the tool, outside the function mode.
    void storeTool(int tool) { m_tool = tool; }
    void setStdColors(bool on) { m_stdColors = on; }
    void setFunction(int function) { m_function = function; }
    void setBrushStyleNumber(int style) { m_brushStyle = style; }
    void setMuster(int kind) { m_muster = kind; }
    void setSymbol(int kind) { m_symbol = kind; }
    void setFunctionColor1(QRgb color) { m_functionColor1 = qRgb(qRed(color), qGreen(color), qBlue(color)); }
    void setFunctionColor2(QRgb color) { m_functionColor2 = qRgb(qRed(color), qGreen(color), qBlue(color)); }
    void setCornerRadius(double mm) { m_cornerRadius = mm; }
    void setFrameWidth(double mm) { m_frameWidth = mm; }
    void setFontFamily(const QString &family) { m_fontFamily = family; }
    void setFontSize(double pixels) { m_fontSize = pixels; }
    void setFontBold(bool bold) { m_fontBold = bold; }
    void setFontItalic(bool italic) { m_fontItalic = italic; }
    void setFontUnderline(bool underline) { m_fontUnderline = underline; }

private:
    double m_fontSize = 11.5;
    QString m_fontFamily = QStringLiteral("Dejavu");
    bool m_fontItalic = false;
    bool m_fontBold = false;
    bool m_fontUnderline = false;
    int m_tool = Pen;
    int m_lineWidth = 1;
    int m_penStyle = 1;
    QRgb m_color = 0xFFFFFFFF;
    int m_brushStyle = 0;
    int m_fillTolerance = 0;
    bool m_tolerateAlpha = false;
    bool m_drawFunc = false;
    bool m_stdColors = false;
    int m_function = Pattern;
    int m_muster = 0;
    int m_rahmen = 0;
    int m_symbol = 1;
    QRgb m_functionColor1 = 0xFFFFFFFF;
    QRgb m_functionColor2 = 0xFF000000;
    double m_cornerRadius = 0;
    double m_frameWidth = 0;
    double m_winkel = 0;
    bool m_symFill = true;
    bool m_symRah = true;
    int m_customAngle = 45;
};
