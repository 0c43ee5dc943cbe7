#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "model/iconcontainer.h"
#include "model/multicoltreemodel.h"
#include "model/tablemodelitem.h"
#include "records/zwqobject.h"
#include "records/zwqrecords.h"

#include <QSignalSpy>

#include <memory>

namespace {

using ClientRecords::blank;
using ClientRecords::make;
using TestRecords::setField;

constexpr quint32 CellsList = 71;
// Columns: 0 the row's icon by number, 1 an icon by the number in its text, 2 an icon named by
// its text, 3 a signed number, 4 plain text.
const QList<quint16> CellWidths = {4, 4, 16, 8, 12};

QByteArray cellList(quint8 flagsA, quint8 flagsB = 0x04)
{
    ZWQbcflist record;
    record.setValue<quint8>(10, flagsA);
    record.setValue<quint8>(11, flagsB);
    record.setValue<qint8>(12, -1);
    record.setValue<quint8>(13, quint8(CellWidths.size()));
    record.setValue<quint8>(14, 3);
    record.setValue<double>(32, 0.75);
    record.setValue<double>(40, 5.0);
    record.setText(0, 0, QStringLiteral("ok"));
    record.setText(0, 1, QStringLiteral("warn"));
    record.setText(0, 2, QStringLiteral("stop"));
    for (int i = 0; i < CellWidths.size(); ++i) {
        record.setValue<quint16>(2192 + 2 * i, CellWidths.at(i));
        record.setText(3, i, QStringLiteral("Spalte %1").arg(i));
        record.setText(4, i, QStringLiteral("Hilfe %1").arg(i));
    }
    record.setValue<quint8>(2432 + 1, 0x04);
    record.setValue<quint8>(2432 + 2, 0x02);
    record.setValue<quint8>(2384 + 3, 3);
    record.setValue<quint32>(10160, CellsList);
    record.setValue<quint8>(10164, 7);
    record.setValue<quint8>(10165, 1);
    return QByteArray(record.getPackage(), record.recordSize());
}

QByteArray cellRow(qint32 ind, quint8 iconNumber, const QList<QByteArray> &texts, quint8 function = 1)
{
    QByteArray record = blank('f', 9);
    setField<quint32>(record, 8, CellsList);
    record[13] = char(function);
    setField<qint32>(record, 16, ind);
    record[25] = char(iconNumber);
    int offset = 28;
    for (int i = 0; i < texts.size() && i < CellWidths.size(); ++i) {
        TestRecords::setTextField(record, offset, CellWidths.at(i), texts.at(i).leftJustified(CellWidths.at(i), ' '));
        offset += CellWidths.at(i);
    }
    return record;
}

TableModelItem *cellOf(MultiColTreeModel &model, int ind, int column)
{
    return dynamic_cast<TableModelItem *>(model.itemFromIndex(model.findIndex(ind, column)));
}

} // namespace

// The cells of a fold-out list: icon columns take their names from the row's icon number, from a
// number in the text or from the text itself, ask the icon cache for them and show each icon as
// it arrives; a signed-number column keeps its sign's place.
class TstFoldOutCells : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void iconColumnsNameTheirIcons();
    void iconsArriveInEveryWaitingRow();
    void signedNumbersKeepTheSignsPlace_data();
    void signedNumbersKeepTheSignsPlace();
    void iconSizesOfTheList();
    void unsafeIconNamesAreNotAskedFor();
    void designColoursAreSignedNumbers();
    void packedRowIsItsFieldsThenZeroBytes();
    void noHeaderForAnyListFunction_data();
    void noHeaderForAnyListFunction();

private:
    bool feed(const QByteArray &bytes);
    std::unique_ptr<ContextFixture> m_fixture;
    std::unique_ptr<MultiColTreeModel> m_model;
};

void TstFoldOutCells::init()
{
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::useIconSet(m_fixture->context());
}

void TstFoldOutCells::cleanup()
{
    m_model.reset();
    m_fixture.reset();
}

bool TstFoldOutCells::feed(const QByteArray &bytes)
{
    auto record = make(m_fixture->context(), bytes);
    if (!record)
        return false;
    if (!m_model) {
        m_model = std::make_unique<MultiColTreeModel>(m_fixture->context(), dynamic_cast<ZWQbcflist *>(record.get()),
                                                      nullptr);
    }
    QString error;
    return m_model->processIncomingData(record.get(), &error);
}

void TstFoldOutCells::iconColumnsNameTheirIcons()
{
    // Layout flags A: icons apply (bit 0) and the header tooltip on icon cells (bit 5).
    QVERIFY(feed(cellList(0x01 | 0x20)));
    // Asked for: the cache logs each request (its state may be renewed by its own start meanwhile).
    QTRY_VERIFY(m_fixture->log().contains(QStringLiteral("'warn'")));
    QVERIFY(feed(cellRow(7, 2, {"", "2", "stern", "12", "Text"})));
    TableModelItem *first = cellOf(*m_model, 7, 0);
    TableModelItem *byNumber = cellOf(*m_model, 7, 1);
    TableModelItem *byName = cellOf(*m_model, 7, 2);
    TableModelItem *plain = cellOf(*m_model, 7, 4);
    QVERIFY(first && byNumber && byName && plain);
    QCOMPARE(first->iconName(ModelWithIconsBase::BackgroundIcon), QStringLiteral("warn"));
    QCOMPARE(byNumber->iconName(ModelWithIconsBase::BackgroundIcon), QStringLiteral("stop"));
    QCOMPARE(byName->iconName(ModelWithIconsBase::BackgroundIcon), QStringLiteral("stern"));
    QVERIFY(first->showsIcon());
    QVERIFY(byName->showsIcon());
    QVERIFY(!plain->showsIcon());
    QVERIFY(first->text().isEmpty());
    QCOMPARE(plain->text(), QStringLiteral("Text"));
    QCOMPARE(first->toolTip(), QStringLiteral("Hilfe 0"));
    QCOMPARE(byName->toolTip(), QStringLiteral("Hilfe 2"));
    QCOMPARE(plain->toolTip(), QString());
    // Icon number 0 names the first icon; a number past the names names none.
    QVERIFY(feed(cellRow(8, 0, {"", "9", "", "1", "x"})));
    QCOMPARE(cellOf(*m_model, 8, 0)->iconName(ModelWithIconsBase::BackgroundIcon), QStringLiteral("ok"));
    QVERIFY(!cellOf(*m_model, 8, 1)->hasIconNames());
    QTRY_VERIFY(m_fixture->log().contains(QStringLiteral("'stern'")));
}

// An icon that is the background of one row and the foreground of another reaches both.
void TstFoldOutCells::iconsArriveInEveryWaitingRow()
{
    // Layout flags A bit 2: column 0's text names the background; flags B bit 4: the list's
    // first icon is every such cell's foreground.
    QVERIFY(feed(cellList(0x04, 0x04 | 0x10)));
    QVERIFY(feed(cellRow(1, 0, {"ok"})));
    QVERIFY(feed(cellRow(2, 0, {"warn"})));
    TableModelItem *own = cellOf(*m_model, 1, 0);
    TableModelItem *other = cellOf(*m_model, 2, 0);
    QCOMPARE(other->iconName(ModelWithIconsBase::ForegroundIcon), QStringLiteral("ok"));
    QCOMPARE(other->pendingKinds(), int(ModelWithIconsBase::ComposedIcon));
    QCOMPARE(other->receivedKinds(), int(ModelWithIconsBase::SubstituteIcon));
    QSignalSpy updated(m_model.get(), &MultiColTreeModel::updateItem);
    ContextFixture::iconArrives(m_fixture->context(), QStringLiteral("ok"), Qt::darkGreen);
    QSet<int> rows;
    for (const QList<QVariant> &call : qAsConst(updated))
        rows.insert(call.at(0).toModelIndex().data(TableModelItem::IndRole).toInt());
    QCOMPARE(rows, (QSet<int>{1, 2}));
    // Both of the first row's names are "ok": the name counts as its background.
    QCOMPARE(own->receivedKinds(), int(ModelWithIconsBase::BackgroundIcon));
    QCOMPARE(other->receivedKinds(), int(ModelWithIconsBase::ForegroundIcon));
    ContextFixture::iconArrives(m_fixture->context(), QStringLiteral("warn"), Qt::darkGreen);
    QCOMPARE(other->receivedKinds(), int(ModelWithIconsBase::ComposedIcon));
    QVERIFY(!other->icon().isNull());
    // A row that went is passed over when its icon comes again.
    QVERIFY(feed(cellRow(2, 0, {}, 3)));
    updated.clear();
    ContextFixture::iconArrives(m_fixture->context(), QStringLiteral("warn"), Qt::darkGreen);
    QCOMPARE(updated.count(), 0);
}

void TstFoldOutCells::signedNumbersKeepTheSignsPlace_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("unsigned") << QByteArray("12") << QStringLiteral("12 ");
    QTest::newRow("minus") << QByteArray("12-") << QStringLiteral("12-");
    QTest::newRow("plus") << QByteArray("12+") << QStringLiteral("12+");
    QTest::newRow("empty") << QByteArray("") << QString();
}

void TstFoldOutCells::signedNumbersKeepTheSignsPlace()
{
    QFETCH(QByteArray, text);
    QFETCH(QString, shown);
    QVERIFY(feed(cellList(0)));
    QVERIFY(feed(cellRow(3, 0, {"a", "b", "c", text, "d"})));
    QCOMPARE(cellOf(*m_model, 3, 3)->text(), shown);
    // Other columns are shown as they come.
    QCOMPARE(cellOf(*m_model, 3, 4)->text(), QStringLiteral("d"));
}

void TstFoldOutCells::iconSizesOfTheList()
{
    QVERIFY(feed(cellList(0x01)));
    QCOMPARE(m_model->iconMarginMm(), 0.75);
    QCOMPARE(m_model->scaledIconSizeMm(), 5.0 * m_fixture->context()->krsCon().symbolScaleFactor());
}

void TstFoldOutCells::unsafeIconNamesAreNotAskedFor()
{
    QVERIFY(feed(cellList(0x01)));
    QVERIFY(feed(cellRow(4, 1, {"", "0", "../../config", "1", "x"})));
    QVERIFY(!cellOf(*m_model, 4, 2)->hasIconNames());
    QCOMPARE(m_fixture->context()->getIconContainer()->iconState(QStringLiteral("../../config")), IconContainer::NoState);
    QVERIFY(m_fixture->log().contains(QStringLiteral("Iconname '../../config' ist nicht erlaubt")));
}

// Negative colour numbers name the global design colours, not application colours 251, 249 ...
void TstFoldOutCells::designColoursAreSignedNumbers()
{
    QVERIFY(feed(cellList(0)));
    QByteArray row = cellRow(5, 0, {"a", "b", "c", "1", "d"});
    row[20] = char(-5);
    row[21] = char(-7);
    QVERIFY(feed(row));
    for (int column = 0; column < CellWidths.size(); ++column) {
        QCOMPARE(cellOf(*m_model, 5, column)->data(TableModelItem::BackgroundColourRole).toInt(), -5);
        QCOMPARE(cellOf(*m_model, 5, column)->data(TableModelItem::TextColourRole).toInt(), -7);
    }
    // An update keeps them signed as well.
    row[13] = 2;
    row[20] = char(-2);
    QVERIFY(feed(row));
    QCOMPARE(cellOf(*m_model, 5, 4)->data(TableModelItem::BackgroundColourRole).toInt(), -2);
}

void TstFoldOutCells::packedRowIsItsFieldsThenZeroBytes()
{
    QVERIFY(feed(cellList(0)));
    QVERIFY(feed(cellRow(6, 0, {"", "", "", "12", "Zeile 4"})));
    const QByteArray packed = m_model->packRowData(6);
    int widths = 0;
    for (quint16 width : CellWidths)
        widths += width;
    QCOMPARE(packed.size(), widths + MultiColTreeModel::PackedRowSize);
    // Each field ends in NUL when its text is shorter; no blanks pad it. The icon columns
    // show no text.
    QCOMPARE(packed.left(24), QByteArray(24, '\0'));
    QCOMPARE(packed.mid(24, 8), QByteArray("12 \0\0\0\0\0", 8));
    QCOMPARE(packed.mid(32, 12), QByteArray("Zeile 4\0\0\0\0\0", 12));
    QCOMPARE(packed.mid(widths), QByteArray(MultiColTreeModel::PackedRowSize, '\0'));
    QCOMPARE(m_model->packRowData(99), QByteArray(MultiColTreeModel::PackedRowSize, '\0'));
}

void TstFoldOutCells::noHeaderForAnyListFunction_data()
{
    QTest::addColumn<quint8>("function");
    QTest::newRow("new list") << quint8(1);
    QTest::newRow("header") << quint8(5);
    QTest::newRow("6") << quint8(6);
    QTest::newRow("8") << quint8(8);
}

void TstFoldOutCells::noHeaderForAnyListFunction()
{
    QFETCH(quint8, function);
    QByteArray list = cellList(0x10);
    list[10165] = char(function);
    QVERIFY(feed(list));
    QVERIFY(!m_model->horizontalHeaderItem(0));
    // Without the flag the same function builds it.
    m_model.reset();
    list[10] = 0;
    QVERIFY(feed(list));
    QVERIFY(m_model->horizontalHeaderItem(0));
    QCOMPARE(m_model->horizontalHeaderItem(0)->text(), QStringLiteral("Spalte 0"));
}

KRS_TEST_MAIN(TstFoldOutCells)
#include "tst_foldoutcells.moc"
