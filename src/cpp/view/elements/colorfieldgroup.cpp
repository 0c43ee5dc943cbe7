/*
 * Keeps one colour in step with up to three fields, any of which may be missing. The component
 * setters change the colour and redraw the fields without committing them; setColor() commits
 * every member, notifyOthers() all but those of one kind. While the colour is invalid, refresh()
 * leaves the fields untouched.
 */
#include "view/elements/colorfieldgroup.h"

#include "view/elements/gfeld.h"

#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace {

double component(double value)
{
    return std::clamp(value, 0.0, 1.0);
}

void showComponent(GFeld *field, double value)
{
    if (!field)
        return;
    // Bits 8 to 15 hold the number of decimals: 0x0302 gives 3, so 0.5 is shown as "0,500".
    const int decimals = (field->value<qint32>(GFeld::ValueDescriptor + 8) >> 8) & 0xff;
    // The decimal comma of the field conversion, whatever the desktop's locale.
    field->setInputText(QString::number(value, 'f', decimals).replace(QLatin1Char('.'), QLatin1Char(',')));
}

} // namespace

void ColorFieldGroup::addMember(GFeld *field)
{
    if (!field)
        return;
    if (field->kind() == GFeld::RedKind)
        red = field;
    else if (field->kind() == GFeld::GreenKind)
        green = field;
    else
        blue = field;
}

void ColorFieldGroup::setColor(const QColor &newColor)
{
    color = newColor;
    // Comes before the loop so that the members already show the new components when they commit.
    refresh();
    for (GFeld *member : {red, green, blue}) {
        if (!member)
            continue;
        member->setSendAgain(true);
        member->commitInput();
    }
}

void ColorFieldGroup::setRed(double value)
{
    // An invalid colour starts from black, so a first red of 0.5 leaves green and blue at 0.
    if (!color.isValid())
        color = Qt::black;
    color.setRedF(component(value));
    refresh();
}

void ColorFieldGroup::setGreen(double value)
{
    if (!color.isValid())
        color = Qt::black;
    color.setGreenF(component(value));
    refresh();
}

void ColorFieldGroup::setBlue(double value)
{
    if (!color.isValid())
        color = Qt::black;
    color.setBlueF(component(value));
    refresh();
}

void ColorFieldGroup::notifyOthers(quint8 kind)
{
    for (GFeld *member : {red, green, blue}) {
        if (!member || member->kind() == kind)
            continue;
        member->setSendAgain(true);
        member->commitInput();
    }
}

void ColorFieldGroup::refresh()
{
    if (!color.isValid())
        return;
    showComponent(red, color.redF());
    showComponent(green, color.greenF());
    showComponent(blue, color.blueF());
    // The red field's palette, or a default one without it, is the base for all members, so their
    // other palette roles become the same too.
    QWidget *first = red ? red->inputWidget() : nullptr;
    QPalette palette = first ? first->palette() : QPalette();
    palette.setColor(QPalette::Base, color);
    palette.setColor(QPalette::Text, textColor());
    for (GFeld *member : {red, green, blue})
        if (member && member->inputWidget())
            member->inputWidget()->setPalette(palette);
}

QColor ColorFieldGroup::textColor() const
{
    return color.lightnessF() < 0.5 ? QColor(Qt::white) : QColor(Qt::black);
}
