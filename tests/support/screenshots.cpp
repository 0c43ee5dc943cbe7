#include "screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QWidget>

namespace {

bool save(const QPixmap &shot, const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return !shot.isNull() && shot.save(folder + QLatin1Char('/') + name + QStringLiteral(".png"));
}

} // namespace

namespace Screenshots {

bool keep(QWidget *window, const QString &name)
{
    QPixmap shot = QGuiApplication::platformName() == QLatin1String("xcb") && window->screen()
                       ? window->screen()->grabWindow(0)
                       : window->grab();
    if (shot.isNull())
        shot = window->grab();
    return save(shot, name);
}

bool keepWidget(QWidget *window, const QString &name)
{
    return save(window->grab(), name);
}

} // namespace Screenshots
