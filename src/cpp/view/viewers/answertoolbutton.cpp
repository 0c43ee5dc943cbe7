/*
 * Passes the button's own clicked, pressed, released and toggled signals on with m_answer
 * attached, through one slot for each signal connected in the constructor.
 */
#include "view/viewers/answertoolbutton.h"

AnswerToolButton::AnswerToolButton(QWidget *parent) : QToolButton(parent)
{
    connect(this, &QToolButton::clicked, this, &AnswerToolButton::buttonClicked);
    connect(this, &QToolButton::pressed, this, &AnswerToolButton::buttonPressed);
    connect(this, &QToolButton::released, this, &AnswerToolButton::buttonReleased);
    connect(this, &QToolButton::toggled, this, &AnswerToolButton::buttonToggeled);
}

void AnswerToolButton::buttonClicked(bool checked)
{
    emit sendAnswerOnClick(m_answer, checked);
}

void AnswerToolButton::buttonPressed()
{
    emit sendAnswerOnPress(m_answer);
}

void AnswerToolButton::buttonReleased()
{
    emit sendAnswerOnRelease(m_answer);
}

void AnswerToolButton::buttonToggeled(bool checked)
{
    // Qt emits toggled only when the checked state changes, so a button that is not checkable
    // never sends this answer.
    emit sendAnswerOnToggle(m_answer, checked);
}
