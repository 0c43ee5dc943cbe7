/*
 * Turns the plain QTimer time-out into two signals carrying the stored id, the second with the
 * message too.
 */
#include "utilitys/timeouttimer.h"

TimeoutTimer::TimeoutTimer(const QVariant &id, QObject *parent) : QTimer(parent), m_id(id)
{
    connect(this, &QTimer::timeout, this, &TimeoutTimer::processTimeout);
}

TimeoutTimer::~TimeoutTimer()
{
    m_id.clear();
    m_message.clear();
}

void TimeoutTimer::processTimeout()
{
    emit timeout(m_id);
    emit timeoutWithMessage(m_id, m_message);
}

void TimeoutTimer::setTimeoutValue(const QVariant &value)
{
    // Replaces the id; the timer's interval stays as it is.
    m_id = value;
}
