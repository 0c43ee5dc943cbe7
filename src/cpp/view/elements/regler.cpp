/*
 * Maps integer slider positions to real values through m_scale, a power of ten. A moved slider
 * passes through processConvertToRealValue, which announces a number and its text when untyped, or
 * runs the position through the field conversion when typed. setValueText goes the opposite way,
 * from field text to position. A conversion that fails at any step ends the call with no signal
 * and no new position.
 */
#include "view/elements/regler.h"

#include "utilitys/krsglobals.h"

#include "zwcc.h"
#include "zwcpy.h"

#include <QByteArray>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>
#include <limits>
#include <cstring>

namespace {

// Positions beyond int are not a slider's.
int toPosition(double value)
{
    // NaN and infinity become 0. The clamp comes before the cast because converting a double
    // outside the range of int is undefined.
    if (!std::isfinite(value))
        return 0;
    return int(std::clamp(value, double(std::numeric_limits<int>::min()),
                          double(std::numeric_limits<int>::max())));
}

// A format of 0x0250 gives type P with 2 decimals; a negative length becomes 0.
ZwccField fieldOf(const Regler::Descriptor &descriptor)
{
    ZwccField field{};
    field.position = 1;
    field.length = quint32(std::max(0, descriptor.length));
    field.type = char(descriptor.format & 0xff);
    field.decimals = static_cast<signed char>((descriptor.format >> 8) & 0xff);
    return field;
}

ZwccField plain(char type, quint32 length, int decimals)
{
    ZwccField field{};
    field.position = 1;
    field.length = length;
    field.type = type;
    field.decimals = static_cast<signed char>(decimals);
    return field;
}

// One step of a conversion chain between two buffers; false when the library refuses.
bool convert(ZwccField from, const QByteArray &source, ZwccField to, QByteArray &target)
{
    // The target is sized here from the wanted length, so callers may pass an empty array.
    target = QByteArray(int(to.length), ' ');
    return zwccConvertChecked(&from, &to, source.constData(), size_t(source.size()), target.data(),
                              size_t(target.size()))
        == 0;
}

constexpr int MaxFieldLength = 4096;

} // namespace

Regler::Regler(int decimals, QWidget *parent) : QSlider(Qt::Horizontal, parent)
{
    // Two decimals give a scale of 100, so 1.25 sits at position 125. The cap is 9 because 10 to
    // the 10th no longer fits an int.
    m_scale = decimals > 0 ? std::pow(10.0, std::min(decimals, 9)) : 1.0;
    init();
}

Regler::Regler(const Descriptor &field, const Descriptor &second, QWidget *parent)
    : QSlider(Qt::Horizontal, parent), m_typed(true), m_field(field), m_second(second)
{
    const int d = fieldDecimals();
    m_scale = d >= 1 ? std::pow(10.0, std::min(d, 9)) : 1.0;
    // These lengths size the conversion buffers, so they are limited before any conversion runs.
    m_field.length = std::clamp(m_field.length, 0, MaxFieldLength);
    m_second.length = std::clamp(m_second.length, 0, MaxFieldLength);
    init();
}

void Regler::init()
{
    // Runs after m_scale is set, since calculateSteps reads it.
    connect(this, &QSlider::valueChanged, this, &Regler::processConvertToRealValue);
    calculateSteps();
}

void Regler::setRealRange(double minimum, double maximum)
{
    setRange(toPosition(std::round(minimum * m_scale)), toPosition(std::round(maximum * m_scale)));
    calculateSteps();
}

void Regler::setRealValue(double value)
{
    // setValue confines the position to the current range, so setRealRange has to come first.
    setValue(toPosition(value * m_scale));
}

void Regler::calculateSteps()
{
    // A page is ten whole units: 1000 positions at scale 100.
    setPageStep(toPosition(m_scale * 10));
    setSingleStep(1);
}

void Regler::processConvertToRealValue(int position)
{
    if (!m_typed) {
        const double x = position / m_scale;
        // Six significant digits with a decimal comma: 1.25 gives "1,25", 12345.67 gives
        // "12345,7".
        QString text = QString::number(x, 'g', 6);
        text.replace(QLatin1Char('.'), QLatin1Char(','));
        emit notifyValueChanged(x);
        emit notifyValueString(text);
        return;
    }
    // The position enters the conversion as an 8-byte integer whose decimals are implied by the
    // descriptor, not stored in it.
    const qint64 raw = position;
    QByteArray number(8, '\0');
    std::memcpy(number.data(), &raw, sizeof raw);
    const ZwccField field = fieldOf(m_field);
    QByteArray text;
    // Type T needs intermediate formats and passes through m_second; setValueText runs the same
    // chain backwards, so the two must change together.
    if (typeLetter() == 'T') {
        QByteArray hours;
        QByteArray minutes;
        if (!convert(plain('P', 8, 2), number, plain('H', 6, 2), hours)
            || !convert(plain('H', 6, 2), hours, plain('s', 2, 0), minutes)
            || !convert(fieldOf(m_second), minutes.leftJustified(m_second.length, ' '), field, text))
            return;
    } else if (!convert(plain('P', 8, fieldDecimals()), number, field, text)) {
        return;
    }
    emit notifyValueString(krsGlobals::readTextField(text.constData(), text.size()));
}

void Regler::setValueText(const QString &value)
{
    if (!m_typed || m_field.length <= 0)
        return;
    const QByteArray bytes = krsGlobals::toServerBytes(value);
    QByteArray source(m_field.length, ' ');
    cpy(source.data(), source.size(), bytes.constData(), bytes.size());
    const ZwccField field = fieldOf(m_field);
    QByteArray number;
    if (typeLetter() == 'T') {
        QByteArray second;
        QByteArray minutes;
        QByteArray hours;
        if (!convert(field, source, fieldOf(m_second), second)
            || !convert(plain('s', 2, 0), second.left(2), plain('H', 6, 2), hours)
            || !convert(plain('H', 6, 2), hours, plain('P', 8, 2), number))
            return;
    } else if (!convert(field, source, plain('P', 8, fieldDecimals()), number)) {
        return;
    }
    qint64 raw = 0;
    // The last conversion always targets 8 bytes, which is what this copy reads.
    std::memcpy(&raw, number.constData(), sizeof raw);
    // A changed position emits valueChanged and so announces the text again; an unchanged one
    // stays silent.
    setValue(toPosition(double(raw)));
}

void Regler::mousePressEvent(QMouseEvent *event)
{
    QSlider::mousePressEvent(event);
    // QSlider may ignore a press; accepting it afterwards keeps it from reaching the parent.
    event->accept();
    emit mousePressed();
}

void Regler::mouseMoveEvent(QMouseEvent *event)
{
    QSlider::mouseMoveEvent(event);
    event->accept();
}

void Regler::mouseReleaseEvent(QMouseEvent *event)
{
    QSlider::mouseReleaseEvent(event);
    event->accept();
    emit mouseReleased();
}
