#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "screeninput.h"
#include "testrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/lists/action.h"
#include "view/lists/windowmenu.h"

#include <QCursor>
#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QSignalSpy>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::setField;

constexpr quint32 MenuWindow = 90;

QString artefactFolder()
{
    const QString folder = QDir::currentPath() + QStringLiteral("/artefacts");
    QDir().mkpath(folder);
    return folder;
}

QByteArray contextRecord(quint8 function, qint32 evsub = 0, const QByteArray &text = QByteArray(),
                         quint16 kind = 1)
{
    QByteArray record = TestRecords::record('f', 4, 624);
    record[8] = char(function);
    record[9] = 1;
    setField<quint32>(record, 20, MenuWindow);
    setField<qint32>(record, 24, evsub);
    setField<quint16>(record, 30, kind);
    TestRecords::setTextField(record, 80, 32, text);
    TestRecords::setTextField(record, 112, 512, "Hilfe zu " + text);
    return record;
}

QByteArray sentBytes(const QSignalSpy &spy, int i)
{
    return QByteArray(spy.at(i).at(0).value<bcallTyp>().bytes, 368);
}

} // namespace

class TstContextMenuScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void opensAtTheCursorAndReportsTheChoice();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstContextMenuScreen::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    m_fixture->context()->loadModels();
}

void TstContextMenuScreen::cleanupTestCase()
{
    m_fixture.reset();
}

// The server builds a context menu with a heading and three entries and pops it up: it opens
// where the pointer stands, a click on an entry reports that entry with the pointer position,
// and a second opening closed with Escape reports the close half a second later.
void TstContextMenuScreen::opensAtTheCursorAndReportsTheChoice()
{
    ScreenInput screen;
    KRS_SKIP_WITHOUT_SCREEN(screen, ScreenInput::PointerAndKeyboard);
    XTestPointer &pointer = screen.pointer();
    XTestKeyboard &keyboard = screen.keyboard();
    GlobalContext *context = m_fixture->context();
    const QList<QByteArray> records = {contextRecord(1), contextRecord(3, 0, "Kunde", 0),
                                       contextRecord(3, 21, "Neu"), contextRecord(3, 22, "Bearbeiten"),
                                       contextRecord(3, 23, "Löschen")};
    auto created = ClientRecords::make(context, records.first());
    WindowMenu menu(MenuWindow, 1, created.get(), context, nullptr, true);
    for (const QByteArray &bytes : records) {
        auto record = ClientRecords::make(context, bytes);
        QString message;
        QVERIFY2(menu.processIncomingData(record.get(), message), qPrintable(message));
    }
    QCOMPARE(menu.entries().size(), 3);
    QSignalSpy sent(&menu, &WindowMenu::sendEvent);

    const QPoint at(220, 160);
    pointer.moveTo(at);
    QTRY_COMPARE(QCursor::pos(), at);
    auto show = ClientRecords::make(context, contextRecord(5));
    QString message;
    QVERIFY(menu.processIncomingData(show.get(), message));
    QVERIFY(QTest::qWaitForWindowExposed(&menu));
    QCOMPARE(menu.geometry().topLeft(), at);
    // Every text shows whole: the menu is at least as wide as the style measures its entries.
    QVERIFY(menu.width() >= static_cast<QMenu &>(menu).QMenu::sizeHint().width());
    QTest::qWait(200);
    QVERIFY(QGuiApplication::primaryScreen()->grabWindow(0, 0, 0, 640, 400)
                .save(artefactFolder() + QStringLiteral("/context_menu_xvfb.png")));

    Action *chosen = menu.entries().at(1);
    const QPoint target = menu.mapToGlobal(menu.actionGeometry(chosen).center());
    pointer.moveTo(target);
    QTRY_COMPARE(QCursor::pos(), target);
    pointer.press();
    pointer.release();
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 1, 30000);
    QTRY_VERIFY(!menu.isVisible());
    const QByteArray choice = sentBytes(sent, 0);
    QCOMPARE(field<quint32>(choice, 8), MenuWindow);
    QCOMPARE(field<qint32>(choice, 12), 22);
    QCOMPARE(quint8(choice.at(16)), quint8(4));
    QCOMPARE(quint8(choice.at(17)), quint8(3));
    QCOMPARE(field<qint32>(choice, 64), 22);
    QCOMPARE(field<double>(choice, 80), double(target.x()));
    QCOMPARE(field<double>(choice, 88), double(target.y()));
    // No close report after a choice.
    QTest::qWait(800);
    QCOMPARE(sent.count(), 1);

    QVERIFY(menu.processIncomingData(show.get(), message));
    QTRY_VERIFY(menu.isVisible());
    QVERIFY(keyboard.tap("Escape"));
    QTRY_VERIFY(!menu.isVisible());
    QTRY_COMPARE_WITH_TIMEOUT(sent.count(), 2, 30000);
    const QByteArray closed = sentBytes(sent, 1);
    QCOMPARE(field<quint32>(closed, 8), MenuWindow);
    QCOMPARE(field<qint32>(closed, 12), 0);
    QCOMPARE(quint8(closed.at(16)), quint8(4));
}

KRS_TEST_MAIN_XVFB(TstContextMenuScreen)
#include "tst_contextmenuscreen.moc"
