// Layouts and elements that the server sends after the form is shown: a new sub-layout must
// appear and the new elements of a flow must be placed beside the earlier ones, whether the
// form is repainted by the server's show-all or by the repaint that follows a layout command.
// The form is a real window on the test's own X server; screenshots go to the build folder.
#include "krstest.h"

#include "contextfixture.h"
#include "formrecords.h"
#include "xvfbdisplay.h"

#include "records/zwqrecords.h"
#include "view/forms/framewidget.h"
#include "view/forms/glayout.h"
#include "view/forms/innerlayoutinterface.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QRegularExpression>

#include <memory>
#include <vector>

using FormRecords::LayoutFields;

namespace {

enum Layouts : qint32 { Root = 1, Flow = 2, Late = 3, Middle = 4 };
constexpr quint8 RectType = 4;

std::unique_ptr<ZWQobject> layoutRecord(quint8 typ, qint32 layevnr, qint32 parent)
{
    LayoutFields fields;
    fields.typ = typ;
    fields.layevnr = layevnr;
    fields.parlayevnr = parent;
    fields.grox = 1;
    for (double &side : fields.abst)
        side = 1.0;
    return FormRecords::layout(fields);
}

std::unique_ptr<ZWQobject> rectRecord(GlobalContext *context, qint32 evsub, qint32 parent,
                                      const QColor &color)
{
    auto record = FormRecords::rect(context, evsub, 30, 8, color);
    record->gpos()->parlayevnr = parent;
    return record;
}

// The server's layout command g/1 that selects the layout as the main one.
std::unique_ptr<ZWQobject> selectLayout(qint32 layevnr)
{
    auto record = std::make_unique<ZWQbcgcmd>();
    record->setValue<quint64>(8, 0x10);
    record->setValue<qint32>(16, layevnr);
    return record;
}

QString screenshotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

} // namespace

class TstFormLateAdditions : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void lateAdditionsArePlacedAndShown_data();
    void lateAdditionsArePlacedAndShown();

private:
    std::unique_ptr<ContextFixture> m_fixture;
};

void TstFormLateAdditions::initTestCase()
{
    m_fixture = std::make_unique<ContextFixture>();
    ContextFixture::installHardwareInfo(m_fixture->context(), RenderRecords::Mm, RenderRecords::Mm);
}

void TstFormLateAdditions::lateAdditionsArePlacedAndShown_data()
{
    QTest::addColumn<bool>("select");
    QTest::addColumn<bool>("showAll");
    QTest::addColumn<int>("lateRects");
    QTest::addColumn<bool>("lateLayout");
    QTest::addColumn<bool>("nested");

    // Rectangles of 120 px: four to a line of the 500 px form.
    QTest::newRow("show-all, a layout") << false << true << 1 << true << false;
    QTest::newRow("layout command, a layout") << true << false << 1 << true << false;
    QTest::newRow("layout command, a second line of the flow") << true << false << 6 << false << false;
    QTest::newRow("show-all, a second line of the flow") << false << true << 6 << false << false;
    QTest::newRow("layout command then show-all, both") << true << true << 6 << true << false;
    QTest::newRow("layout command, a second line of a nested flow") << true << false << 6 << false << true;
    QTest::newRow("show-all, a second line of a nested flow") << false << true << 6 << false << true;
}

void TstFormLateAdditions::lateAdditionsArePlacedAndShown()
{
    QFETCH(bool, select);
    QFETCH(bool, showAll);
    QFETCH(int, lateRects);
    QFETCH(bool, lateLayout);
    QFETCH(bool, nested);

    GlobalContext *context = m_fixture->context();
    FrameWidget form(FormRecords::Window, 1, context, 1);
    std::vector<std::unique_ptr<ZWQobject>> records;
    auto feed = [&](std::unique_ptr<ZWQobject> record) {
        QString message;
        const bool taken = form.processIncomingData(record.get(), message);
        records.push_back(std::move(record));
        return taken;
    };
    const QColor colours[] = {Qt::red, Qt::green, Qt::blue, Qt::cyan, Qt::yellow, Qt::darkRed, Qt::darkGreen, Qt::darkBlue};
    QVERIFY(feed(layoutRecord(3, Root, 0)));
    if (nested)
        QVERIFY(feed(layoutRecord(3, Middle, Root)));
    QVERIFY(feed(layoutRecord(2, Flow, nested ? Middle : Root)));
    QVERIFY(feed(rectRecord(context, 10, Flow, colours[0])));
    QVERIFY(feed(rectRecord(context, 11, Flow, colours[1])));
    form.resize(500, 400);
    form.show();
    form.showContent();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    GLayout *flow = form.layoutElement(Flow);
    QVERIFY(flow);
    QTRY_VERIFY_WITH_TIMEOUT(flow->isVisible(), 30000);

    // After the form is shown: more rectangles in the flow, perhaps a new layout with one of its own.
    for (int i = 0; i < lateRects; ++i)
        QVERIFY(feed(rectRecord(context, 12 + i, Flow, colours[2 + i])));
    if (lateLayout) {
        QVERIFY(feed(layoutRecord(3, Late, Root)));
        QVERIFY(feed(rectRecord(context, 20, Late, Qt::magenta)));
    }
    if (select)
        QVERIFY(feed(selectLayout(Root)));
    if (showAll && form.needsRepaint())
        form.repaintContent();
    QTRY_VERIFY_WITH_TIMEOUT(form.updatesEnabled(), 30000);

    // The flow's rectangles lie inside it, none over another, and each is painted where it lies.
    QWidget *flowInner = flow->innerLayout()->layoutWidget();
    QList<QRect> placed;
    for (int i = 0; i < 2 + lateRects; ++i) {
        const QString name = QString::number(10 + i);
        GElement *rect = flow->findElement(RectType, 10 + i);
        QVERIFY2(rect, qPrintable(name));
        QTRY_VERIFY2_WITH_TIMEOUT(!rect->pixelRect().isEmpty()
                                      && flowInner->rect().contains(rect->pixelRect()),
                                  qPrintable(name), 30000);
        for (const QRect &other : qAsConst(placed))
            QVERIFY2(!other.intersects(rect->pixelRect()), qPrintable(name));
        placed.append(rect->pixelRect());
    }
    QTRY_VERIFY_WITH_TIMEOUT(flowInner->isVisible(), 30000);
    const QImage shot = form.grab().toImage();
    for (int i = 0; i < placed.size(); ++i) {
        const QPoint centre = flowInner->mapTo(&form, placed.at(i).center());
        QVERIFY2(RenderRecords::near(shot.pixelColor(centre), colours[i], 40), qPrintable(QString::number(10 + i)));
    }
    if (lateLayout) {
        // The new layout is shown below the flow, its rectangle inside it and painted.
        GLayout *late = form.layoutElement(Late);
        QVERIFY(late);
        QTRY_VERIFY_WITH_TIMEOUT(late->isVisible(), 30000);
        QWidget *lateInner = late->innerLayout()->layoutWidget();
        GElement *lateRect = late->findElement(RectType, 20);
        QVERIFY(lateRect);
        QTRY_VERIFY_WITH_TIMEOUT(!lateRect->pixelRect().isEmpty()
                                     && lateInner->rect().contains(lateRect->pixelRect()),
                                 30000);
        QTRY_VERIFY_WITH_TIMEOUT(late->geometry().top() >= flow->geometry().bottom(), 30000);
        const QImage again = form.grab().toImage();
        const QPoint centre = lateInner->mapTo(&form, lateRect->pixelRect().center());
        QVERIFY(RenderRecords::near(again.pixelColor(centre), Qt::magenta, 40));
    }
    const QString tag = QString::fromLatin1(QTest::currentDataTag())
                            .replace(QRegularExpression(QStringLiteral("\\W+")), QStringLiteral("_"));
    QVERIFY(form.grab().save(screenshotFolder() + QStringLiteral("/formlateadditions_") + tag
                             + QStringLiteral(".png")));
}

KRS_TEST_MAIN_XVFB(TstFormLateAdditions)
#include "tst_formlateadditions.moc"
