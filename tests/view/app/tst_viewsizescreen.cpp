// The program's view against the room its windows need: a form window larger than the size the
// program's window record gave the view makes the view grow until the form fits, so nothing
// scrolls; a window larger than the screen lets the view stop at the screen, and only then does
// the window area scroll. On the test's own X server, with screenshots in the build folder.
#include "krstest.h"

#include "formfieldrecords.h"
#include "formkindrecords.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"
#include "xvfbform.h"

#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/forms/framewidget.h"

#include <QApplication>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>

namespace {

constexpr qint32 Window = 5;
constexpr qint32 Huge = 6;
// The size of the program's window record that the test server sends, in millimetres.
constexpr double ViewWidthMm = 120.0;
constexpr double ViewHeightMm = 80.0;

QList<QByteArray> formRecords(qint32 window, double widthMm, double heightMm)
{
    QList<QByteArray> records = FormFieldRecords::formWindow(window, "Auftrag", widthMm, heightMm);
    FormKindRecords::LayoutShape shape;
    shape.layevnr = 1;
    shape.window = window;
    shape.grox = 1;
    shape.groy = 1;
    records.append(FormKindRecords::layout(shape));
    for (int i = 0; i < 6; ++i) {
        FormKindRecords::Place place;
        place.window = window;
        place.layout = 1;
        place.evsub = 10 + i;
        place.mm = QRectF(0, 0, 20, 8);
        records.append(FormKindRecords::rect(place, i % 2 ? QColor(30, 140, 60) : QColor(200, 90, 20)));
    }
    records.append(FormFieldRecords::showAll());
    return records;
}

QScrollArea *windowArea(NetworkAppViewDefault *view)
{
    return view->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly);
}

bool scrolls(const QScrollArea *area)
{
    return area->horizontalScrollBar()->maximum() > 0 || area->verticalScrollBar()->maximum() > 0;
}

} // namespace

class TstViewSizeScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void viewGrowsToItsWindowsMinimum();
    void windowLargerThanTheScreenScrollsInTheView();

private:
    XvfbForm m_form{Window, QStringLiteral("viewsize")};
};

void TstViewSizeScreen::initTestCase()
{
    m_form.open(formRecords(Window, 160.0, 120.0));
}

void TstViewSizeScreen::cleanupTestCase()
{
    m_form.close();
}

void TstViewSizeScreen::viewGrowsToItsWindowsMinimum()
{
    NetworkAppViewDefault *view = m_form.view();
    GlobalContext *context = m_form.login()->context();
    QWidget *window = view->windows().value(Window);
    QVERIFY(window);
    QTRY_VERIFY_WITH_TIMEOUT(window->isVisible() && view->isVisible(), 30000);
    const QSize needed = window->minimumSizeHint();
    QVERIFY2(needed.width() > context->mmToPixelX(ViewWidthMm) && needed.height() > context->mmToPixelY(ViewHeightMm),
             "the window record's size already holds the form");

    QTRY_VERIFY_WITH_TIMEOUT(window->width() >= needed.width() && window->height() >= needed.height(), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(view->width() >= window->width() && view->height() >= window->height(), 30000);
    QScrollArea *area = windowArea(view);
    QVERIFY(area);
    QTRY_VERIFY_WITH_TIMEOUT(!scrolls(area), 30000);
    QVERIFY(!area->horizontalScrollBar()->isVisible() && !area->verticalScrollBar()->isVisible());
    FrameWidget *form = m_form.frame();
    QVERIFY(!form->horizontalScrollBar()->isVisible() && !form->verticalScrollBar()->isVisible());

    // The server learns the view's new size.
    const auto reportedWidth = [this] {
        const QList<QByteArray> reports = m_form.login()->session->receivedOf('e', 3);
        return reports.isEmpty() ? 0.0 : TestRecords::field<double>(reports.last(), 48);
    };
    QTRY_VERIFY_WITH_TIMEOUT(reportedWidth() >= context->pixelToMmX(needed.width()), 30000);
    QVERIFY(m_form.keepScreenshot(QStringLiteral("grown")));
}

void TstViewSizeScreen::windowLargerThanTheScreenScrollsInTheView()
{
    NetworkAppViewDefault *view = m_form.view();
    m_form.login()->session->sendRecords(formRecords(Huge, 3000.0, 2000.0));
    QTRY_VERIFY_WITH_TIMEOUT(view->windows().contains(Huge) && view->windows().value(Huge)->isVisible(), 30000);
    QScrollArea *area = windowArea(view);
    QTRY_VERIFY_WITH_TIMEOUT(scrolls(area), 30000);
    const QSize screen = view->screen()->availableGeometry().size();
    QVERIFY2(view->width() <= screen.width() && view->height() <= screen.height(),
             qPrintable(QStringLiteral("view %1 x %2 on a screen of %3 x %4")
                            .arg(view->width())
                            .arg(view->height())
                            .arg(screen.width())
                            .arg(screen.height())));
    QVERIFY(m_form.keepScreenshot(QStringLiteral("screen_full")));
}

KRS_TEST_MAIN_XVFB(TstViewSizeScreen)

#include "tst_viewsizescreen.moc"
