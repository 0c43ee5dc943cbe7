#include "view/elements/popupwidget.h"

#include <QMouseEvent>

PopupWidget::PopupWidget(QWidget *window)
    : QDialog(window, Qt::Dialog | Qt::FramelessWindowHint)
{
    setWindowModality(Qt::WindowModal);
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PopupWidget::showPopup()
{
    show();
    raise();
    if (m_content) {
        m_content->show();
        m_content->setFocus(Qt::PopupFocusReason);
    }
}

void PopupWidget::dateChosen(QDate date)
{
    Q_UNUSED(date)
    hide();
    if (m_content)
        m_content->hide();
}

void PopupWidget::mousePressEvent(QMouseEvent *event)
{
    // The picker itself takes its own presses; this one lay beside it.
    hide();
    if (m_content)
        m_content->hide();
    event->accept();
}
