#include "screenshots.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QTest>
#include <QWidget>

namespace {

// Sees whether any widget of one window painted. One paint of a window paints every widget that
// waited for it and puts the window onto the screen before the event loop goes on.
class WindowPaints : public QObject
{
public:
    explicit WindowPaints(QWidget *window)
        : m_window(window)
    {
        QCoreApplication::instance()->installEventFilter(this);
    }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && watched->isWidgetType()
            && static_cast<QWidget *>(watched)->window() == m_window)
            m_painted = true;
        return false;
    }

private:
    QWidget *m_window;
    bool m_painted = false;
};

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

bool waitForRepaint(QWidget *window)
{
    WindowPaints paints(window);
    return QTest::qWaitFor([&paints] { return paints.painted(); }, 30000);
}

bool keepRepainted(QWidget *window, const QString &name)
{
    return waitForRepaint(window) && keep(window, name);
}

bool keepWidget(QWidget *window, const QString &name)
{
    return save(window->grab(), name);
}

} // namespace Screenshots
