/*
 * Emits update with the stored rectangle each time the timer fires.
 */
#include "view/elements/repaintuhr.h"

RepaintUhr::RepaintUhr(QObject *parent) : QTimer(parent)
{
    connect(this, &QTimer::timeout, this, &RepaintUhr::processRepaint);
}

void RepaintUhr::processRepaint()
{
    emit update(m_rect);
}
