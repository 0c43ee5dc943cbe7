/*
 * Emits its signal on a mouse press before the base class hides the splash screen.
 */
#include "service/customsplashscreen.h"

CustomSplashScreen::CustomSplashScreen(const QPixmap &pixmap, Qt::WindowFlags flags)
    : QSplashScreen(pixmap, flags)
{
}

void CustomSplashScreen::mousePressEvent(QMouseEvent *event)
{
    emit notifySplashClosed();
    QSplashScreen::mousePressEvent(event);
}
