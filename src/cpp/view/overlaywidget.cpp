/*
 * Draws a half-transparent grey layer over the parent while m_veil is set; showVeil and hideVeil
 * switch the flag and the visibility together.
 */
#include "view/overlaywidget.h"

#include <QPainter>
#include <QPalette>

OverlayWidget::OverlayWidget(GlobalContext *context, QWidget *parent)
    : QWidget(parent)
    , m_context(context)
{
    setMouseTracking(true);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    QPalette transparent = palette();
    // Every colour role is cleared, so the overlay's palette adds no colour of its own over the
    // parent.
    for (int role = 0; role < QPalette::NColorRoles; ++role)
        transparent.setColor(QPalette::ColorRole(role), Qt::transparent);
    setPalette(transparent);
    hide();
}

void OverlayWidget::showVeil()
{
    m_veil = true;
    if (parentWidget())
        setGeometry(parentWidget()->rect());
    // Siblings created or raised later would otherwise lie above the veil.
    raise();
    show();
    update();
}

void OverlayWidget::hideVeil()
{
    m_veil = false;
    hide();
    update();
}

void OverlayWidget::paintEvent(QPaintEvent *)
{
    if (!m_veil)
        return;
    // The parent may have grown since the veil was shown.
    if (parentWidget() && geometry() != parentWidget()->rect())
        setGeometry(parentWidget()->rect());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillRect(rect(), QColor(100, 100, 100, 100));
}
