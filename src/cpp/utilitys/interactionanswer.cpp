/*
 * Stores one input field; limits count as present only after setLimits.
 */
#include "utilitys/interactionanswer.h"

InteractionAnswer::InteractionAnswer(const QString &caption, int kind, const QVariant &value,
                                     const QString &text)
    : m_value(value), m_caption(caption), m_text(text), m_kind(kind)
{
}

void InteractionAnswer::setLimits(const QVariant &limit1, const QVariant &limit2)
{
    m_limit1 = limit1;
    m_limit2 = limit2;
    // Set even if both limits are null variants.
    m_hasLimits = true;
}
