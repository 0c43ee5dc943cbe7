#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"

#include "model/fontmodel.h"
#include "model/specialappmodel.h"
#include "records/bchcmd.h"
#include "view/elements/gtlist.h"
#include "view/forms/formcontext.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlinearlayout.h"

#include <QScopeGuard>

#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

constexpr qint32 TableLayout = 9;

template <typename T>
T at(const char *bytes, int offset)
{
    T value{};
    std::memcpy(&value, bytes + offset, sizeof value);
    return value;
}

QByteArray programRecord()
{
    QByteArray record(6312, '\0');
    const quint32 lenc = 6312;
    std::memcpy(record.data(), &lenc, 4);
    record[4] = 's';
    record[5] = 9;
    record.replace(8, 7, "Tabelle");
    return record;
}

} // namespace

class TstTableLayout : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void fittingTableSharesSpareWidth();
    void tooWideTableReducesItsFontOnce();
    void receivedTableFontIsShared();
    void rowsTakeTheSmallestFontHeight();
    void layoutElementCompletesTheReply();

private:
    std::unique_ptr<Gtlist> row(qint32 evsub, const QStringList &cells, bool reducible,
                                double fontHeightMm = 0.0);
    std::unique_ptr<InnerLinearLayout> table();

    std::unique_ptr<ContextFixture> m_fixture;
    GlobalContext *m_context = nullptr;
};

void TstTableLayout::initTestCase()
{
    qRegisterMetaType<bcallTyp>();
    qRegisterMetaType<bcrlaybrTyp>();
    m_fixture = std::make_unique<ContextFixture>();
    m_context = m_fixture->context();
    ContextFixture::installHardwareInfo(m_context, RenderRecords::Mm, RenderRecords::Mm);
    // Program models are looked up once a font model is installed.
    FontModel fonts(m_context);
    m_context->setModel(GlobalContext::Fonts, &fonts, true);
    m_context->processProfab(1, new SpecialAppModel(programRecord().constData(), 1, m_context));
    QVERIFY(m_context->programFontModel(1));
}

std::unique_ptr<Gtlist> TstTableLayout::row(qint32 evsub, const QStringList &cells, bool reducible,
                                            double fontHeightMm)
{
    QByteArray bytes(Gtlist::RecordSize, '\0');
    bchcmd header;
    header.lenc = Gtlist::RecordSize;
    header.cmgr = 'g';
    header.cmd = 13;
    header.toBytes(bytes.data());
    bytes[Gtlist::CellCountByte] = char(cells.size());
    bytes[Gtlist::FontIndexByte] = 1;
    bytes[Gtlist::LineFlagsByte] = char(Gtlist::LinesBetween);
    bytes[Gtlist::ReducibleByte] = reducible ? 1 : 0;
    // A row that may not reduce its font takes the height of its block as font height.
    std::memcpy(bytes.data() + Gtlist::PositionBlock + offsetof(bc_gpos, height), &fontHeightMm,
                sizeof fontHeightMm);
    for (int i = 0; i < cells.size(); ++i) {
        const QByteArray text = cells.at(i).toLatin1();
        const int offset = Gtlist::FirstCell + Gtlist::CellSize * i;
        bytes[offset] = char(text.size());
        std::memcpy(bytes.data() + offset + 5, text.constData(), size_t(text.size()));
    }
    auto list = std::make_unique<Gtlist>(bytes.constData(), m_context, 1);
    bc_gpos *block = list->gpos();
    block->evsub = evsub;
    block->parevnr = FormRecords::Window;
    block->parlayevnr = TableLayout;
    list->applyRecord();
    list->applyPosition();
    return list;
}

std::unique_ptr<InnerLinearLayout> TstTableLayout::table()
{
    LayoutFields fields;
    fields.typ = 6;
    fields.layevnr = TableLayout;
    const auto record = FormRecords::layout(fields);
    return std::make_unique<InnerLinearLayout>(m_context, 1, record->getPackage(), nullptr);
}

void TstTableLayout::fittingTableSharesSpareWidth()
{
    std::vector<std::unique_ptr<Gtlist>> rows;
    rows.push_back(row(1, {QStringLiteral("Nr"), QStringLiteral("Name"), QStringLiteral("Ort")}, true));
    rows.push_back(row(2, {QStringLiteral("12"), QStringLiteral("Meier"), QStringLiteral("Bonn")}, true));
    auto layout = table();
    for (auto &list : rows)
        layout->addElement(list.get());
    const QVector<int> natural = layout->columnWidths();
    QCOMPARE(natural.size(), 3);
    int sum = 0;
    for (int width : natural)
        sum += width;
    QVERIFY(sum < 600);

    QSignalSpy replies(layout.get(), &InnerLinearLayout::sendLaybr);
    QVERIFY(layout->placeElements(QSize(600, 200), 0, false));
    QCOMPARE(replies.count(), 0);
    // All columns but the last get the same share of the spare width, the last the rest.
    const QVector<int> widths = layout->columnWidths();
    const int share = (600 - sum) / 3;
    QCOMPARE(widths.at(0) - natural.at(0), share);
    QCOMPARE(widths.at(1) - natural.at(1), share);
    QCOMPARE(widths.at(2) - natural.at(2), 600 - sum - 2 * share);
    // Every row takes the common columns.
    for (auto &list : rows)
        QCOMPARE(list->pixelRect().width(), 600);
}

void TstTableLayout::tooWideTableReducesItsFontOnce()
{
    std::vector<std::unique_ptr<Gtlist>> rows;
    rows.push_back(row(1, {QStringLiteral("Artikelnummer"), QStringLiteral("Bezeichnung des Artikels"),
                           QStringLiteral("Lagerort")}, true));
    rows.push_back(row(2, {QStringLiteral("4711"), QStringLiteral("Schraube"),
                           QStringLiteral("Regal 12, Fach 3 oben links")}, true));
    FormContext form;
    form.windowNumber = FormRecords::Window;
    auto layout = table();
    layout->setFormContext(&form);
    for (auto &list : rows)
        layout->addElement(list.get());
    int natural = 0;
    for (int width : layout->columnWidths())
        natural += width;
    const int available = natural * 5 / 6;
    const double fontBefore = rows.at(0)->fontPixelSizeMm();

    QSignalSpy replies(layout.get(), &InnerLinearLayout::sendLaybr);
    QVERIFY(layout->placeElements(QSize(available, 200), 0, false));
    QCOMPARE(replies.count(), 1);
    const bcrlaybrTyp reply = replies.takeFirst().at(0).value<bcrlaybrTyp>();
    const char *bytes = reply.bytes;
    QCOMPARE(at<quint32>(bytes, 0), 560u);
    QCOMPARE(bytes[4], 'r');
    QCOMPARE(int(quint8(bytes[5])), 6);
    QCOMPARE(at<qint32>(bytes, 8), FormRecords::Window);
    QCOMPARE(int(quint8(bytes[12])), TableLayout);
    QCOMPARE(int(quint8(bytes[13])), 3);
    QCOMPARE(int(quint8(bytes[14])), 2);
    QCOMPARE(int(bytes[15]), 0);
    const double fontSize = at<double>(bytes, 16);
    const double lineHeight = at<double>(bytes, 24);
    QVERIFY2(fontSize > 0 && fontSize < fontBefore,
             qPrintable(QStringLiteral("%1 < %2").arg(fontSize).arg(fontBefore)));
    QVERIFY(lineHeight > 0);
    QCOMPARE(at<double>(bytes, 32), 0.0);
    QCOMPARE(at<double>(bytes, 40), 0.0);
    double columns = 0;
    for (int i = 0; i < 3; ++i) {
        QVERIFY(at<double>(bytes, 48 + 8 * i) > 0);
        columns += at<double>(bytes, 48 + 8 * i);
    }
    QVERIFY(columns / RenderRecords::Mm <= available);
    for (int i = 3; i < 64; ++i)
        QCOMPARE(at<double>(bytes, 48 + 8 * i), 0.0);
    QVERIFY(m_fixture->log().contains(QStringLiteral("Layout sende verkleinerte Font: rlaybr.layevnr =9")));

    // The rows take the reduced font and fit.
    QVERIFY(layout->hasSharedFont());
    for (auto &list : rows) {
        QCOMPARE(list->fontPixelSizeMm(), fontSize);
        QVERIFY(list->pixelRect().width() <= available);
    }
    // The same size once more sends nothing.
    QVERIFY(!layout->placeElements(QSize(available, 200), 0, false));
    QCOMPARE(replies.count(), 0);
}

void TstTableLayout::receivedTableFontIsShared()
{
    auto layout = table();
    ZWQbcglaybr laybr;
    laybr.setValue<qint32>(8, FormRecords::Window);
    laybr.setValue<qint32>(12, TableLayout);
    laybr.setValue<quint8>(16, 2);
    laybr.setValue<qint8>(17, 1);
    laybr.setValue<double>(24, 3.0);
    laybr.setValue<double>(32, 4.2);
    laybr.setValue<double>(48, 20.0);
    laybr.setValue<double>(56, 30.0);
    layout->processLaybr(laybr);
    QCOMPARE(std::memcmp(layout->laybrRecord(), laybr.getPackage(), 560), 0);
    QVERIFY(layout->hasSharedFont());
    QCOMPARE(layout->sharedFont().pixelSize(), m_context->mmToPixelY(3.0));
    QVERIFY(m_fixture->log().contains(QStringLiteral(
        "Layout empfangen glaybr: bcglayout.layevnr = 9 glaybr.layevnr =9 fa = 3mm fh = 4.2mm.")));

    // Rows added later take the received font and columns.
    auto first = row(1, {QStringLiteral("a"), QStringLiteral("b")}, false);
    layout->addElement(first.get());
    QCOMPARE(first->font().pixelSize(), m_context->mmToPixelY(3.0));
    QVERIFY(layout->placeElements(QSize(400, 200), 0, false));
    QVERIFY(layout->columnWidths().at(0) >= m_context->mmToPixelX(20.0));
    QVERIFY(layout->columnWidths().at(1) >= m_context->mmToPixelX(30.0));
}

// The rows of a table share the smallest font, and keep it when their fonts are built anew.
void TstTableLayout::rowsTakeTheSmallestFontHeight()
{
    std::vector<std::unique_ptr<Gtlist>> rows;
    for (const double height : {5.0, 4.0})
        rows.push_back(row(int(height), {QStringLiteral("a"), QStringLiteral("b")}, false, height));
    QCOMPARE(rows.front()->fontHeightMm(), 5.0);
    auto layout = table();
    for (auto &list : rows)
        layout->addElement(list.get());
    QVERIFY(layout->placeElements(QSize(400, 200), 0, false));
    const int pixels = m_context->mmToPixelY(4.0);
    for (auto &list : rows) {
        QCOMPARE(list->fontHeightMm(), 4.0);
        QCOMPARE(list->font().pixelSize(), pixels);
        list->updateFonts();
        QCOMPARE(list->font().pixelSize(), pixels);
    }
}

void TstTableLayout::layoutElementCompletesTheReply()
{
    std::vector<std::unique_ptr<Gtlist>> rows;
    rows.push_back(row(1, {QStringLiteral("Artikelnummer lang"), QStringLiteral("Bezeichnung lang"),
                           QStringLiteral("Lagerort lang")}, true));
    FormContext form;
    form.windowNumber = FormRecords::Window;
    LayoutFields fields;
    fields.typ = 6;
    fields.layevnr = TableLayout;
    fields.grox = 1;
    GLayout layout(FormRecords::layout(fields), m_context, 1);
    layout.checkSizeModes(nullptr);
    layout.applyLayoutPosition();
    form.layouts.insert(TableLayout, &layout);
    layout.setFormContext(&form);
    layout.addElement(rows.front().get());
    const auto forget = qScopeGuard([&layout] { layout.clearElements(); });
    QSignalSpy events(&layout, &GLayout::sendEvent);
    layout.reorderElements(QSize(rows.front()->pixelRect().width() * 4 / 5, 100), 0, false);
    QCOMPARE(events.count(), 1);
    const bcallTyp event = events.takeFirst().at(0).value<bcallTyp>();
    QCOMPARE(event.bytes[4], 'r');
    QCOMPARE(int(quint8(event.bytes[5])), 6);
    // Height and width of the layout as they were when the reply left.
    QVERIFY(at<double>(event.bytes, 32) >= 0.0);
    QVERIFY(at<double>(event.bytes, 40) >= 0.0);
    QCOMPARE(at<double>(event.bytes, 16), rows.front()->fontPixelSizeMm());
}

KRS_TEST_MAIN(TstTableLayout)

#include "tst_tablelayout.moc"
