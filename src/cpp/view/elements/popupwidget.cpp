#include "view/elements/popupwidget.h"

#include <QMouseEvent>
#include <QPainter>
#include <QScreen>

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
    // Without a compositing manager a transparent window shows black: the popup paints what it
    // covers itself, taken from the screen before it opens (or, where the screen cannot be read,
    // from its window's own picture).
    const QRect area = geometry();
    QScreen *screen = parentWidget() ? parentWidget()->screen() : nullptr;
    m_beneath = screen ? screen->grabWindow(0, area.x() - screen->geometry().x(),
                                            area.y() - screen->geometry().y(), area.width(), area.height())
                       : QPixmap();
    if (m_beneath.isNull() && parentWidget()) {
        QWidget *window = parentWidget()->window();
        m_beneath = window->grab().copy(QRect(window->mapFromGlobal(area.topLeft()), area.size()));
    }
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

void PopupWidget::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.fillRect(event->rect(), Qt::transparent);
    if (!m_beneath.isNull())
        painter.drawPixmap(event->rect(), m_beneath, event->rect());
}
