#pragma once

#include <QSplashScreen>

// The splash screen an application instance keeps; tells its owner when the user clicks it
// away.
class CustomSplashScreen : public QSplashScreen
{
    Q_OBJECT

public:
    explicit CustomSplashScreen(const QPixmap &pixmap = QPixmap(), Qt::WindowFlags flags = {});

signals:
    void notifySplashClosed();

protected:
    void mousePressEvent(QMouseEvent *event) override;
};
