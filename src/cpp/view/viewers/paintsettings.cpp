/*
 * Keeps the icon editor's drawing choices and hands them out as Qt drawing objects or packed
 * bytes. They are loaded from one QSettings group and written back to it, style numbers just as
 * they were read, because pen and brush styles are checked only when they are asked for. The
 * current tool takes precedence over the stored styles there. Three further methods pack the
 * function colours and sizes into byte records, each starting as a zeroed block with a header and
 * then filled at fixed offsets.
 */
#include "view/viewers/paintsettings.h"

#include "records/bchcmd.h"

#include <QFont>
#include <QLinearGradient>
#include <QSettings>

#include <cstring>
#include <memory>

namespace {

const QString Group = QStringLiteral("IconEdit");

// A missing or non-numeric entry counts as 0, and the rest is clamped, so 300 becomes 255 and -5
// becomes 0.
int channel(const QSettings &settings, const QString &key)
{
    return qBound(0, settings.value(key, 0).toInt(), 255);
}

// The tools whose line is always solid and the tools that draw a dashed grey frame.
bool drawsSolid(int tool)
{
    return tool == PaintSettings::Pen || tool == PaintSettings::Line || tool == PaintSettings::Fill;
}
bool marksArea(int tool)
{
    return tool == PaintSettings::Select || tool == PaintSettings::Text;
}

// The header's length covers the whole record, header included, and bytes that no later put()
// reaches stay zero. The size has to be large enough for the header.
QByteArray record(int size, quint8 number)
{
    QByteArray bytes(size, '\0');
    bchcmd header;
    header.lenc = quint32(size);
    header.cmgr = 'g';
    header.cmd = number;
    header.toBytes(bytes.data());
    return bytes;
}

// The type of value decides how many bytes are written, in the machine's byte order, so the casts
// at the calls are part of the layout. The caller must keep offset plus the size of T within the
// record. memcpy also copes with offsets that are not aligned for T.
template <typename T>
void put(QByteArray &record, int offset, T value)
{
    std::memcpy(record.data() + offset, &value, sizeof value);
}

// Red, green and blue of an ARGB value as three floats from 0 to 1.
void putRgb(QByteArray &record, int offset, QRgb color)
{
    // Takes twelve bytes from offset on; a channel of 51 becomes 0.2, and alpha is dropped.
    put(record, offset, float(qRed(color) / 255.0));
    put(record, offset + 4, float(qGreen(color) / 255.0));
    put(record, offset + 8, float(qBlue(color) / 255.0));
}

} // namespace

PaintSettings::PaintSettings(QSettings &settings)
{
    settings.beginGroup(Group);
    // An absent key leaves the member at the value it had before, so a partly filled group changes
    // only what it contains.
    const auto readDouble = [&](const char *key, double &member) {
        if (settings.contains(QLatin1String(key)))
            member = settings.value(QLatin1String(key)).toDouble();
    };
    const auto readInt = [&](const char *key, int &member) {
        if (settings.contains(QLatin1String(key)))
            member = settings.value(QLatin1String(key)).toInt();
    };
    const auto readBool = [&](const char *key, bool &member) {
        if (settings.contains(QLatin1String(key)))
            member = settings.value(QLatin1String(key)).toBool();
    };

    readDouble("FontSize", m_fontSize);
    if (settings.contains(QStringLiteral("FontFamily")))
        m_fontFamily = settings.value(QStringLiteral("FontFamily")).toString();
    readBool("FontItalic", m_fontItalic);
    readBool("FontBold", m_fontBold);
    readBool("FontUnderline", m_fontUnderline);
    readInt("tool", m_tool);
    // Goes through float and truncates, so a stored 2.7 gives 2.
    if (settings.contains(QStringLiteral("lineWidth")))
        m_lineWidth = int(settings.value(QStringLiteral("lineWidth")).toFloat());
    readInt("penstyle", m_penStyle);
    // The red entry stands for the whole colour: without it all four channels stay as they were,
    // with it any other missing channel reads as 0, so a missing alpha gives full transparency.
    if (settings.contains(QStringLiteral("red")))
        m_color = qRgba(channel(settings, QStringLiteral("red")),
                        channel(settings, QStringLiteral("green")),
                        channel(settings, QStringLiteral("blue")),
                        channel(settings, QStringLiteral("alpha")));
    readInt("brushstyle", m_brushStyle);
    readInt("fillTolerance", m_fillTolerance);
    readBool("tolerateAlpha", m_tolerateAlpha);
    readBool("drawFunc", m_drawFunc);
    readBool("stdColors", m_stdColors);
    readInt("function", m_function);
    readInt("muster", m_muster);
    readInt("rahmen", m_rahmen);
    readInt("symbol", m_symbol);
    if (settings.contains(QStringLiteral("func_c1_red")))
        m_functionColor1 = qRgb(channel(settings, QStringLiteral("func_c1_red")),
                                channel(settings, QStringLiteral("func_c1_green")),
                                channel(settings, QStringLiteral("func_c1_blue")));
    if (settings.contains(QStringLiteral("func_c2_red")))
        m_functionColor2 = qRgb(channel(settings, QStringLiteral("func_c2_red")),
                                channel(settings, QStringLiteral("func_c2_green")),
                                channel(settings, QStringLiteral("func_c2_blue")));
    readDouble("func_erad", m_cornerRadius);
    readDouble("func_rbr", m_frameWidth);
    readDouble("func_winkel", m_winkel);
    readBool("func_symfill", m_symFill);
    readBool("func_symrah", m_symRah);
    readInt("customRot", m_customAngle);
    settings.endGroup();
}

void PaintSettings::save(QSettings &settings) const
{
    settings.beginGroup(Group);
    settings.setValue(QStringLiteral("lineWidth"), m_lineWidth);
    settings.setValue(QStringLiteral("red"), qRed(m_color));
    settings.setValue(QStringLiteral("blue"), qBlue(m_color));
    settings.setValue(QStringLiteral("green"), qGreen(m_color));
    settings.setValue(QStringLiteral("alpha"), qAlpha(m_color));
    settings.setValue(QStringLiteral("tool"), m_tool);
    settings.setValue(QStringLiteral("penstyle"), m_penStyle);
    settings.setValue(QStringLiteral("brushstyle"), m_brushStyle);
    settings.setValue(QStringLiteral("fillTolerance"), m_fillTolerance);
    // Flags are stored as 0 or 1, which toBool() reads back as false or true.
    settings.setValue(QStringLiteral("tolerateAlpha"), int(m_tolerateAlpha));
    settings.setValue(QStringLiteral("muster"), m_muster);
    settings.setValue(QStringLiteral("rahmen"), m_rahmen);
    settings.setValue(QStringLiteral("symbol"), m_symbol);
    settings.setValue(QStringLiteral("function"), m_function);
    settings.setValue(QStringLiteral("drawFunc"), int(m_drawFunc));
    settings.setValue(QStringLiteral("stdColors"), int(m_stdColors));
    settings.setValue(QStringLiteral("func_erad"), m_cornerRadius);
    settings.setValue(QStringLiteral("func_rbr"), m_frameWidth);
    settings.setValue(QStringLiteral("func_c1_red"), qRed(m_functionColor1));
    settings.setValue(QStringLiteral("func_c1_green"), qGreen(m_functionColor1));
    settings.setValue(QStringLiteral("func_c1_blue"), qBlue(m_functionColor1));
    settings.setValue(QStringLiteral("func_c2_red"), qRed(m_functionColor2));
    settings.setValue(QStringLiteral("func_c2_green"), qGreen(m_functionColor2));
    settings.setValue(QStringLiteral("func_c2_blue"), qBlue(m_functionColor2));
    settings.setValue(QStringLiteral("func_winkel"), m_winkel);
    settings.setValue(QStringLiteral("func_symfill"), int(m_symFill));
    settings.setValue(QStringLiteral("func_symrah"), int(m_symRah));
    settings.setValue(QStringLiteral("customRot"), m_customAngle);
    settings.setValue(QStringLiteral("FontSize"), m_fontSize);
    settings.setValue(QStringLiteral("FontBold"), int(m_fontBold));
    settings.setValue(QStringLiteral("FontItalic"), int(m_fontItalic));
    settings.setValue(QStringLiteral("FontUnderline"), int(m_fontUnderline));
    settings.setValue(QStringLiteral("FontFamily"), m_fontFamily);
    settings.endGroup();
    settings.sync();
}

QPen PaintSettings::pen() const
{
    if (marksArea(m_tool))
        return QPen(QBrush(Qt::gray), 3, Qt::DashLine);
    // A width of 0, which a stored 0.5 truncates to, makes a cosmetic pen that is still one pixel
    // wide.
    return QPen(QBrush(QColor::fromRgba(m_color)), m_lineWidth, penStyle());
}

QBrush PaintSettings::brush() const
{
    return styledBrush(QColor::fromRgba(m_color), brushStyle());
}

QBrush PaintSettings::styledBrush(const QColor &color, Qt::BrushStyle style)
{
    // A gradient style needs a gradient: from the colour to the colour fully transparent, over
    // the shape it fills.
    std::unique_ptr<QGradient> gradient;
    switch (style) {
    case Qt::LinearGradientPattern:
        gradient = std::make_unique<QLinearGradient>(0, 0, 1, 1);
        break;
    case Qt::RadialGradientPattern:
        gradient = std::make_unique<QRadialGradient>(0.5, 0.5, 0.5);
        break;
    case Qt::ConicalGradientPattern:
        gradient = std::make_unique<QConicalGradient>(0.5, 0.5, 0);
        break;
    default:
        return QBrush(color, style);
    }
    QColor clear = color;
    clear.setAlpha(0);
    // Makes the coordinates above fractions of the filled shape's bounding box: 0.5, 0.5 is its
    // centre and 0, 0 to 1, 1 its diagonal.
    gradient->setCoordinateMode(QGradient::ObjectBoundingMode);
    gradient->setColorAt(0, color);
    gradient->setColorAt(1, clear);
    return QBrush(*gradient);
}

Qt::BrushStyle PaintSettings::brushStyle() const
{
    if (m_tool == Fill)
        return Qt::SolidPattern;
    if (marksArea(m_tool))
        return Qt::NoBrush;
    // Lets through solid (1), Dense6Pattern (7), the hatches (9 to 14) and the gradients (15 to
    // 17); other numbers, such as 8 or 24, give no brush.
    const bool passes = m_brushStyle == 1 || m_brushStyle == 7
        || (m_brushStyle >= 9 && m_brushStyle <= 17);
    return passes ? Qt::BrushStyle(m_brushStyle) : Qt::NoBrush;
}

Qt::PenStyle PaintSettings::penStyle() const
{
    if (drawsSolid(m_tool))
        return Qt::SolidLine;
    // 1 is SolidLine already and needs no entry; 6, a custom dash, and numbers outside the enum
    // also end up solid.
    const bool passes = m_penStyle == 0 || (m_penStyle >= 2 && m_penStyle <= 5);
    return passes ? Qt::PenStyle(m_penStyle) : Qt::SolidLine;
}

QFont PaintSettings::font() const
{
    QFont font(m_fontFamily);
    const int pixelSize = int(m_fontSize);
    // QFont takes only pixel sizes above 0; a size such as 0.5 truncates to 0 and leaves the
    // font's default size.
    if (pixelSize > 0)
        font.setPixelSize(pixelSize);
    font.setItalic(m_fontItalic);
    font.setUnderline(m_fontUnderline);
    font.setWeight(m_fontBold ? QFont::Bold : QFont::Normal);
    return font;
}

QByteArray PaintSettings::patternRecord() const
{
    QByteArray bytes = record(PatternRecordSize, 4);
    put(bytes, 8, quint8(m_muster));
    put(bytes, 16, 1.0f);
    putRgb(bytes, 20, m_functionColor1);
    // Passed as a double, so it fills bytes 32 to 39 and PatternRecordSize has to be at least 40.
    put(bytes, 32, m_cornerRadius);
    return bytes;
}

QByteArray PaintSettings::frameRecord() const
{
    QByteArray bytes = record(FrameRecordSize, 6);
    put(bytes, 8, quint8(m_rahmen));
    put(bytes, 12, 1.0f);
    putRgb(bytes, 16, m_functionColor1);
    putRgb(bytes, 28, m_functionColor2);
    // Two doubles end this record, at 40 to 47 and 48 to 55, so FrameRecordSize has to be at least
    // 56.
    put(bytes, 40, m_cornerRadius);
    put(bytes, 48, m_frameWidth);
    return bytes;
}

QByteArray PaintSettings::symbolRecord() const
{
    QByteArray bytes = record(SymbolRecordSize, 8);
    put(bytes, 8, quint8(m_symbol));
    // Bit 0 is m_symFill and bit 1 is m_symRah: both set gives 3, only the second gives 2.
    put(bytes, 9, quint8((m_symFill ? 1 : 0) + (m_symRah ? 2 : 0)));
    put(bytes, 16, 1.0f);
    // Narrowed to float because the colour begins at 24: a double written at 20 would run to 27
    // and be partly overwritten.
    put(bytes, 20, float(m_winkel));
    // The colours are in the opposite order to frameRecord(): the second comes first here.
    putRgb(bytes, 24, m_functionColor2);
    putRgb(bytes, 36, m_functionColor1);
    return bytes;
}

void PaintSettings::setTool(int) {}

void PaintSettings::setWinkel(double) {}
