/*
 * Rebuilds a scroll bar's style option from its public getters, since QScrollBar's own
 * initStyleOption() is protected, and gets the part's rectangle in the bar's coordinates.
 */
#include "scrollbarpart.h"

#include <QScrollBar>
#include <QStyleOptionSlider>

QRect scrollBarPart(const QScrollBar *bar, QStyle::SubControl part)
{
    QStyleOptionSlider option;
    option.initFrom(bar);
    option.subControls = QStyle::SC_All;
    option.orientation = bar->orientation();
    if (bar->orientation() == Qt::Horizontal)
        option.state |= QStyle::State_Horizontal;
    option.minimum = bar->minimum();
    option.maximum = bar->maximum();
    // Position and value differ while the thumb is dragged with tracking off.
    option.sliderPosition = bar->sliderPosition();
    option.sliderValue = bar->value();
    option.singleStep = bar->singleStep();
    option.pageStep = bar->pageStep();
    option.upsideDown = bar->invertedAppearance();
    return bar->style()->subControlRect(QStyle::CC_ScrollBar, &option, part, bar);
}
