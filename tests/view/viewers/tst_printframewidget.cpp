#include "krstest.h"

#include "builtfiles.h"
#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"

#include "records/zwqobject.h"
#include "service/globalcontext.h"
#include "view/viewers/printframewidget.h"
#include "view/viewers/printrunheader.h"
#include "view/viewers/printmodule.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QPrinterInfo>
#include <QToolTip>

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

KRS_TEST_MAIN(TstPrintFrameWidget)
#include "tst_printframewidget.moc"
