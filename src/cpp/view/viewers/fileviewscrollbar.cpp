/*
 * Restores the stored range whenever rangeChanged reports a different one, so a range set from
 * outside does not last.
 */
#include "view/viewers/fileviewscrollbar.h"

FileViewScrollBar::FileViewScrollBar(QWidget *parent) : QScrollBar(Qt::Vertical, parent)
{
    setSingleStep(1);
    setRange(0, 0);
    connect(this, &QScrollBar::rangeChanged, this, &FileViewScrollBar::rangeDidChange);
}

void FileViewScrollBar::setFixedRange(int maximum)
{
    m_maximum = qMax(0, maximum);
    setRange(0, m_maximum);
}

void FileViewScrollBar::setFixedPageStep(int step)
{
    setPageStep(step);
}

void FileViewScrollBar::rangeDidChange(int minimum, int maximum)
{
    // The setRange below signals again, now with matching values, which ends the recursion.
    if (minimum != 0 || maximum != m_maximum)
        setRange(0, m_maximum);
}
