/*
 * Checks the list of running programs without a server or an X pointer: the tests hand it program
 * descriptions directly and read back the lines it makes. Each line is looked up by its program
 * number and follows the shared description it was given, so a test can change that description
 * and expect the line to change too. Requests to close come back out as a signal carrying the
 * number. Changes of font or colour arrive through the context's model signal. Results are
 * compared straight after each call or emit, with no event loop in between, so the updates have to
 * happen synchronously.
 */
#include "krstest.h"

#include "contextfixture.h"
#include "model/colormodel.h"
#include "model/networkappmeta.h"
#include "service/globalcontext.h"
#include "view/app/networkappmetaview.h"
#include "view/app/networkappsoverview.h"
#include "view/elements/styledbutton.h"
#include "view/lists/menu.h"

#include <QLayout>
#include <QSignalSpy>


class TstNetworkAppsOverView : public QObject
{
    Q_OBJECT

private slots:
    void linesInOrderOfArrival();
    void removingUnknownNumberChangesNothing();
    void lineFollowsTheDescription_data();
    void lineFollowsTheDescription();
    void closeButtonEmitsProgramNumber();
    void metaStateChangeAlwaysNotifies();
    void modelUpdatesReachEveryLine();
};

void TstNetworkAppsOverView::linesInOrderOfArrival()
{
    // Declared before the overview so that it is destroyed after it: the overview works with this
    // fixture's context.
    ContextFixture fixture;
    NetworkAppsOverView overview(fixture.context());
    // The higher number arrives first on purpose. A list sorted by number would put 1 before 3 and
    // fail the position check below.
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(3, 12, QStringLiteral("LAGER")));
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(1, 12, QStringLiteral("FIBU")));
    QCOMPARE(overview.lineCount(), 2);
    QLayout *layout = overview.layout();
    const int three = layout->indexOf(overview.line(3));
    const int one = layout->indexOf(overview.line(1));
    QVERIFY(three >= 0 && one >= 0);
    QVERIFY(three < one);
    // The spacer stays last, so the lines keep to the top.
    QVERIFY(layout->itemAt(layout->count() - 1)->spacerItem());
    QCOMPARE(overview.line(3)->numberText(), QStringLiteral("3 :"));
    QCOMPARE(overview.line(1)->nameText(), QStringLiteral("FIBU"));

    overview.processRemoveNetworkApp(3);
    QCOMPARE(overview.lineCount(), 1);
    QVERIFY(!overview.line(3));
}

void TstNetworkAppsOverView::removingUnknownNumberChangesNothing()
{
    ContextFixture fixture;
    NetworkAppsOverView overview(fixture.context());
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(2, 12, QStringLiteral("FIBU")));
    // Counts every layout item, the spacer included, so the comparison at the end also notices a
    // removal that takes out the wrong item while lineCount() stays at 1.
    const int items = overview.layout()->count();
    overview.processRemoveNetworkApp(5);
    QCOMPARE(overview.lineCount(), 1);
    QCOMPARE(overview.layout()->count(), items);
}

void TstNetworkAppsOverView::lineFollowsTheDescription_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("embedded");
    QTest::addColumn<bool>("menuEnabled");
    QTest::newRow("waiting for start") << int(krsGlobals::WaitingForStart) << false << false;
    QTest::newRow("visible") << int(krsGlobals::Visible) << false << true;
    // Same state as the row before; only the embedding differs, so this row shows that being
    // visible is not enough to enable the window menu.
    QTest::newRow("visible in a tab") << int(krsGlobals::Visible) << true << false;
}

void TstNetworkAppsOverView::lineFollowsTheDescription()
{
    QFETCH(int, state);
    QFETCH(bool, embedded);
    QFETCH(bool, menuEnabled);
    ContextFixture fixture;
    NetworkAppsOverView overview(fixture.context());
    // No row uses NotInitialized, so each one makes a real change of state.
    auto meta = QSharedPointer<NetworkAppMeta>::create(4, krsGlobals::NotInitialized, QStringLiteral("FIBU"));
    overview.processAddNetworkApp(meta);
    NetworkAppMetaView *line = overview.line(4);
    // A plain assignment sends no signal. The name has to be set before processChangeState(),
    // whose notification makes the line read the description again.
    meta->name = QStringLiteral("FIBU neu");
    meta->processChangeState(krsGlobals::NetworkAppState(state));
    // Embedding is announced through this signal alone; the test sets no field for it.
    emit meta->isEmbedded(embedded);
    QCOMPARE(line->nameText(), QStringLiteral("FIBU neu"));
    QCOMPARE(line->stateText(), fixture.context()->appStateText(krsGlobals::NetworkAppState(state)));
    // The comparison above would also hold if both texts were empty.
    QVERIFY(!line->stateText().isEmpty());
    QCOMPARE(line->isWindowMenuEnabled(), menuEnabled);
}

void TstNetworkAppsOverView::closeButtonEmitsProgramNumber()
{
    ContextFixture fixture;
    NetworkAppsOverView overview(fixture.context());
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(7, 12, QStringLiteral("A")));
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(2, 12, QStringLiteral("B")));
    QSignalSpy close(&overview, &NetworkAppsOverView::notifyCloseNetworkApp);
    // QTest delivers press and release to the button itself, so the overview need not be shown.
    // Clicking the line added second must report 2, not the 7 of the first line.
    QTest::mouseClick(overview.line(2)->closeButton(), Qt::LeftButton);
    QCOMPARE(close.count(), 1);
    QCOMPARE(close.at(0).at(0).toInt(), 2);
}

void TstNetworkAppsOverView::metaStateChangeAlwaysNotifies()
{
    NetworkAppMeta meta(1, krsGlobals::Visible, QStringLiteral("X"));
    QSignalSpy changed(&meta, &NetworkAppMeta::notifyDataChanged);
    // The state is already Visible, yet one notification is expected. Callers that change another
    // field, such as the name, can therefore publish it by setting the same state again.
    meta.processChangeState(krsGlobals::Visible);
    QCOMPARE(changed.count(), 1);
    QVERIFY(meta.closeChildApps);
}

// Font and configuration models set the texts' font again, the colour model the palettes; a
// key model changes nothing.
void TstNetworkAppsOverView::modelUpdatesReachEveryLine()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    NetworkAppsOverView overview(context);
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(1, 12, QStringLiteral("A")));
    overview.processAddNetworkApp(QSharedPointer<NetworkAppMeta>::create(2, 12, QStringLiteral("B")));
    const QFont design = context->font(-1, -1);
    QCOMPARE(overview.line(2)->textFont().toString(), design.toString());
    // Differs from the design font in family, size and slant, so toString() tells clearly whether
    // a line was set back.
    QFont other(QStringLiteral("DejaVu Serif"), design.pointSize() + 7);
    other.setItalic(true);
    for (int id : {1, 2})
        overview.line(id)->setTextFont(other);

    // Emitting the signal by hand stands in for a model's arrival; no model is loaded here.
    emit context->notifyModelReceived(GlobalContext::KeyDefinitions, GlobalContext::ModelInstalled, QString());
    QCOMPARE(overview.line(1)->textFont().toString(), other.toString());
    emit context->notifyModelReceived(GlobalContext::Fonts, GlobalContext::ModelInstalled, QString());
    QCOMPARE(overview.line(1)->textFont().toString(), design.toString());
    QCOMPARE(overview.line(2)->textFont().toString(), design.toString());

    // Magenta marks palettes that were not renewed.
    for (int id : {1, 2})
        overview.line(id)->setLinePalette(QPalette(Qt::magenta));
    emit context->notifyModelReceived(GlobalContext::Colors, GlobalContext::ModelInstalled, QString());
    // Builds the expected palette separately, from the overview's own palette with the colour
    // model's entry 0 applied to it.
    QPalette expected = overview.palette();
    context->getColorModel().setPalette(0, expected);
    QCOMPARE(overview.line(2)->palette().color(QPalette::Window), expected.color(QPalette::Window));
    // Rules out a pass in which the expected colour happened to be the marker itself.
    QVERIFY(overview.line(2)->palette().color(QPalette::Window) != QColor(Qt::magenta));
}

KRS_TEST_MAIN(TstNetworkAppsOverView)
#include "tst_networkappsoverview.moc"
