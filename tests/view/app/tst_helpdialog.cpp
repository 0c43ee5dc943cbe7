/*
 * Drives the help dialog through its log tab, its texts and design, its mail button and its stored
 * geometry. Each test builds its own fixture and then a dialog on the fixture's context, so
 * settings and log files have to be prepared before the dialog reads them. Changes from outside
 * are played in by emitting the context's signals or sending events, and the widgets are then
 * inspected by object name. Where a result needs the event loop, such as exposure, layout or
 * arriving pictures, the tests wait for it instead of comparing at once.
 */
#include "krstest.h"

#include "clientrecords.h"
#include "contextfixture.h"
#include "testrecords.h"
#include "urlcatcher.h"

#include "model/colormodel.h"
#include "model/iconcontainer.h"
#include "model/zwfontmetrics.h"
#include "service/globalcontext.h"
#include "service/logger.h"
#include "records/zwqrecords.h"
#include "view/app/helpdialog.h"
#include "view/app/mainappwindow.h"
#include "view/elements/styledbutton.h"
#include "view/windows/smartwindowstack.h"

#include <QAbstractButton>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QGroupBox>
#include <QImage>
#include <QPixmap>
#include <QLabel>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextEdit>
#include <QTemporaryDir>
#include <QUrl>
#include <QUrlQuery>

namespace {

// Writes the picture beside the test executable, replacing one of the same name from an earlier
// run. A failing QVERIFY leaves only this helper: the failure is recorded, but the calling test
// goes on.
void keepScreenshot(QWidget &widget, const QString &name)
{
    const QImage image = widget.grab().toImage();
    QVERIFY(!image.isNull());
    QVERIFY(image.save(QCoreApplication::applicationDirPath() + QLatin1Char('/') + name));
}

} // namespace

class TstHelpDialog : public QObject
{
    Q_OBJECT

private slots:
    void logTabShowsTheEndOfALargeLog();
    void withoutLogPathsTheTabSaysSo();
    void unreadableLogIsNamed();
    void designFollowsTheModels();
    void tabIconsFollowTheIconCache_data();
    void tabIconsFollowTheIconCache();
    void mailButtonTakesTheSendMailPicture();
    void mailButtonOpensTheSupportMail();
    void geometryIsSavedWhenTheWindowIsClosed();
    void screenshotsOfMainAndHelpWindow();
};

// A log larger than the view's share (here 6 MB) shows its last 2 MiB, from a line start on.
void TstHelpDialog::logTabShowsTheEndOfALargeLog()
{
    // The log folder lies in the test's own folder: the root would collect every run's log.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The lambda holds the folder by reference. As the folder is declared before the fixture, it
    // is also removed after it, so the log's directory exists as long as the fixture does.
    ContextFixture fixture([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
        settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
        // Log files may grow to 50 MiB before the client starts a new one.
        settings.setValue(QStringLiteral("SYSTEM/LogReset"), 314);
    });
    const QString path = fixture.context()->getLogger()->logFilePath();
    QVERIFY(!path.isEmpty());
    {
        // The inner block closes the file, which flushes what is still buffered, before its size
        // is taken and the dialog reads it. Append keeps whatever the logger has already written.
        QFile log(path);
        QVERIFY(log.open(QIODevice::Append));
        // Padding to 99 characters plus the newline makes each line exactly 100 bytes, so 60000 of
        // them give 6,000,000 bytes, well above the 2 MiB (2,097,152 bytes) limit.
        const QByteArray line = QByteArray("D 14.12 10:00:00: eine Zeile des Protokolls ").leftJustified(99, '.') + '\n';
        for (int i = 0; i < 60000; ++i)
            log.write(line);
        log.write("letzte Zeile\n");
    }
    QVERIFY(QFileInfo(path).size() > HelpDialog::maxLogBytes);
    HelpDialog dialog(fixture.context());
    dialog.selectTab(1);
    const QString shown = dialog.logText();
    QVERIFY(shown.toUtf8().size() <= HelpDialog::maxLogBytes);
    // Starting at a line start may cost the rest of one cut line, fewer than 100 bytes here. The
    // margin of 200 allows for that but still fails if clearly less than the permitted share is
    // shown.
    QVERIFY2(shown.toUtf8().size() > HelpDialog::maxLogBytes - 200, qPrintable(QString::number(shown.toUtf8().size())));
    // The newline on both sides shows that the last line arrived whole and as a line of its own;
    // the next check shows the same for the first one.
    QVERIFY(shown.contains(QStringLiteral("\nletzte Zeile\n")));
    QVERIFY(shown.startsWith(QStringLiteral("D 14.12 10:00:00: eine Zeile")));
    QVERIFY(dialog.logPlaceholder().endsWith(path));

    // The file's content is the view's text as it stands: the view opens on its first line.
    auto *view = dialog.findChild<QPlainTextEdit *>(QStringLiteral("logTextEdit"));
    QVERIFY(view);
    const QStringList lines = shown.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(view->textCursor().block().text(), lines.first());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    QScrollBar *scroll = view->verticalScrollBar();
    // The scroll range is known only after the shown view has been laid out. Without waiting for a
    // maximum above 0, the value 0 below would prove nothing about the view's position.
    QTRY_VERIFY(scroll->maximum() > 0);
    QCOMPARE(scroll->value(), 0);
    dialog.hide();

    // The line of the text cursor is marked across the view's width.
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    // KeepAnchor gives the cursor a selection from the document's end back to the start of the
    // block before. This makes the check below meaningful: the line mark has to follow the
    // cursor's position without taking over its selection.
    cursor.movePosition(QTextCursor::PreviousBlock, QTextCursor::KeepAnchor);
    view->setTextCursor(cursor);
    const QList<QTextEdit::ExtraSelection> marked = view->extraSelections();
    QCOMPARE(marked.size(), 1);
    QVERIFY(!marked.first().cursor.hasSelection());
    QCOMPARE(marked.first().cursor.position(), cursor.position());
    QVERIFY(marked.first().format.property(QTextFormat::FullWidthSelection).toBool());
    QCOMPARE(marked.first().format.background().color(), fixture.context()->colorModel().color(-78, -1));

    // The about tab empties the log view; back on the log tab it is read again.
    dialog.selectTab(0);
    QVERIFY(dialog.logText().isEmpty());
    dialog.selectTab(1);
    // Equality holds only if nothing is written to the log between the two readings, since further
    // lines would move the shown tail.
    QCOMPARE(dialog.logText(), shown);
}

void TstHelpDialog::withoutLogPathsTheTabSaysSo()
{
    ContextFixture fixture;
    // The setting is taken away before the dialog is constructed, so the dialog never finds a log
    // path in it.
    fixture.settings()->remove(QStringLiteral("PATHS/LogPath"));
    HelpDialog dialog(fixture.context());
    dialog.selectTab(1);
    QVERIFY(dialog.logText().isEmpty());
    QCOMPARE(dialog.logPlaceholder(), QStringLiteral("Pfade für die Logdatei sind nicht gesetzt."));
    QVERIFY(dialog.systemText().startsWith(QStringLiteral("System : ")));
    QVERIFY(dialog.systemText().contains(QStringLiteral("Qt-Version : ")));
}

void TstHelpDialog::unreadableLogIsNamed()
{
    QTemporaryDir base;
    QVERIFY(base.isValid());
    ContextFixture fixture([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
        settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
    });
    const QString path = fixture.context()->getLogger()->logFilePath();
    QVERIFY(!path.isEmpty());
    // A folder in the log file's place cannot be read as a file.
    QFile::remove(path);
    // The result of the removal is not checked because there may be no file yet. This call settles
    // it: mkpath fails if a plain file still occupies the path.
    QVERIFY(QDir().mkpath(path));
    HelpDialog dialog(fixture.context());
    dialog.selectTab(1);
    QVERIFY(dialog.logText().isEmpty());
    QCOMPARE(dialog.logPlaceholder(), QStringLiteral("Fehler beim Lesen der Log-Datei ") + path);
    QCOMPARE(dialog.findChild<QLabel *>(QStringLiteral("labelLogPath"))->text(), QStringLiteral("Log Pfad: ") + path);
}

// The dialog's texts come from the client's text table, its fonts and colours from the design
// models; a model update applies them again and puts the short system text in place of the
// system description.
void TstHelpDialog::designFollowsTheModels()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    HelpDialog dialog(context);
    QVERIFY(!dialog.windowIcon().isNull());
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    auto *versionBox = dialog.findChild<QGroupBox *>(QStringLiteral("groupBox"));
    auto *systemBox = dialog.findChild<QGroupBox *>(QStringLiteral("groupBox_2"));
    auto *version = dialog.findChild<QLabel *>(QStringLiteral("label_version"));
    auto *system = dialog.findChild<QLabel *>(QStringLiteral("label_systeminfo"));
    auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("logTextEdit"));
    auto *mail = dialog.findChild<StyledButton *>(QStringLiteral("mailBtn"));
    // All the pointers are checked together here, because the comparisons that follow dereference
    // them without asking again.
    QVERIFY(tabs && versionBox && systemBox && version && system && log && mail);
    QVERIFY(versionBox->isAncestorOf(version));
    QVERIFY(systemBox->isAncestorOf(system));
    QVERIFY(systemBox->isFlat());
    QCOMPARE(versionBox->title(), context->tr(168));
    QCOMPARE(versionBox->toolTip(), context->trl(168));
    QCOMPARE(systemBox->title(), context->tr(169));
    QCOMPARE(systemBox->toolTip(), context->trl(169));
    QCOMPARE(tabs->tabText(0), context->tr(4));
    QCOMPARE(tabs->tabToolTip(0), context->trl(4));
    QCOMPARE(tabs->widget(0)->toolTip(), context->trl(4));
    QCOMPARE(tabs->tabText(1), context->tr(53));
    QCOMPARE(tabs->tabToolTip(1), context->trl(53));
    QVERIFY(!context->trl(53).isEmpty());
    QCOMPARE(tabs->widget(1)->toolTip(), QString());
    QCOMPARE(version->toolTip(), context->trl(5));
    QCOMPARE(system->toolTip(), context->trl(6));
    QVERIFY(dialog.systemText().startsWith(QStringLiteral("System : ")));
    // QCOMPARE wants the same type on both sides, hence the cast of the combined flags to quint8.
    QCOMPARE(mail->displayFlags(), quint8(GKnopf::IconImage | GKnopf::Caption | GKnopf::Frame));
    QCOMPARE(mail->shortcutKey(), 38);
    QVERIFY(log->isReadOnly());
    QCOMPARE(log->textInteractionFlags(), Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    QCOMPARE(tabs->font().toString(), context->font(-1, -1).toString());
    const int cell = context->fontMetrics(-1, -1)->cellHeight();
    QCOMPARE(tabs->iconSize(), QSize(cell, cell));
    QCOMPARE(log->font().toString(), context->font(-14, -1).toString());

    // The expected palette starts as a copy of the log view's own, and the colour model writes its
    // colours into it. The copy must be taken before the loop below turns the view magenta.
    QPalette expected = log->palette();
    context->getColorModel().setPalette(1, expected);
    // Palettes and font are spoiled on purpose, so the comparisons after the signal pass only if
    // the update really sets them again. The casts are needed because a braced list must have one
    // element type.
    for (QWidget *widget : {static_cast<QWidget *>(log), static_cast<QWidget *>(tabs), static_cast<QWidget *>(tabs->tabBar())})
        widget->setPalette(QPalette(Qt::magenta));
    log->setFont(QFont(QStringLiteral("DejaVu Serif"), 31));
    // No event loop runs between this signal and the comparisons, so the dialog has to apply the
    // models while the signal is being delivered.
    emit context->notifyModelReceived(GlobalContext::Colors, GlobalContext::ModelInstalled, QString());
    QCOMPARE(log->palette().color(QPalette::Base), expected.color(QPalette::Base));
    QCOMPARE(tabs->palette().color(QPalette::Window), expected.color(QPalette::Window));
    QCOMPARE(tabs->tabBar()->palette().color(QPalette::Window), expected.color(QPalette::Window));
    QCOMPARE(log->font().toString(), context->font(-14, -1).toString());
    QCOMPARE(dialog.systemText(), context->tr(6));

    // A language change puts the table's texts back.
    tabs->setTabText(0, QStringLiteral("About"));
    versionBox->setTitle(QString());
    QEvent change(QEvent::LanguageChange);
    // sendEvent delivers at once and does not take ownership, which is why the event may live on
    // the stack; a posted event would have to be allocated on the heap.
    QCoreApplication::sendEvent(&dialog, &change);
    QCOMPARE(tabs->tabText(0), context->tr(4));
    QCOMPARE(versionBox->title(), context->tr(168));
}

void TstHelpDialog::tabIconsFollowTheIconCache_data()
{
    QTest::addColumn<QString>("icon");
    QTest::addColumn<int>("tab"); // the tab that gets its picture again; -1 none
    QTest::newRow("about") << "info" << 0;
    QTest::newRow("log") << "protokoll" << 1;
    QTest::newRow("another") << "abbruch" << -1;
}

void TstHelpDialog::tabIconsFollowTheIconCache()
{
    QFETCH(QString, icon);
    QFETCH(int, tab);
    ContextFixture fixture;
    HelpDialog dialog(fixture.context());
    auto *tabs = dialog.findChild<QTabWidget *>(QStringLiteral("tabWidget"));
    QVERIFY(tabs);
    QPixmap picture(4, 4);
    picture.fill(Qt::magenta);
    // Both tabs get the same icon, and copies of an icon share its cache key. A different key on a
    // tab afterwards therefore means that the dialog has set another icon there.
    const QIcon placed(picture);
    tabs->setTabIcon(0, placed);
    tabs->setTabIcon(1, placed);
    emit fixture.context()->notifyIconReceived(icon);
    // Each comparison demands a change on the named tab and none on the other. For "protokoll"
    // with tab 1, the first must find the old key and the second a new one; with -1 both keys must
    // be unchanged.
    QCOMPARE(tabs->tabIcon(0).cacheKey() != placed.cacheKey(), tab == 0);
    QCOMPARE(tabs->tabIcon(1).cacheKey() != placed.cacheKey(), tab == 1);
}

// The picture "send_mail" arriving in the icon cache becomes the mail button's picture.
void TstHelpDialog::mailButtonTakesTheSendMailPicture()
{
    ContextFixture fixture;
    GlobalContext *context = fixture.context();
    ContextFixture::useIconSet(context);
    // Waits, with the event loop running, until the container reports an icon time other than 0,
    // so that the dialog is built on a filled icon set.
    QTRY_VERIFY(context->getIconContainer()->oldestIconTime() != 0);
    HelpDialog dialog(context);
    auto *mail = dialog.findChild<StyledButton *>(QStringLiteral("mailBtn"));
    QVERIFY(mail);
    ContextFixture::iconArrives(context, QStringLiteral("send_mail"), Qt::green);
    QTRY_VERIFY(!mail->image().isNull());
    const QImage shown = mail->image();
    // Only the centre pixel is compared, which leaves the picture's size and edges out of the
    // check.
    QCOMPARE(shown.pixelColor(shown.width() / 2, shown.height() / 2), QColor(Qt::green));
}

void TstHelpDialog::mailButtonOpensTheSupportMail()
{
    ContextFixture fixture;
    // No mail program starts.
    UrlCatcher catcher(QStringLiteral("mailto"));
    // The catcher is set up before the click and lives to the end of the test, so the link lands
    // in its list.
    HelpDialog dialog(fixture.context());
    dialog.show();
    QAbstractButton *mail = dialog.findChild<QAbstractButton *>(QStringLiteral("mailBtn"));
    QVERIFY(mail);
    QTest::mouseClick(mail, Qt::LeftButton);
    QCOMPARE(catcher.urls.size(), 1);
    const QUrl link = catcher.urls.first();
    QCOMPARE(link.scheme(), QStringLiteral("mailto"));
    QCOMPARE(link.path(), HelpDialog::supportAddress);
    const QUrlQuery query(link);
    GlobalContext *context = fixture.context();
    // FullyDecoded turns percent escapes back into plain characters; otherwise spaces and line
    // breaks in the link could not be compared with the table's texts.
    QCOMPARE(query.queryItemValue(QStringLiteral("subject"), QUrl::FullyDecoded), context->tr(352));
    // The body is made of four long texts: a single line break separates 352 from 353, blank lines
    // separate the others, and another blank line follows 355.
    QCOMPARE(query.queryItemValue(QStringLiteral("body"), QUrl::FullyDecoded),
             context->trl(352) + QStringLiteral("\n") + context->trl(353) + QStringLiteral("\n\n") + context->trl(354)
                 + QStringLiteral("\n\n") + context->trl(355) + QStringLiteral("\n\n"));
    // The log file waits on the clipboard, to be pasted into the mail as its attachment.
    const QMimeData *data = QGuiApplication::clipboard()->mimeData();
    QVERIFY(data);
    QCOMPARE(data->urls(), QList<QUrl>{QUrl::fromLocalFile(context->getLogger()->logFilePath())});
}

// Closing the window keeps where it stood and how big it was; Escape only hides it.
void TstHelpDialog::geometryIsSavedWhenTheWindowIsClosed()
{
    ContextFixture fixture;
    QSettings *settings = fixture.settings();
    const QString key = QStringLiteral("GENERALS/HelpDialogGeometry");
    // A geometry already stored under this key would make the check after Escape fail, so the test
    // starts without one.
    settings->remove(key);
    {
        // This dialog is destroyed at the end of the block, before the one that is to save its
        // geometry is built.
        HelpDialog dialog(fixture.context());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        QTest::keyClick(&dialog, Qt::Key_Escape);
        QTRY_VERIFY(!dialog.isVisible());
        QVERIFY(!settings->contains(key));
    }
    HelpDialog dialog(fixture.context());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The size is set after the window is exposed, so the first showing cannot change it any more.
    dialog.resize(600, 500);
    QVERIFY(dialog.close());
    QVERIFY(settings->contains(key));
    HelpDialog again(fixture.context());
    // The third dialog is never shown, so it must have taken the stored size in its constructor.
    QCOMPARE(again.size(), QSize(600, 500));
}

void TstHelpDialog::screenshotsOfMainAndHelpWindow()
{
    ContextFixture fixture;
    // The window gets a pointer to the stack, so the stack is declared first and outlives it.
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    keepScreenshot(window, QStringLiteral("tst_helpdialog_mainwindow.png"));
    // The help dialog is a child of the window though both live on the stack. Declared later, it
    // is destroyed first and leaves its parent in time; in the reverse order the window would
    // delete it as its child and it would be destroyed twice.
    HelpDialog help(fixture.context(), &window);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    // The picture is only kept for viewing: the test checks that it can be taken and saved, not
    // what it shows.
    keepScreenshot(help, QStringLiteral("tst_helpdialog_about.png"));
}

KRS_TEST_MAIN(TstHelpDialog)
#include "tst_helpdialog.moc"
