// A list window under the keyboard of a real X server: the person clicks a row and presses the
// row keys; no frame wanders off the marked row, and Return reports no other row.
#include "krstest.h"

#include "listtestrecords.h"
#include "screeninput.h"
#include "screenshots.h"
#include "shownlistwindow.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "service/globalcontext.h"
#include "view/app/networkappviewdefault.h"
#include "view/lists/listfields.h"
#include "view/lists/sortfiltermodel.h"
#include "view/lists/tableview.h"
#include "view/lists/zwqtablemodel.h"

#include <QImage>
#include <QPointer>
#include <QSignalSpy>

#include <memory>

using ListTestRecords::Column;
using TestRecords::field;

namespace {

constexpr quint32 Window = 72;
constexpr int Rows = 5;

QList<Column> columns()
{
    return {{"Nr", 'E', 6, 0, 2}, {"Datum", 'D', 10, 24.0}, {"Name", 'X', 16}, {"Betrag", 'E', 8, 0, 2}};
}

QStringList row(int i)
{
    return {QString::number(i), QStringLiteral("0%1.02.2020").arg(i + 1), QStringLiteral("Kunde %1").arg(i),
            QString::number(100 * i)};
}

QList<QByteArray> rowEventsOf(const TestServerSession &server)
{
    QList<QByteArray> events;
    for (const QByteArray &event : server.receivedOf('e', 2))
        if (field<quint32>(event, 8) == Window)
            events.append(event);
    return events;
}

} // namespace

class TstListKeysScreen : public QObject
{
    Q_OBJECT

private slots:
    void rowKeysLeaveTheMarkedRowAsItIs();
};

// The row keys moved a thin frame away from the marked row, and Return answered for the framed
// row while the mark stayed on the clicked one.
void TstListKeysScreen::rowKeysLeaveTheMarkedRowAsItIs()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestKeyboard &keyboard = screen.keyboard();
    qRegisterMetaType<bcallTyp>();
    TestServerLogin login;
    login.context()->loadModels();
    QVERIFY(login.startProgramInView());
    QPointer<NetworkAppViewDefault> view = login.view();
    QTRY_VERIFY(view->isVisible());
    TestServerSession *server = login.session;

    QList<QStringList> rows;
    for (int i = 0; i < Rows; ++i)
        rows.append(row(i));
    const QList<QByteArray> records = ShownListWindow::records(Window, columns(), rows);
    for (const QByteArray &record : records)
        server->sendRecord(record);
    TableView *list = login.shownList(Window, Rows);
    QVERIFY(list);

    const auto rowPicture = [list](int r) {
        const QRect first = list->visualRect(list->filterModel()->index(r, 0));
        const QRect last = list->visualRect(list->filterModel()->index(r, columns().size() - 1));
        return list->viewport()->grab(first.united(last).intersected(list->viewport()->rect())).toImage();
    };
    int events = rowEventsOf(*server).size();
    screen.click(list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(1, 2)).center()), 50);
    QTRY_COMPARE_WITH_TIMEOUT(rowEventsOf(*server).size(), events + 1, 30000);
    QTRY_VERIFY(list->hasFocus());
    QTest::qWait(100);
    const QImage clicked = rowPicture(1);
    const QImage below = rowPicture(2);
    // The current row is framed in its text colour, which stands out from the marked row.
    const QColor frame = clicked.pixelColor(1, clicked.height() / 2);
    const QColor markedText = login.context()->colorModel().color(-98);
    QVERIFY2(qAbs(frame.red() - markedText.red()) + qAbs(frame.green() - markedText.green())
                     + qAbs(frame.blue() - markedText.blue()) <= 24,
             qPrintable(frame.name() + QStringLiteral(" for ") + markedText.name()));
    QSignalSpy sent(list, &TableView::sendEvent);
    QVERIFY(keyboard.tap("Down"));
    QVERIFY(keyboard.tap("Down"));
    QTest::qWait(300);
    QVERIFY2(rowPicture(2) == below, "a key drew a frame on the row below");
    QVERIFY2(rowPicture(1) == clicked, "the clicked row changed its look");
    QCOMPARE(list->currentIndex().row(), 1);
    QVERIFY(Screenshots::keep(list->window(), QStringLiteral("list_row_after_keys")));
    QVERIFY(keyboard.tap("Return"));
    // The pointer's events come after the keys': once the click is in, the keys were handled.
    screen.click(list->viewport()->mapToGlobal(list->visualRect(list->filterModel()->index(4, 2)).center()), 50);
    QTRY_VERIFY_WITH_TIMEOUT(sent.count() >= 1, 30000);
    QCOMPARE(sent.count(), 1);
    const QByteArray first(sent.at(0).at(0).value<bcallTyp>().bytes, 368);
    QCOMPARE(field<qint32>(first, 12), list->filterModel()->index(4, 0).data(ListRole::Ind).toInt());
}

KRS_TEST_MAIN_XVFB(TstListKeysScreen)
#include "tst_listkeysscreen.moc"
