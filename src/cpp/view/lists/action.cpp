#include "view/lists/action.h"

#include <QIcon>

Action::Action(QObject *parent) : QAction(parent)
{
    connect(this, &QAction::triggered, this, &Action::processTriggered);
}

Action::Action(const QIcon &icon, const QString &text, QObject *parent) : QAction(icon, text, parent)
{
    connect(this, &QAction::triggered, this, &Action::processTriggered);
}

Action::~Action() = default;

void Action::setButtonState(int state)
{
    m_checkedState = state == 2;
    if (state == 3)
        setEnabled(false);
    setChecked(m_checkedState);
}

void Action::processTriggered()
{
    emit sendData(data());
}
