#include "krstest.h"

#include "builtfiles.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "demoscript.h"
#include "testrecords.h"

#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "view/viewers/printframewidget.h"
#include "view/viewers/printrunheader.h"
#include "view/viewers/printmodule.h"
#include "view/viewers/printrunframe.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <QTimer>
#include <QPrinterInfo>
#include <QToolTip>

using namespace TestRecords;

namespace {

// A print run onto sheets of paper that the test can look at: each page is kept as drawn.
class PaperRun : public PrintRunFrame
{
public:
    PaperRun(GlobalContext *screen, const ZWQobject &record, bool painting = true)
        : PrintRunFrame(std::make_unique<GlobalContext>(*screen), record, 1, 0), m_sheet(600, 800, QImage::Format_RGB32)
    {
        m_sheet.fill(Qt::white);
        resize(m_sheet.size());
        // Not painting: the painter did not begin, as on a device that refuses it.
        beginPainting(painting ? &m_sheet : nullptr);
    }
    ~PaperRun() override { endPainting(); }

    bool painterActive() const { return painter() && painter()->isActive(); }

    QList<QImage> pages;
    int newPages = 0;
    int finishedRuns = 0;

protected:
    QString pageLogText() const override { return QStringLiteral("Papier Seite"); }
    QString endLogText() const override { return QStringLiteral("Papier fertig"); }
    bool stopsRepaintOnEveryCommand() const override { return false; }
    bool newPage() override
    {
        ++newPages;
        pages.append(m_sheet.copy());
        m_sheet.fill(Qt::white);
        return true;
    }
    bool finishRun(QString &) override
    {
        ++finishedRuns;
        pages.append(m_sheet.copy());
        return true;
    }

private:
    QImage m_sheet;
};

bool isPaper(QRgb pixel)
{
    return qRed(pixel) > 250 && qGreen(pixel) > 250 && qBlue(pixel) > 250;
}

} // namespace

// A printer run reaches the printer only through the print module, which the program loads
// when the first run starts.
class TstPrintFrameWidget : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void runsRefusedBeforePainting_data();
    void runsRefusedBeforePainting();
    void printerDialogCancelledStartsNothing();
    void printUnitsLeaveTheScreensToolTipsAlone();
    void pagesAreWhiteBehindTheText();
    void sheetFollowsTheRunsPaper_data();
    void sheetFollowsTheRunsPaper();
    void printerResolutionFromWhatItReports_data();
    void printerResolutionFromWhatItReports();
    void pageCommandsTurnAndEndTheRun_data();
    void pageCommandsTurnAndEndTheRun();
};

void TstPrintFrameWidget::cleanup()
{
    PrintModule::setPath(QString());
}

void TstPrintFrameWidget::runsRefusedBeforePainting_data()
{
    QTest::addColumn<QString>("modulePath");
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<QString>("detail");
    // Without the module the run cannot start and says which file it looked for.
    const QString missing = QDir::temp().filePath(QStringLiteral("keinmodul/libkrs_print.so"));
    QTest::newRow("module missing") << missing << 340 << missing;
    // With it the printer is asked for: here, where no printer is set up, for the default one.
    QTest::newRow("no default printer") << BuiltFiles::printModule() << 349 << QString();
}

void TstPrintFrameWidget::runsRefusedBeforePainting()
{
    QFETCH(QString, modulePath);
    QFETCH(int, textNumber);
    QFETCH(QString, detail);
    if (textNumber == 349 && !QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    ContextFixture fixture;
    PrintModule::setPath(modulePath);
    const std::unique_ptr<ZWQobject> record = ClientRecords::make(fixture.context(), TestRecords::printRun(42, 9, "Liste", "", 0x04));
    QVERIFY(record);
    bool ok = true;
    QString message;
    PrintFrameWidget frame(7, record.get(), fixture.context(), &ok, &message, true);
    QVERIFY(!ok);
    QVERIFY(!frame.isPainting());
    QVERIFY2(message.startsWith(fixture.context()->trl(textNumber)), qPrintable(message));
    QVERIFY2(message.contains(detail), qPrintable(message));
    const QString logged = QStringLiteral("[%1] ").arg(textNumber) + fixture.context()->trl(textNumber);
    QVERIFY2(fixture.log().contains(logged), qPrintable(fixture.log()));
}

// Without the viewer bit the person chooses the printer in the toolkit's dialog, titled with the
// run's title; cancelling it is no error: the run stays unstarted and says nothing.
void TstPrintFrameWidget::printerDialogCancelledStartsNothing()
{
    ContextFixture fixture;
    PrintModule::setPath(BuiltFiles::printModule());
    const std::unique_ptr<ZWQobject> record = ClientRecords::make(fixture.context(), TestRecords::printRun(43, 9, "Liste", "", 0x00));
    QVERIFY(record);
    QString dialogTitle;
    bool dialogModal = false;
    QTimer::singleShot(0, [&] {
        QTRY_VERIFY_WITH_TIMEOUT(QApplication::activeModalWidget(), 30000);
        QWidget *dialog = QApplication::activeModalWidget();
        dialogTitle = dialog->windowTitle();
        dialogModal = dialog->isModal() && !dialog->parentWidget();
        QTest::keyClick(dialog, Qt::Key_Escape);
    });
    bool ok = false;
    QString message;
    PrintFrameWidget frame(7, record.get(), fixture.context(), &ok, &message, true);
    QVERIFY(ok);
    QVERIFY(message.isEmpty());
    QVERIFY(!frame.isPainting());
    QCOMPARE(dialogTitle, QStringLiteral("Liste"));
    QVERIFY(dialogModal);
    QVERIFY2(fixture.log().contains(QStringLiteral("printframe: Drucker Auswahl Dialog gestartet Liste Drucker-Layout:")),
             qPrintable(fixture.log()));
}

// A print or PDF run measures its fonts in the sheet's pixels, in a context of its own: the tool
// tips on the screen keep the screen's font during the run and after it.
void TstPrintFrameWidget::printUnitsLeaveTheScreensToolTipsAlone()
{
    ContextFixture fixture;
    GlobalContext *screen = fixture.context();
    screen->loadModels();
    const QFont before = QToolTip::font();
    QCOMPARE(before, screen->font(-13, -1));
    {
        GlobalContext printing(*screen);
        PrintRunHeader::installDeviceUnits(printing, *screen, 8 + 1 + 2, 600, QSizeF(4700, 6700), QSizeF(200.0, 284.0),
                                           QSizeF(210.0, 297.0));
        QVERIFY(printing.font(-13, -1) != before);
        QCOMPARE(QToolTip::font(), before);
    }
    QCOMPARE(QToolTip::font(), before);
}

// The demonstration's PDF run, a layout holding one line of text on each of two pages, drawn
// onto paper: the page is white, also behind the text; the screen's window colours, which the
// form's scroll areas fill in behind it, stay off it. A line of print is no wider than its text.
void TstPrintFrameWidget::pagesAreWhiteBehindTheText()
{
    ContextFixture fixture;
    fixture.context()->loadModels();
    QString error;
    const auto script = DemoScript::load(QStringLiteral(":/demo.script"), &error);
    QVERIFY2(script, qPrintable(error));
    QList<QByteArray> records;
    for (const DemoScript::Rule &rule : script->rules()) {
        const QByteArray first = rule.records.isEmpty() ? QByteArray() : DemoScript::build(rule.records.first(), QByteArray(), 1);
        if (groupOf(first) == 'w' && numberOf(first) == 1 && field<quint8>(first, 53) == 16)
            for (const DemoScript::Record &scripted : rule.records)
                records.append(DemoScript::build(scripted, QByteArray(), 1));
    }
    QVERIFY(records.size() > 3);
    const std::unique_ptr<ZWQobject> runRecord = ClientRecords::make(fixture.context(), records.takeFirst());
    QVERIFY(runRecord);
    PaperRun run(fixture.context(), *runRecord);
    QVERIFY(run.isPainting());
    for (const QByteArray &bytes : qAsConst(records)) {
        const std::unique_ptr<ZWQobject> record = ClientRecords::make(fixture.context(), bytes);
        QVERIFY(record);
        QString message;
        QVERIFY2(run.processIncomingData(record.get(), message), qPrintable(message));
    }
    QCOMPARE(run.pages.size(), 2);
    for (int page = 0; page < run.pages.size(); ++page) {
        const QImage &sheet = run.pages.at(page);
        sheet.save(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots/printframe_page%1.png").arg(page + 1));
        int printedRows = 0;
        for (int y = 0; y < sheet.height(); ++y) {
            int printed = 0;
            for (int x = 0; x < sheet.width(); ++x)
                printed += isPaper(sheet.pixel(x, y)) ? 0 : 1;
            QVERIFY2(printed < sheet.width() / 2,
                     qPrintable(QStringLiteral("page %1, row %2: %3 of %4 pixels not white")
                                    .arg(page + 1).arg(y).arg(printed).arg(sheet.width())));
            printedRows += printed > 0 ? 1 : 0;
        }
        QVERIFY2(printedRows > 3, qPrintable(QStringLiteral("page %1 has no text").arg(page + 1)));
    }
}

void TstPrintFrameWidget::sheetFollowsTheRunsPaper_data()
{
    QTest::addColumn<double>("paperWidth");
    QTest::addColumn<double>("paperHeight");
    QTest::addColumn<double>("left");
    QTest::addColumn<double>("top");
    QTest::addColumn<int>("orientation");
    QTest::addColumn<QSizeF>("pageSize");
    // Right and bottom margins, which follow from the paper and the printable area.
    QTest::addColumn<QSizeF>("rightAndBottom");
    // False: the writer keeps the margins it had.
    QTest::addColumn<bool>("marginsSet");
    QTest::newRow("upright sheet") << 210.0 << 297.0 << 12.0 << 8.0 << int(QPageLayout::Portrait)
                                   << QSizeF(210.0, 297.0) << QSizeF(18.0, 12.0) << true;
    QTest::newRow("sheet across") << 297.0 << 210.0 << 12.0 << 8.0 << int(QPageLayout::Landscape)
                                  << QSizeF(210.0, 297.0) << QSizeF(18.0, 12.0) << true;
    QTest::newRow("square sheet") << 200.0 << 200.0 << 12.0 << 8.0 << int(QPageLayout::Landscape)
                                  << QSizeF(200.0, 200.0) << QSizeF(18.0, 12.0) << true;
    // The form is then placed from the sheet's corner: a top margin alone sets nothing.
    QTest::newRow("no left margin, a top one") << 210.0 << 297.0 << 0.0 << 15.0 << int(QPageLayout::Portrait)
                                               << QSizeF(210.0, 297.0) << QSizeF() << false;
}

// The sheet is set up as the run's header describes it: higher than wide is upright, anything
// else lies across; the size is given shorter side first; margins only with a left one.
void TstPrintFrameWidget::sheetFollowsTheRunsPaper()
{
    QFETCH(double, paperWidth);
    QFETCH(double, paperHeight);
    QFETCH(double, left);
    QFETCH(double, top);
    QFETCH(int, orientation);
    QFETCH(QSizeF, pageSize);
    QFETCH(QSizeF, rightAndBottom);
    QFETCH(bool, marginsSet);
    ContextFixture fixture;
    QByteArray bytes = TestRecords::printRun(44, 16, "blatt.pdf", "blatt.pdf");
    TestRecords::setField<double>(bytes, 16, left);
    TestRecords::setField<double>(bytes, 24, top);
    TestRecords::setField<double>(bytes, 32, paperWidth - 30.0);
    TestRecords::setField<double>(bytes, 40, paperHeight - 20.0);
    TestRecords::setField<double>(bytes, 104, paperWidth);
    TestRecords::setField<double>(bytes, 112, paperHeight);
    const std::unique_ptr<ZWQobject> record = ClientRecords::make(fixture.context(), bytes);
    QVERIFY(record);
    const PrintRunHeader run(*record);
    QTemporaryDir folder;
    QPdfWriter writer(folder.filePath(QStringLiteral("blatt.pdf")));
    const QMarginsF before = writer.pageLayout().margins(QPageLayout::Millimeter);
    QString message;
    QVERIFY2(run.applyTo(writer, &message), qPrintable(message));
    const QPageLayout layout = writer.pageLayout();
    QCOMPARE(int(layout.orientation()), orientation);
    const QSizeF size = layout.pageSize().size(QPageSize::Millimeter);
    QVERIFY2(qAbs(size.width() - pageSize.width()) < 0.5 && qAbs(size.height() - pageSize.height()) < 0.5,
             qPrintable(QStringLiteral("page size %1 x %2 mm").arg(size.width()).arg(size.height())));
    const QMarginsF set = layout.margins(QPageLayout::Millimeter);
    const QMarginsF expected = marginsSet ? QMarginsF(left, top, rightAndBottom.width(), rightAndBottom.height())
                                          : before;
    QVERIFY2(qAbs(set.left() - expected.left()) < 0.01 && qAbs(set.top() - expected.top()) < 0.01
                 && qAbs(set.right() - expected.right()) < 0.01 && qAbs(set.bottom() - expected.bottom()) < 0.01,
             qPrintable(QStringLiteral("margins %1, %2, %3, %4 mm")
                            .arg(set.left()).arg(set.top()).arg(set.right()).arg(set.bottom())));
}

void TstPrintFrameWidget::printerResolutionFromWhatItReports_data()
{
    QTest::addColumn<QList<int>>("supported");
    QTest::addColumn<int>("resolution");
    QTest::newRow("only 72 dpi") << QList<int>{72} << 600;
    QTest::newRow("300 and 1200 dpi") << QList<int>{300, 1200} << 600;
    QTest::newRow("150 and 300 dpi") << QList<int>{150, 300} << 300;
    QTest::newRow("72 and 150 dpi") << QList<int>{72, 150} << 150;
    QTest::newRow("nothing reported") << QList<int>() << 600;
}

// A printer is driven at its best resolution up to 600 dpi; one that reports only 72 dpi tells
// nothing about itself and is driven at 600.
void TstPrintFrameWidget::printerResolutionFromWhatItReports()
{
    QFETCH(QList<int>, supported);
    QFETCH(int, resolution);
    QCOMPARE(PrintFrameWidget::chooseResolution(supported), resolution);
}

void TstPrintFrameWidget::pageCommandsTurnAndEndTheRun_data()
{
    QTest::addColumn<bool>("painting");
    QTest::addColumn<quint64>("bits");
    QTest::addColumn<int>("pages");
    QTest::addColumn<int>("newPages");
    QTest::addColumn<bool>("ended");
    QTest::newRow("next page") << true << quint64(0x2000) << 1 << 1 << false;
    QTest::newRow("last page") << true << quint64(0x4000) << 1 << 0 << true;
    QTest::newRow("both bits") << true << quint64(0x6000) << 1 << 0 << true;
    QTest::newRow("a command without page bits") << true << quint64(0) << 0 << 0 << false;
    QTest::newRow("next page while not painting") << false << quint64(0x2000) << 0 << 0 << false;
}

// A page command draws the form onto the page, then turns the page or, with the last page's
// bit (which wins over the next page's), ends the run; a run that never began painting and a
// command without page bits draw nothing. The run stays marked as painting after its end.
void TstPrintFrameWidget::pageCommandsTurnAndEndTheRun()
{
    QFETCH(bool, painting);
    QFETCH(quint64, bits);
    QFETCH(int, pages);
    QFETCH(int, newPages);
    QFETCH(bool, ended);
    ContextFixture fixture;
    const std::unique_ptr<ZWQobject> runRecord =
        ClientRecords::make(fixture.context(), TestRecords::printRun(45, 16, "seiten.pdf", "seiten.pdf"));
    QVERIFY(runRecord);
    PaperRun run(fixture.context(), *runRecord, painting);
    QCOMPARE(run.isPainting(), painting);
    QByteArray command = TestRecords::record('g', 1, 24);
    TestRecords::setField<quint64>(command, 8, 0x1 | bits);
    TestRecords::setField<quint32>(command, 20, 45);
    const std::unique_ptr<ZWQobject> record = ClientRecords::make(fixture.context(), command);
    QVERIFY(record);
    QString message;
    QVERIFY2(run.processIncomingData(record.get(), message), qPrintable(message));
    QCOMPARE(run.pageCount(), pages);
    QCOMPARE(run.pages.size(), pages);
    QCOMPARE(run.newPages, newPages);
    QCOMPARE(run.finishedRuns, ended ? 1 : 0);
    QCOMPARE(run.painterActive(), painting && !ended);
    QCOMPARE(run.isPainting(), painting);
}

KRS_TEST_MAIN(TstPrintFrameWidget)
#include "tst_printframewidget.moc"
