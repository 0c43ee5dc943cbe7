#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "service/globalcontext.h"
#include "view/lists/action.h"
#include "view/lists/windowmenu.h"

#include <QMouseEvent>

#include <memory>

namespace {

constexpr quint32 IconMenuWindow = 91;

QByteArray iconEntryRecord(quint8 function, qint32 evsub, const QByteArray &icon)
{
    QByteArray record = TestRecords::record('f', 4, 624);
    record[8] = char(function);
    record[9] = 1;
    record[10] = 0x04;
    TestRecords::setField<quint32>(record, 20, IconMenuWindow);
    TestRecords::setField<qint32>(record, 24, evsub);
    TestRecords::setField<quint16>(record, 30, 1);
    TestRecords::setTextField(record, 48, 32, icon);
    TestRecords::setTextField(record, 80, 32, "Eintrag");
    return record;
}

} // namespace

class TstWindowMenu : public QObject
{
    Q_OBJECT

private slots:
    void iconNamesFollowTheCacheRules_data();
    void iconNamesFollowTheCacheRules();
    void iconWithoutANameIsLoggedByTheCache();
    void firstMoveResetsTheProgramWindowsCursor();
};

void TstWindowMenu::iconNamesFollowTheCacheRules_data()
{
    QTest::addColumn<QByteArray>("icon");
    QTest::addColumn<bool>("refused");
    QTest::newRow("plain") << QByteArray("speichern_16.x-1") << false;
    QTest::newRow("parent folder") << QByteArray("../../config/krs") << true;
    QTest::newRow("slash") << QByteArray("ico/neu") << true;
    QTest::newRow("backslash") << QByteArray("ico\\neu") << true;
    QTest::newRow("dot") << QByteArray(".") << true;
}

// A server's icon name becomes a file name in the icon cache: an entry whose name could reach
// outside it is added without an icon and the refusal is logged, on adding and on updating.
void TstWindowMenu::iconNamesFollowTheCacheRules()
{
    QFETCH(QByteArray, icon);
    QFETCH(bool, refused);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    auto created = ClientRecords::make(context, iconEntryRecord(1, 0, QByteArray()));
    WindowMenu menu(IconMenuWindow, 1, created.get(), context, nullptr, true);
    for (const quint8 function : {quint8(3), quint8(4)}) {
        auto record = ClientRecords::make(context, iconEntryRecord(function, 0, icon));
        QString message;
        QVERIFY2(menu.processIncomingData(record.get(), message), qPrintable(message));
    }
    QCOMPARE(menu.entries().size(), 1);
    const QString warning = QStringLiteral("Iconname '") + QString::fromLatin1(icon) + QStringLiteral("' ist nicht erlaubt");
    QCOMPARE(fixture.log().count(warning), refused ? 2 : 0);
    if (refused)
        QVERIFY(menu.entries().first()->icon().isNull());
}

// An entry that asks for an icon and names none goes to the icon cache as any other, whose log
// tells of the server's omission, on adding and on updating.
void TstWindowMenu::iconWithoutANameIsLoggedByTheCache()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    auto created = ClientRecords::make(context, iconEntryRecord(1, 0, QByteArray()));
    WindowMenu menu(IconMenuWindow, 1, created.get(), context, nullptr, true);
    const QString omission = context->trl(154);
    QVERIFY(!omission.isEmpty());
    const int before = fixture.log().count(omission);
    for (const quint8 function : {quint8(3), quint8(4)}) {
        auto record = ClientRecords::make(context, iconEntryRecord(function, 0, QByteArray()));
        QString message;
        QVERIFY2(menu.processIncomingData(record.get(), message), qPrintable(message));
    }
    QCOMPARE(menu.entries().size(), 1);
    QCOMPARE(fixture.log().count(omission) - before, 2);
}

// The first move over the menu after entering it resets the cursor of the window below the
// menu, not the menu's own; leaving the menu arms this again.
void TstWindowMenu::firstMoveResetsTheProgramWindowsCursor()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    context->loadModels();
    QWidget program;
    program.setCursor(Qt::SizeVerCursor);
    auto created = ClientRecords::make(context, iconEntryRecord(1, 0, QByteArray()));
    WindowMenu menu(IconMenuWindow, 1, created.get(), context, nullptr, true);
    menu.setParentWidget(&program);
    menu.setCursor(Qt::PointingHandCursor);
    QMouseEvent move(QEvent::MouseMove, QPointF(5, 5), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&menu, &move);
    QCOMPARE(program.cursor().shape(), Qt::ArrowCursor);
    QCOMPARE(menu.cursor().shape(), Qt::PointingHandCursor);
    program.setCursor(Qt::SizeHorCursor);
    QCoreApplication::sendEvent(&menu, &move);
    QCOMPARE(program.cursor().shape(), Qt::SizeHorCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&menu, &leave);
    QCoreApplication::sendEvent(&menu, &move);
    QCOMPARE(program.cursor().shape(), Qt::ArrowCursor);
}

KRS_TEST_MAIN(TstWindowMenu)
#include "tst_windowmenu.moc"
