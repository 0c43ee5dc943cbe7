/*
 * Clicks on a shown splash screen and checks that it reports the click and then disappears.
 */
#include "krstest.h"

#include "service/customsplashscreen.h"

#include <QPixmap>
#include <QSignalSpy>

class TstCustomSplashScreen : public QObject
{
    Q_OBJECT

private slots:
    void clickClosesAndNotifies();
};

void TstCustomSplashScreen::clickClosesAndNotifies()
{
    QPixmap pixmap(120, 60);
    pixmap.fill(Qt::darkBlue);
    CustomSplashScreen splash(pixmap);
    QSignalSpy closed(&splash, &CustomSplashScreen::notifySplashClosed);
    splash.show();
    QVERIFY(QTest::qWaitForWindowExposed(&splash));
    QTest::mouseClick(&splash, Qt::LeftButton, Qt::NoModifier, QPoint(10, 10));
    // Compared without waiting: the signal must be emitted while the click is handled, whereas
    // hiding may take further events.
    QCOMPARE(closed.count(), 1);
    QTRY_VERIFY(!splash.isVisible());
}

KRS_TEST_MAIN(TstCustomSplashScreen)
#include "tst_customsplashscreen.moc"
