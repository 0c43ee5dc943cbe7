/*
 * Drives the help dialog through a temporary context and checks what its log tab, system text and
 * mail button produce. Each test builds its own ContextFixture and then the dialog on that
 * context, so settings must be in place before the dialog is constructed. Links opened through the
 * desktop are caught in-process, and the last test only saves pictures, comparing nothing.
 */
#include "krstest.h"

#include "contextfixture.h"

#include "service/globalcontext.h"
#include "service/logger.h"
#include "view/helpdialog.h"
#include "view/mainappwindow.h"
#include "view/smartwindowstack.h"

#include <QAbstractButton>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QSettings>
#include <QTemporaryDir>
#include <QUrl>

namespace {

// Takes the links the desktop would open, so no mail program starts.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // The handler is registered for the whole process and calls the slot by its name, so "open"
    // must stay a slot with a QUrl parameter.
    LinkCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("mailto"), this, "open"); }
    ~LinkCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("mailto")); }
    QList<QUrl> links;

public slots:
    void open(const QUrl &url) { links.append(url); }
};

// A failing QVERIFY leaves only this helper: the test is marked failed, but its caller carries on.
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
    void mailButtonOpensTheSupportMail();
    void screenshotsOfMainAndHelpWindow();
};

// A log larger than the view's share (here 6 MB) shows its last 2 MiB, from a line start on.
void TstHelpDialog::logTabShowsTheEndOfALargeLog()
{
    // The log folder lies in the test's own folder: the root would collect every run's log.
    QTemporaryDir base;
    QVERIFY(base.isValid());
    // The folder is declared before the fixture, so it is removed only after the fixture has been
    // destroyed.
    ContextFixture fixture([&base](QSettings &settings) {
        settings.setValue(QStringLiteral("PATHS/BasePath"), base.path());
        settings.setValue(QStringLiteral("PATHS/LogPath"), QStringLiteral("log"));
        // Log files may grow to 50 MiB before the client starts a new one.
        settings.setValue(QStringLiteral("SYSTEM/LogReset"), 314);
    });
    const QString path = fixture.context()->getLogger()->logFilePath();
    QVERIFY(!path.isEmpty());
    {
        // The inner block closes the file, which flushes buffered lines before the size is
        // measured and the dialog reads it.
        QFile log(path);
        QVERIFY(log.open(QIODevice::Append));
        // Padded to 99 characters plus the newline, a line has 100 bytes; 60000 of them make
        // 6,000,000 bytes.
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
    // Starting at a line start can drop part of one 100-byte line, so a margin of 200 bytes is
    // enough.
    QVERIFY2(shown.toUtf8().size() > HelpDialog::maxLogBytes - 200, qPrintable(QString::number(shown.toUtf8().size())));
    QVERIFY(shown.contains(QStringLiteral("\nletzte Zeile\n")));
    QVERIFY(shown.startsWith(QStringLiteral("D 14.12 10:00:00: eine Zeile")));
    QVERIFY(dialog.logPlaceholder().endsWith(path));

    // The about tab empties the log view; back on the log tab it is read again.
    dialog.selectTab(0);
    QVERIFY(dialog.logText().isEmpty());
    dialog.selectTab(1);
    QCOMPARE(dialog.logText(), shown);
}

void TstHelpDialog::withoutLogPathsTheTabSaysSo()
{
    ContextFixture fixture;
    fixture.settings()->remove(QStringLiteral("PATHS/LogPath"));
    HelpDialog dialog(fixture.context());
    dialog.selectTab(1);
    QVERIFY(dialog.logText().isEmpty());
    QCOMPARE(dialog.logPlaceholder(), QStringLiteral("Pfade für die Logdatei sind nicht gesetzt."));
    QVERIFY(dialog.systemText().startsWith(QStringLiteral("System : ")));
    QVERIFY(dialog.systemText().contains(QStringLiteral("Qt-Version : ")));
}

void TstHelpDialog::mailButtonOpensTheSupportMail()
{
    ContextFixture fixture;
    // Declared before the dialog, the catcher outlives it and is registered before the click.
    LinkCatcher catcher;
    HelpDialog dialog(fixture.context());
    dialog.show();
    QAbstractButton *mail = dialog.findChild<QAbstractButton *>(QStringLiteral("mailBtn"));
    QVERIFY(mail);
    QTest::mouseClick(mail, Qt::LeftButton);
    QCOMPARE(catcher.links.size(), 1);
    // Full decoding lets the address be compared as plain text, whatever was percent-encoded in
    // the link.
    const QString link = catcher.links.first().toString(QUrl::FullyDecoded);
    QVERIFY2(link.startsWith(QStringLiteral("mailto:") + HelpDialog::supportAddress + QStringLiteral("?subject=")),
             qPrintable(link));
    QCOMPARE(catcher.links.first(), QUrl(dialog.mailLink()));
}

void TstHelpDialog::screenshotsOfMainAndHelpWindow()
{
    ContextFixture fixture;
    SmartWindowStack stack;
    MainAppWindow window(fixture.context(), &stack);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    keepScreenshot(window, QStringLiteral("tst_helpdialog_mainwindow.png"));
    // The parent is also on the stack; declared later, the dialog is destroyed first and the
    // window doesn't delete it again.
    HelpDialog help(fixture.context(), &window);
    help.show();
    QVERIFY(QTest::qWaitForWindowExposed(&help));
    keepScreenshot(help, QStringLiteral("tst_helpdialog_about.png"));
}

KRS_TEST_MAIN(TstHelpDialog)
#include "tst_helpdialog.moc"
