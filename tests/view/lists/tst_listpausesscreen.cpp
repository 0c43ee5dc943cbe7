#include "krstest.h"

#include "clientrecords.h"
#include "listtestrecords.h"
#include "screeninput.h"
#include "screenshots.h"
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

#include <QApplication>
#include <QPointer>

#include <memory>

using ListTestRecords::Column;
using TestRecords::field;
using TestRecords::setField;

namespace {

constexpr quint32 Paused = 72;
const QList<quint16> Widths = {6, 16, 8};

QStringList row(int i)
{
    return {QString::number(i), QStringLiteral("Kunde %1").arg(i), QString::number(i * 37 % 1000)};
}

QByteArray showAll(quint8 more = 0)
{
    QByteArray record = ClientRecords::blank('f', 10);
    record[8] = char(0x01 | more);
    return record;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject
{
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;

        return false;
    }
};

} // namespace

// A list function record (f/9) holds the application view's painting back until the next
// show-all (f/10) or half a second later. Whatever order they come in, a click on the list
// afterwards reaches the server and the list paints again.
class TstListPausesScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clicksArriveAfterPaintingPauses_data();
    void clicksArriveAfterPaintingPauses();

private:
    TableView *list() const;

    std::unique_ptr<TestServerLogin> m_login;
    QPointer<NetworkAppViewDefault> m_view;
    int m_rows = 0;
};

void TstListPausesScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server");
    qRegisterMetaType<bcallTyp>();
    m_login = std::make_unique<TestServerLogin>();
    m_login->context()->loadModels();
    QVERIFY(m_login->startProgramInView());
    m_view = m_login->view();
    QTRY_VERIFY(m_view->isVisible());

    QByteArray definition = ListTestRecords::listDefinition(Paused, {{"Nr", 'E', 6}, {"Name", 'X', 16}, {"Betrag", 'E', 8}});
    TestRecords::setTextField(definition, 10160 + 72, 128, "Pausen");
    definition[10160 + 7] = 0x01;
    setField<double>(definition, 10160 + 40, 120.0);
    setField<double>(definition, 10160 + 48, 140.0);
    TestServerSession *server = m_login->session;
    server->sendRecord(definition);
    for (m_rows = 0; m_rows < 5; ++m_rows)
        server->sendRecord(ListTestRecords::listRow(Paused, 1, m_rows, row(m_rows), Widths));
    server->sendRecord(showAll());
    QTRY_VERIFY_WITH_TIMEOUT(list(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(list()->listModel()->rowCount(), m_rows, 30000);
    QTRY_VERIFY(list()->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(list()->window()));
}

void TstListPausesScreen::cleanupTestCase()
{
    m_login.reset();
}

TableView *TstListPausesScreen::list() const
{
    QWidget *window = m_view ? m_view->windows().value(Paused) : nullptr;
    if (auto *own = qobject_cast<TableView *>(window))
        return own;
    return window ? window->findChild<TableView *>() : nullptr;
}

void TstListPausesScreen::clicksArriveAfterPaintingPauses_data()
{
    // "f/9": a list function record (a row appended); "f/10": the view's show-all; "keys" and
    // "arrange" add the toggles of key handling and of arranging the windows to the show-all.
    QTest::addColumn<QStringList>("records");
    const QString f9 = QStringLiteral("f/9");
    const QString f10 = QStringLiteral("f/10");
    const QString keys = QStringLiteral("f/10 keys");
    const QString arrange = QStringLiteral("f/10 arrange");
    QTest::newRow("f/9, f/10") << QStringList{f9, f10};
    QTest::newRow("f/9, f/10 twice") << QStringList{f9, f10, f9, f10};
    QTest::newRow("f/9, f/10 three times") << QStringList{f9, f10, f9, f10, f9, f10};
    QTest::newRow("f/10 without f/9") << QStringList{f10};
    QTest::newRow("f/10 twice without f/9") << QStringList{f10, f10};
    QTest::newRow("two f/9, then f/10") << QStringList{f9, f9, f10};
    QTest::newRow("f/9 without f/10") << QStringList{f9};
    QTest::newRow("f/9, f/10, f/9") << QStringList{f9, f10, f9};
    // Keys are turned off by the first and on by the second: clicks count either way.
    QTest::newRow("f/9, f/10 with keys off") << QStringList{f9, keys};
    QTest::newRow("f/9, f/10 with keys on again") << QStringList{f9, keys};
    QTest::newRow("f/9, f/10 arranging on and off") << QStringList{f9, arrange, f9, arrange};
}

void TstListPausesScreen::clicksArriveAfterPaintingPauses()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::Pointer);
    QFETCH(QStringList, records);
    TestServerSession *server = m_login->session;
    TableView *shown = list();
    QVERIFY(shown);
    for (const QString &kind : records) {
        if (kind == QLatin1String("f/9")) {
            server->sendRecord(ListTestRecords::listRow(Paused, 1, m_rows, row(m_rows), Widths));
            ++m_rows;
        } else {
            const bool keys = kind.endsWith(QLatin1String("keys"));
            server->sendRecord(showAll(keys ? 0x40 : kind.endsWith(QLatin1String("arrange")) ? 0x10 : 0));
        }
    }
    QTRY_COMPARE_WITH_TIMEOUT(shown->listModel()->rowCount(), m_rows, 30000);
    // Painting comes back: at once with a show-all, else by the half-second timer.
    QTRY_VERIFY_WITH_TIMEOUT(m_view->updatesEnabled(), 5000);
    QVERIFY(shown->viewport()->updatesEnabled());

    // Arranging rebuilds the window's place once it ends: the click goes where the row is then.
    const int target = m_rows - 1 - m_rows % 3;
    const auto rowOnScreen = [shown, target] {
        const QRect cell = shown->visualRect(shown->filterModel()->index(target, 1));
        return QRect(shown->viewport()->mapToGlobal(cell.topLeft()), cell.size());
    };
    QRect placed;
    for (int settling = 0; settling < 50 && rowOnScreen() != placed; ++settling) {
        placed = rowOnScreen();
        QTest::qWait(200);
    }
    const QPoint at = placed.center();
    QVERIFY(shown->viewport()->rect().contains(shown->viewport()->mapFromGlobal(at)));
    QTRY_COMPARE(QApplication::widgetAt(at), shown->viewport());
    PaintCounter counter;
    shown->viewport()->installEventFilter(&counter);
    // The program's start sends an event of its own (the sounds' folder) at a time of its own.
    const auto listEvents = [server] {
        QList<QByteArray> events;
        for (const QByteArray &event : server->receivedOf('e', 2))
            if (field<quint32>(event, 8) == Paused)
                events.append(event);
        return events;
    };
    const int events = listEvents().size();
    // Not a double click with the row before's click.
    QTest::qWait(QApplication::doubleClickInterval() + 50);
    screen.click(at, 50);
    QTRY_COMPARE_WITH_TIMEOUT(listEvents().size(), events + 1, 10000);
    const QByteArray click = listEvents().last();
    QCOMPARE(field<qint32>(click, 12), shown->filterModel()->index(target, 0).data(ListRole::Ind).toInt());
    QCOMPARE(int(click.at(18)), 1);
    // The click made the row current: the list paints it.
    QTRY_VERIFY(counter.paints > 0);
    QCOMPARE(shown->currentIndex().row(), target);
    shown->viewport()->removeEventFilter(&counter);
    if (QByteArray(QTest::currentDataTag()) == "f/9, f/10 three times") {
        QTest::qWait(100);
        QVERIFY(Screenshots::keep(shown->window(), QStringLiteral("list_clicked_after_three_pauses")));
    }
}

KRS_TEST_MAIN_XVFB(TstListPausesScreen)
#include "tst_listpausesscreen.moc"
