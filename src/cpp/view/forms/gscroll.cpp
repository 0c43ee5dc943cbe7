/*
 * Turns a server record into a scroll bar by scaling its lengths and cutting them to int, then
 * traces the bar's movements to the debug output.
 */
#include "view/forms/gscroll.h"

#include <QDebug>

#include <cmath>
#include <limits>

namespace {

constexpr int MakeFlag = 8;
constexpr int OrientationFlags = 9;
constexpr int Value = 16;
constexpr int PageStep = 24;
constexpr int Maximum = 32;

// The integer part of a length from the wire, held within int; not a number gives 0.
int toInt(double value)
{
    // Tested before the cast, because converting a double outside int's range is undefined
    // behaviour.
    if (!std::isfinite(value))
        return std::isnan(value) ? 0 : value > 0 ? std::numeric_limits<int>::max() : std::numeric_limits<int>::min();
    if (value >= double(std::numeric_limits<int>::max()))
        return std::numeric_limits<int>::max();
    if (value <= double(std::numeric_limits<int>::min()))
        return std::numeric_limits<int>::min();
    return int(value);
}

} // namespace

GScroll::GScroll(const ZWQbcgscroll &record, QWidget *parent) : QScrollBar(parent), m_record(record)
{
    setOrientation((m_record.value<quint8>(OrientationFlags) & 0x01) ? Qt::Horizontal : Qt::Vertical);
    // The range goes in before the value, because setValue clamps to the range in force: under
    // Qt's default of 0 to 99, a value of 150 would be stored as 99.
    setRange(0, toInt(m_scale * m_record.value<double>(Maximum)));
    setPageStep(toInt(m_scale * m_record.value<double>(PageStep)));
    setValue(toInt(m_scale * m_record.value<double>(Value)));
    // Connected after the record is applied, so the initial value leaves no trace line.
    connect(this, &QScrollBar::valueChanged, this, &GScroll::processValueChanged);
    connect(this, &QScrollBar::sliderMoved, this, &GScroll::processSliderMoved);
    connect(this, &QScrollBar::sliderReleased, this, &GScroll::processSliderReleased);
}

GScroll::~GScroll() = default;

bool GScroll::makesScrollBar(const ZWQobject &record)
{
    // Byte 8 has this meaning in g/24 records, hence the test of the record kind first.
    return record.cmgr() == 'g' && record.cmd() == 24 && record.value<quint8>(MakeFlag) == 1;
}

void GScroll::processValueChanged(int newValue)
{
    qDebug() << "slider value changed to" << newValue;
}

void GScroll::processSliderMoved(int newValue)
{
    qDebug() << "slider moved to" << newValue;
}

void GScroll::processSliderReleased()
{
    qDebug() << "slider released";
}
