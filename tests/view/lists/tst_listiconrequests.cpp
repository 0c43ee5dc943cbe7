#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "listtestrecords.h"
#include "testrecords.h"

#include "model/flistfktcolumn.h"
#include "model/iconcontainer.h"
#include "model/multicoltreemodel.h"
#include "records/zwqflist.h"
#include "records/zwqrecords.h"
#include "service/globalcontext.h"
#include "view/lists/listfields.h"
#include "view/lists/zwqbcflistfktitem.h"
#include "view/lists/zwqtablemodel.h"

#include <QSignalSpy>

#include <cstring>
#include <memory>

// The icons a list names are asked for at the list's icon size, each side converted on its own
// axis: on a screen whose pixels are not square the request is still square in millimetres.
class TstListIconRequests : public QObject
{
    Q_OBJECT

private slots:
    void iconSizeConvertedPerAxis_data();
    void iconSizeConvertedPerAxis();
    void namesJoinedByPlusComposeOnceBothAreCached_data();
    void namesJoinedByPlusComposeOnceBothAreCached();
    void sizeAskedFirstRequestsTheRowsIcons();
};

namespace {

// A context whose icon cache has a model and has read the icons on disk.
void prepareListIcons(GlobalContext *context)
{
    ContextFixture::useIconSet(context);
    // The icons on disk are read in the icon service's thread and replace what the cache holds.
    QTRY_VERIFY(context->getIconContainer()->oldestIconTime() != 0);
}

} // namespace

void TstListIconRequests::iconSizeConvertedPerAxis_data()
{
    QTest::addColumn<bool>("foldOut");
    QTest::newRow("list") << false;
    QTest::newRow("fold-out list") << true;
}

void TstListIconRequests::iconSizeConvertedPerAxis()
{
    QFETCH(bool, foldOut);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::installHardwareInfo(context, 0.25, 0.5);
    ContextFixture::useIconSet(context);
    QSignalSpy asked(context->getIconContainer(), &IconContainer::notifyNeedIcon);

    QByteArray definition = ListTestRecords::listDefinition(41, {{"Nr", 'X', 4}});
    definition[14] = 1;
    TestRecords::setTextField(definition, 48, 32, "chart");
    const double millimetres = 8.0;
    std::memcpy(definition.data() + 40, &millimetres, sizeof millimetres);
    ZWQflist list(definition.constData());
    std::unique_ptr<QObject> listModel;
    if (foldOut) {
        auto foldOutModel = std::make_unique<MultiColTreeModel>(context, &list, nullptr);
        QString error;
        QVERIFY2(foldOutModel->processIncomingData(&list, &error), qPrintable(error));
        listModel = std::move(foldOutModel);
    } else {
        listModel = std::make_unique<ZWQTableModel>(1, context, &list);
    }

    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("chart"));
    QCOMPARE(asked.at(0).at(1).toSize(), QSize(32, 16));
}

void TstListIconRequests::namesJoinedByPlusComposeOnceBothAreCached_data()
{
    QTest::addColumn<QStringList>("cachedBefore");
    QTest::addColumn<QStringList>("arriving");

    QTest::newRow("both arrive, overlay first") << QStringList{} << QStringList{"pfeil", "ordner"};
    QTest::newRow("both arrive, background first") << QStringList{} << QStringList{"ordner", "pfeil"};
    QTest::newRow("background cached, overlay arrives") << QStringList{"ordner"} << QStringList{"pfeil"};
    QTest::newRow("overlay cached, background arrives") << QStringList{"pfeil"} << QStringList{"ordner"};
}

// A cell "overlay+background" in an icon column shows the overlay composed over the background
// as soon as the cache holds both, whichever of them was there before the row was shown.
void TstListIconRequests::namesJoinedByPlusComposeOnceBothAreCached()
{
    QFETCH(QStringList, cachedBefore);
    QFETCH(QStringList, arriving);
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    prepareListIcons(context);
    for (const QString &name : cachedBefore)
        ContextFixture::iconArrives(context, name, Qt::red);
    const ZWQflist list(ListTestRecords::listDefinition(41, {{"Bild", 'X', 12, 0, 0, 0x02}}).constData());
    ZWQTableModel model(1, context, &list);
    ZWQbcflistfktItem row(ListTestRecords::listRow(41, 1, 0, {"pfeil+ordner"}, {12}).constData());
    QString problem;
    QVERIFY(model.processIncomingData(&row, problem));
    auto *cell = model.index(0, 0).data(ListRole::Cell).value<FlistfktColumn *>();
    QVERIFY(cell);
    QCOMPARE(cell->receivedKinds(), int(ModelWithIconsBase::SubstituteIcon));
    for (const QString &name : arriving)
        ContextFixture::iconArrives(context, name, Qt::blue);
    cell = model.index(0, 0).data(ListRole::Cell).value<FlistfktColumn *>();
    QCOMPARE(cell->receivedKinds(), int(ModelWithIconsBase::ComposedIcon));
}

// A row whose size is asked for before anything else (as a column is measured) builds its
// cells, and the icons they show are asked of the server then.
void TstListIconRequests::sizeAskedFirstRequestsTheRowsIcons()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    prepareListIcons(context);
    const ZWQflist list(ListTestRecords::listDefinition(41, {{"Bild", 'X', 12, 0, 0, 0x02}}).constData());
    ZWQTableModel model(1, context, &list);
    ZWQbcflistfktItem row(ListTestRecords::listRow(41, 1, 0, {"ordner"}, {12}).constData());
    QString problem;
    QVERIFY(model.processIncomingData(&row, problem));
    QSignalSpy asked(context->getIconContainer(), &IconContainer::notifyNeedIcon);
    QVERIFY(model.index(0, 0).data(Qt::SizeHintRole).toSize().isValid());
    QCOMPARE(asked.count(), 1);
    QCOMPARE(asked.at(0).at(0).toString(), QStringLiteral("ordner"));
    // Shown afterwards, the row asks no more.
    QVERIFY(model.index(0, 0).data(ListRole::Cell).value<FlistfktColumn *>());
    QCOMPARE(asked.count(), 1);
}

KRS_TEST_MAIN(TstListIconRequests)
#include "tst_listiconrequests.moc"
