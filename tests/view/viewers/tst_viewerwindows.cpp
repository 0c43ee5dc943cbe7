#include "krstest.h"

#include "builtfiles.h"
#include "clientrecords.h"
#include "failingreads.h"
#include "testrecords.h"
#include "typingwindow.h"
#include "urlcatcher.h"
#include "testserverfiles.h"
#include "testserverlogin.h"
#include "testserversession.h"

#include "engine/networkapp.h"
#include "records/bcalltyp.h"
#include "records/zwqobject.h"
#include "service/datatransferworker.h"
#include "service/globalcontext.h"
#include "service/issuemanager.h"
#include "view/app/networkappviewdefault.h"
#include "view/viewers/fileviewer.h"
#include "view/viewers/fileviewermanager.h"
#include "view/viewers/iconedit.h"
#include "view/viewers/pdfframewidget.h"
#include "view/viewers/printframewidget.h"
#include "view/viewers/printmodule.h"
#include "view/viewers/printrunheader.h"
#include "view/viewers/webviewwidget.h"
#include "view/windows/interactivedialog.h"
#include "view/windows/interactivewindow.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPrinterInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QUrl>
#include <QWheelEvent>

#include <memory>

namespace {

using TestRecords::field;
using TestRecords::printRun;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr int WebBlock = 1048;
constexpr int ShowBlock = 536;

using ClientRecords::make;

// What the person has a viewer do with a file, and how it fails.
enum ViewerAct { IconSaved, PdfSent, FileOpenedLocally, TextTakenBack, LocalFileTakenBack };
enum ViewerFailure { FileUnreadable, FileUnwritable, ServerRefuses, ServerFallsSilent, NothingOpensIt };

// g/1 addressed to a window: bit 0 selects it, the page bits end a page or the run.
QByteArray pageCommand(quint32 evnr, quint64 bits)
{
    QByteArray command = TestRecords::record('g', 1, 24);
    setField<quint64>(command, 8, 0x1 | bits);
    setField<quint32>(command, 20, evnr);
    return command;
}

// f/6 with a window block; kind 1 HTML, 3 plain text.
QByteArray webView(quint32 evnr, quint8 function, quint8 kind, const QByteArray &url = QByteArray())
{
    QByteArray record = TestRecords::record('f', 6, 4128);
    record[8] = char(kind);
    record[9] = url.isEmpty() ? 0 : 1;
    setTextField(record, 24, 1024, url);
    const QByteArray window = TestRecords::window(evnr, 10, 0x03, 0x04, "Web", {});
    record.replace(WebBlock, 3080, window.mid(48, 3080));
    record[WebBlock + 5] = char(function);
    return record;
}

// f/16 of a viewer kind with a window block.
QByteArray fileShow(quint32 evnr, quint8 function, quint8 kind, const QByteArray &serverPath)
{
    QByteArray record = TestRecords::record('f', 16, 3616);
    record[10] = char(kind);
    setTextField(record, 24, 256, serverPath);
    const QByteArray window = TestRecords::window(evnr, 10, 0x03, 0x04, "Datei", {});
    record.replace(ShowBlock, 3080, window.mid(48, 3080));
    record[ShowBlock + 5] = char(function);
    return record;
}

// f/17 for a file-show window.
QByteArray showFunction(quint32 evnr, quint8 function)
{
    QByteArray record = TestRecords::record('f', 17, 20);
    setField<quint32>(record, 8, evnr);
    record[12] = char(function);
    return record;
}

// s/8 chunk of a document or an icon: bit 0 first, bit 2 last; the bytes follow the header.
QByteArray chunk(quint32 evnr, quint8 function, const QByteArray &bytes)
{
    QByteArray record = TestRecords::record('s', 8, 16384);
    setField<quint32>(record, 8, evnr);
    record[18] = 1;
    record[19] = char(function);
    record.replace(20, bytes.size(), bytes);
    setField<quint32>(record, 0, quint32(20 + bytes.size()));
    // A record travels with its lenc bytes.
    return record.left(20 + bytes.size());
}

// f/14 naming the icon file, with a window block.
QByteArray iconEdit(quint32 evnr, quint8 function, const QByteArray &fileName, const QByteArray &serverPath)
{
    QByteArray record = TestRecords::record('f', 14, 3400);
    setTextField(record, 32, 32, fileName);
    setTextField(record, 64, 256, serverPath);
    const QByteArray window = TestRecords::window(evnr, 14, 0x03, 0x04, "Ikone", {});
    record.replace(320, 3080, window.mid(48, 3080));
    record[320 + 5] = char(function);
    return record;
}

QByteArray iconFunction(quint32 evnr, quint8 function, const QByteArray &serverPath = QByteArray())
{
    QByteArray record = TestRecords::record('f', 15, 272);
    setField<quint32>(record, 8, evnr);
    record[12] = char(function);
    setTextField(record, 16, 256, serverPath);
    return record;
}

QByteArray pngIcon(int size, QRgb colour)
{
    QImage icon(size, size, QImage::Format_ARGB32);
    icon.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    icon.save(&buffer, "PNG");
    return bytes;
}

QList<QByteArray> eventsOfKind(const TestServerSession &session, quint8 kind)
{
    QList<QByteArray> found;
    for (const QByteArray &event : session.receivedOf('e', 2)) {
        if (quint8(event.at(18)) == kind)
            found.append(event);
    }
    return found;
}

} // namespace

class TstViewerWindows : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void pdfRunDrawsPagesAndSendsTheFile();
    void runTextsKeepTheirLeadingBlanks();
    void pdfRunOpensItsFileWhenAsked_data();
    void pdfRunOpensItsFileWhenAsked();
    void runsThatCannotStart_data();
    void runsThatCannotStart();
    void webViewShowsTheServersDocument();
    void webViewLoadsNothingTheDocumentNames();
    void webViewDropsADocumentPastItsBound();
    void webViewRefusals_data();
    void webViewRefusals();
    void fileShowOfTheWebKindOpensAViewer();
    void fileShowRefusals_data();
    void fileShowRefusals();
    void localViewerDownloadsIntoTheFileFolder();
    void localViewerKeepsTheServersPath();
    void localViewerThatNeverOpenedTakesItsRecords_data();
    void localViewerThatNeverOpenedTakesItsRecords();
    void watchedLocalViewersReportAChangeOncePerSeries();
    void iconEditorShowsSavesAndChecksTheIcon();
    void iconEditorKeepsTheServersPath();
    void iconEditorRefusals_data();
    void iconEditorRefusals();
    void failedTransfersOfTheViewersAreTold_data();
    void failedTransfersOfTheViewersAreTold();
    // Last: the test server's program ends when it hears that a print run did not start.
    void printerRunWithoutDefaultPrinter();

private:
    NetworkAppViewDefault *view() const { return m_login->view(); }
    bool render(const QByteArray &bytes, QString *message = nullptr)
    {
        return ClientRecords::render(view(), m_login->context(), bytes, message);
    }
    template <typename T>
    T *content(uint evnr) const
    {
        QWidget *window = view()->windows().value(evnr);
        return window ? window->findChild<T *>() : nullptr;
    }

    // The file folder set to a symbolic link to the usual one, as a folder on another disk may
    // be reached; set back to the usual one when the returned guard goes.
    QString linkFileFolder()
    {
        const QString target = m_base.path() + QStringLiteral("/cache/files");
        const QString link = m_base.path() + QStringLiteral("/verweis");
        if (!QDir().mkpath(target) || (!QFileInfo(link).isSymLink() && !QFile::link(target, link)))
            return QString();
        m_login->fixture.settings()->setValue(QStringLiteral("PATHS/FilePath"), QStringLiteral("verweis"));
        return link;
    }
    void unlinkFileFolder()
    {
        m_login->fixture.settings()->setValue(QStringLiteral("PATHS/FilePath"), QStringLiteral("cache/files"));
    }

    QTemporaryDir m_base;
    QTemporaryDir m_server;
    std::unique_ptr<TestServerLogin> m_login;
    std::unique_ptr<TestServerFiles> m_files;
};

void TstViewerWindows::initTestCase()
{
    qRegisterMetaType<TransferTask>();
    PrintModule::setPath(BuiltFiles::printModule());
    const QString base = m_base.path();
    m_login = std::make_unique<TestServerLogin>(
        [base](QSettings &settings) { settings.setValue(QStringLiteral("PATHS/BasePath"), base); });
    m_files = std::make_unique<TestServerFiles>(m_login->server, m_server.path());
    QVERIFY(m_login->startProgramInView());
}

void TstViewerWindows::cleanupTestCase()
{
    m_files.reset();
    m_login.reset();
}

// The server starts a PDF run, draws two pages and ends it: the file lies in the PDF folder,
// the server receives it, the program measures in the writer's units and the run's window
// goes when the server closes it.
void TstViewerWindows::pdfRunDrawsPagesAndSendsTheFile()
{
    GlobalContext *screenContext = m_login->app->globalContext();
    m_login->session->sendRecords({printRun(40, 16, "bericht.pdf", "ablage.pdf"), pageCommand(40, 0x2000),
                                   pageCommand(40, 0x4000)});
    QTRY_VERIFY_WITH_TIMEOUT(view()->windows().contains(40), 30000);
    auto *frame = qobject_cast<PdfFrameWidget *>(view()->windows().value(40));
    QVERIFY(frame);
    QVERIFY(frame->isPainting());
    QVERIFY(view()->isPrinting());
    QTRY_COMPARE_WITH_TIMEOUT(frame->pageCount(), 2, 30000);
    const QString output = m_base.path() + QStringLiteral("/pdf/bericht.pdf");
    QCOMPARE(QFileInfo(frame->outputPath()).absoluteFilePath(), QFileInfo(output).absoluteFilePath());
    QFile written(output);
    QVERIFY(written.open(QIODevice::ReadOnly));
    QVERIFY(written.read(5) == "%PDF-");

    // The program now measures with the writer's 600 dpi; the screen's context stays the view's.
    QVERIFY(m_login->app->globalContext() != screenContext);
    QCOMPARE(m_login->app->globalContext()->getHardwareInfo().value<double>(24), 600.0);
    QCOMPARE(view()->context(), screenContext);

    const QString received = m_server.path() + QStringLiteral("/ablage.pdf");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(received).size() == QFileInfo(output).size(), 30000);

    m_login->session->sendRecord([] {
        QByteArray close = printRun(40, 7, "bericht.pdf", "ablage.pdf");
        return close;
    }());
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(40), 30000);
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.value(0).getText()));
}

// The run's file name and server path lose their padding only: a leading blank is part of them.
void TstViewerWindows::runTextsKeepTheirLeadingBlanks()
{
    const auto record = ClientRecords::make(m_login->app->globalContext(),
                                            printRun(43, 16, "  bericht.pdf", " /srv/out/bericht.pdf"));
    QVERIFY(record);
    const PrintRunHeader run(*record);
    QCOMPARE(run.title(), QStringLiteral("  bericht.pdf"));
    QCOMPARE(run.serverPath(), QStringLiteral(" /srv/out/bericht.pdf"));
}

void TstViewerWindows::pdfRunOpensItsFileWhenAsked_data()
{
    QTest::addColumn<quint32>("evnr");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<bool>("viewerBit");
    QTest::addColumn<bool>("handler");
    QTest::newRow("viewer bit") << 44u << QByteArray("ansicht.pdf") << true << true;
    // Read as the text of a URL, "#" would begin a fragment and "%" an escape: another file.
    QTest::newRow("viewer bit, a name with # and %") << 45u << QByteArray("Rechnung #5 zu 50%.pdf") << true << true;
    QTest::newRow("no viewer bit") << 46u << QByteArray("ohne.pdf") << false << true;
    // The test's desktop has no program for PDF files.
    QTest::newRow("viewer bit, nothing opens it") << 47u << QByteArray("ungeoeffnet.pdf") << true << false;
}

// With the viewer bit the finished PDF is opened with the desktop's handler, which is given the
// file itself whatever its name holds; without it nothing is opened. Either way the file goes to
// the server and nothing is reported, unless no program opens the file: that is told with the
// file it could not open.
void TstViewerWindows::pdfRunOpensItsFileWhenAsked()
{
    QFETCH(quint32, evnr);
    QFETCH(QByteArray, title);
    QFETCH(bool, viewerBit);
    QFETCH(bool, handler);
    std::unique_ptr<UrlCatcher> opener(handler ? new UrlCatcher(QStringLiteral("file")) : nullptr);
    const int issues = m_login->issues.size();
    QVERIFY(!m_login->app->issueManager()->isIssueVisible());
    const QByteArray serverName = "ansicht" + QByteArray::number(evnr) + ".pdf";
    m_login->session->sendRecords(
        {printRun(evnr, 16, title, serverName, viewerBit ? 0x04 : 0x00), pageCommand(evnr, 0x4000)});
    PdfFrameWidget *frame = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((frame = qobject_cast<PdfFrameWidget *>(view()->windows().value(evnr)))
                                 && frame->pageCount() == 1,
                             30000);
    const QFileInfo output(frame->outputPath());
    QCOMPARE(output.fileName(), QString::fromLatin1(title));
    const QString received = m_server.path() + QLatin1Char('/') + QString::fromLatin1(serverName);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(received) && QFileInfo(received).size() == output.size(), 30000);
    if (!handler) {
        // A refused record's message, which comes through the program's own messages.
        IssueManager *shown = m_login->app->issueManager();
        QTRY_VERIFY2_WITH_TIMEOUT(shown->isIssueVisible(), "the file no program opened was not told", 30000);
        const QString text = shown->currentDialog()->messageText();
        shown->closeAllIssues();
        QVERIFY2(text.contains(QStringLiteral("unable to open url:")) && text.contains(QString::fromLatin1(title)),
                 qPrintable(text));
    } else if (viewerBit) {
        QCOMPARE(opener->urls.size(), 1);
        const QUrl url = opener->urls.first();
        QVERIFY2(url.isLocalFile(), qPrintable(url.toString()));
        QVERIFY2(QFileInfo(url.toLocalFile()).canonicalFilePath() == output.canonicalFilePath(),
                 qPrintable(url.toString() + QStringLiteral(" names ") + url.toLocalFile()));
    } else {
        QVERIFY2(opener->urls.isEmpty(), qPrintable(opener->urls.value(0).toString()));
    }
    QVERIFY2(m_login->issues.size() == issues, qPrintable(m_login->issues.value(issues).getText()));

    m_login->session->sendRecord(printRun(evnr, 7, title, serverName));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(evnr), 30000);
}

void TstViewerWindows::runsThatCannotStart_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<int>("textNumber");
    QTest::addColumn<QString>("detail");

    QTest::newRow("no title") << printRun(41, 16, "", "ablage.pdf") << 350 << QString();
    QTest::newRow("no server path") << printRun(41, 16, "x.pdf", "") << 350 << QStringLiteral("x.pdf");
    QTest::newRow("title climbs out of the folder") << printRun(41, 16, "../x.pdf", "ablage.pdf") << 345
                                                     << QStringLiteral("/pdf/../x.pdf");
    QTest::newRow("title names a folder") << printRun(41, 16, "sub/x.pdf", "ablage.pdf") << 345
                                          << QStringLiteral("/pdf/sub/x.pdf");
}

// A run that cannot paint is refused with the reason and leaves no window and no file behind.
void TstViewerWindows::runsThatCannotStart()
{
    QFETCH(QByteArray, record);
    QFETCH(int, textNumber);
    QFETCH(QString, detail);
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.startsWith(m_login->context()->trl(textNumber)), qPrintable(message));
    QVERIFY2(message.contains(detail), qPrintable(message));
    QVERIFY(!view()->windows().contains(41));
    QVERIFY(!QFile::exists(m_base.path() + QStringLiteral("/x.pdf")));
}

// Printing without a dialog needs the system's default printer; without one the run is refused
// and the server learns that no run started.
void TstViewerWindows::printerRunWithoutDefaultPrinter()
{
    if (!QPrinterInfo::defaultPrinter().isNull())
        QSKIP("this machine has a default printer");
    const int before = eventsOfKind(*m_login->session, 3).size();
    QString message;
    QVERIFY(!render(printRun(42, 9, "Liste", "", 0x04), &message));
    QCOMPARE(message, m_login->context()->trl(349));
    QVERIFY(!view()->windows().contains(42));
    QVERIFY(m_login->session->waitForRecord('e', 2, 1));
    QTRY_COMPARE_WITH_TIMEOUT(eventsOfKind(*m_login->session, 3).size(), before + 1, 30000);
    QCOMPARE(field<quint32>(eventsOfKind(*m_login->session, 3).last(), 8), 0u);
}

// A web view window collects the HTML document of its chunks and shows it once the last one
// arrived (without the web module, which this program does not load, it says so instead), zooms
// with Ctrl and the wheel and tells the server, and goes when the server closes it.
void TstViewerWindows::webViewShowsTheServersDocument()
{
    m_login->session->sendRecords({webView(50, 1, 1), chunk(50, 1, "<html><body><p>Erster "),
                                   chunk(50, 0, "und zweiter "), chunk(50, 4, "Teil</p></body></html>")});
    QTRY_VERIFY_WITH_TIMEOUT(content<WebViewWidget>(50), 30000);
    WebViewWidget *web = content<WebViewWidget>(50);
    QVERIFY(qobject_cast<InteractiveWindow *>(view()->windows().value(50)));
    QCOMPARE(web->mimeType(), QStringLiteral("text/html"));
    QTRY_COMPARE_WITH_TIMEOUT(web->documentsShown(), 1, 30000);
    QCOMPARE(web->documentBytes(), QByteArray("<html><body><p>Erster und zweiter Teil</p></body></html>"));
    QVERIFY(!web->surface());
    QVERIFY2(web->engineError().contains(QStringLiteral("libkrs_web.so")), qPrintable(web->engineError()));
    auto *message = web->findChild<QLabel *>();
    QVERIFY(message);
    QCOMPARE(message->text(), web->engineError());

    const double zoom = web->zoom();
    const int zooms = eventsOfKind(*m_login->session, 11).size();
    QWheelEvent wheel(QPointF(5, 5), web->mapToGlobal(QPoint(5, 5)), QPoint(), QPoint(0, 120), Qt::NoButton,
                      Qt::ControlModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(web, &wheel);
    QCOMPARE(web->zoom(), zoom + 0.125);
    QTRY_COMPARE_WITH_TIMEOUT(eventsOfKind(*m_login->session, 11).size(), zooms + 1, 30000);
    const QByteArray event = eventsOfKind(*m_login->session, 11).last();
    QCOMPARE(field<qint32>(event, 8), 50);
    QCOMPARE(quint8(event.at(16)), quint8(10));
    QCOMPARE(field<double>(event, 56), zoom + 0.125);

    m_login->session->sendRecord(webView(50, 7, 1));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(50), 30000);
}

// A page the server names by URL is taken; a later document replaces it. What the engine then does with both is the web view screen test's.
void TstViewerWindows::webViewLoadsNothingTheDocumentNames()
{
    QVERIFY(render(webView(51, 1, 1)));
    WebViewWidget *web = content<WebViewWidget>(51);
    QVERIFY(web);
    QVERIFY(render(webView(51, 5, 1, "https://example.invalid/start")));
    QCOMPARE(web->announcedUrl(), QStringLiteral("https://example.invalid/start"));
    QVERIFY(render(chunk(51, 5, "<p>Dokument</p>")));
    QVERIFY(web->announcedUrl().isEmpty());
    QCOMPARE(web->documentsShown(), 1);
    QVERIFY(render(webView(51, 7, 1)));
    QTRY_VERIFY(!view()->windows().contains(51));
}

// A document whose chunks outgrow the web view's bound is dropped with one warning, not kept;
// the next document is taken again.
void TstViewerWindows::webViewDropsADocumentPastItsBound()
{
    QVERIFY(render(webView(53, 1, 1)));
    WebViewWidget *web = content<WebViewWidget>(53);
    QVERIFY(web);
    QSignalSpy issues(web, &WebViewWidget::showIssue);
    auto piece = ClientRecords::make(m_login->context(), chunk(53, 0, QByteArray(16364, 'x')));
    QVERIFY(piece);
    QString message;
    piece->setValue<quint8>(19, 1);
    QVERIFY(web->processIncomingData(piece.get(), message));
    piece->setValue<quint8>(19, 0);
    const int chunks = WebViewWidget::DocumentLimit / 16364 + 1;
    for (int i = 1; i < chunks && issues.isEmpty(); ++i)
        QVERIFY(web->processIncomingData(piece.get(), message));
    QCOMPARE(issues.count(), 1);
    QVERIFY(issues.first().at(0).value<InteractionModel>().getText().contains(QStringLiteral("64 MB")));
    QVERIFY(web->documentBytes().isEmpty());
    // The rest of that document, its last chunk included, shows nothing and warns no more.
    QVERIFY(web->processIncomingData(piece.get(), message));
    piece->setValue<quint8>(19, 4);
    QVERIFY(web->processIncomingData(piece.get(), message));
    QCOMPARE(issues.count(), 1);
    QCOMPARE(web->documentsShown(), 0);
    QVERIFY(web->documentBytes().isEmpty());
    QVERIFY(render(chunk(53, 5, "<p>klein</p>")));
    QCOMPARE(web->documentBytes(), QByteArray("<p>klein</p>"));
    QCOMPARE(web->documentsShown(), 1);

    // A document of exactly the bound is kept whole without a word; one byte more drops it.
    piece->setValue<quint8>(19, 1);
    QVERIFY(web->processIncomingData(piece.get(), message));
    piece->setValue<quint8>(19, 0);
    const int whole = WebViewWidget::DocumentLimit / 16364;
    for (int i = 1; i < whole; ++i)
        QVERIFY(web->processIncomingData(piece.get(), message));
    const int rest = WebViewWidget::DocumentLimit - whole * 16364;
    auto last = ClientRecords::make(m_login->context(), chunk(53, 0, QByteArray(rest, 'y')));
    QVERIFY(last);
    QVERIFY(web->processIncomingData(last.get(), message));
    QCOMPARE(issues.count(), 1);
    QCOMPARE(web->documentBytes().size(), WebViewWidget::DocumentLimit);
    auto oneMore = ClientRecords::make(m_login->context(), chunk(53, 0, QByteArray(1, 'z')));
    QVERIFY(oneMore);
    QVERIFY(web->processIncomingData(oneMore.get(), message));
    QCOMPARE(issues.count(), 2);
    QVERIFY(web->documentBytes().isEmpty());
    QVERIFY(render(webView(53, 7, 1)));
    QTRY_VERIFY(!view()->windows().contains(53));
}

void TstViewerWindows::webViewRefusals_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unknown window function") << webView(52, 3, 1) << QStringLiteral("fwebv.wwin.fkt = 3");
    QTest::newRow("records of other groups") << TestRecords::record('w', 3, 16) << QStringLiteral("(evnr = 52)");
    QByteArray other = chunk(52, 5, "x");
    other[18] = 2;
    QTest::newRow("bulk data of another kind") << other << QString();
}

// What a web view cannot take it refuses with a message naming the window, and stays.
void TstViewerWindows::webViewRefusals()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    if (!view()->windows().contains(52))
        QVERIFY(render(webView(52, 1, 3)));
    if (TestRecords::groupOf(record) == 'w')
        setField<quint32>(record, 8, 52);
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(content<WebViewWidget>(52));
}

// A file-show record of the web kind opens a web viewer through the viewer manager; its chunks
// reach it and the server's close removes it.
void TstViewerWindows::fileShowOfTheWebKindOpensAViewer()
{
    m_login->session->sendRecords({fileShow(60, 1, 2, "hilfe/seite.txt"), chunk(60, 5, "Nur Text")});
    QTRY_VERIFY_WITH_TIMEOUT(content<WebViewWidget>(60), 30000);
    auto *manager = view()->findChild<FileViewerManager *>();
    QVERIFY(manager);
    QCOMPARE(manager->kindOf(60), int(FileViewerManager::WebView));
    WebViewWidget *web = content<WebViewWidget>(60);
    QTRY_COMPARE(web->documentsShown(), 1);
    QCOMPARE(web->documentBytes(), QByteArray("Nur Text"));

    m_login->session->sendRecord(fileShow(60, 7, 2, "hilfe/seite.txt"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(60), 30000);
    QVERIFY2(m_login->issues.isEmpty(), qPrintable(m_login->issues.value(0).getText()));
}

void TstViewerWindows::fileShowRefusals_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    QByteArray cut = fileShow(61, 1, 1, "a.txt").left(600);
    setField<quint32>(cut, 0, 600);
    QTest::newRow("text viewer without its window part") << cut << QStringLiteral("bcfshow unvollständig: lenc = 600");
    QTest::newRow("open without a server path") << fileShow(62, 6, 3, "") << QStringLiteral(" evnr:62 bcfshow.fkt:6");
    QTest::newRow("show of a closed local viewer") << fileShow(63, 5, 3, "b.txt")
                                                   << QStringLiteral("Viewer mit der Eventnummer 63 existiert nicht");
    QTest::newRow("show of an unknown viewer") << fileShow(65, 5, 3, "c.txt") << QStringLiteral("(evnr = 65)");
    QTest::newRow("file name leaving the file folder") << fileShow(64, 1, 3, "ordner/..")
                                                       << QStringLiteral("ordner/..: ");
}

// File-show records the manager cannot act on are refused with the reason; no window appears.
void TstViewerWindows::fileShowRefusals()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    if (QTest::currentDataTag() == QLatin1String("show of a closed local viewer")) {
        QVERIFY(render(fileShow(63, 6, 3, "b.txt")));
        QVERIFY(render(fileShow(63, 2, 3, "b.txt")));
    }
    const int windows = view()->windows().size();
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QCOMPARE(view()->windows().size(), windows);
}

// A file to open locally is downloaded into the program's file folder, and the desktop is asked
// to open it (the test platform has no handler, which the person is told).
void TstViewerWindows::localViewerDownloadsIntoTheFileFolder()
{
    QFile remote(m_server.path() + QStringLiteral("/brief.txt"));
    QVERIFY(remote.open(QIODevice::WriteOnly));
    remote.write("Sehr geehrte Damen und Herren");
    remote.close();
    // Any file-show record makes the view's viewer manager; this one names a viewer it never had.
    QVERIFY(!render(fileShow(69, 5, 3, "x.txt")));
    auto *manager = view()->findChild<FileViewerManager *>();
    QVERIFY(manager);
    QSignalSpy issues(manager, &FileViewerManager::showIssue);
    // The server is told the folder as set, the link kept.
    const QString folder = linkFileFolder();
    QVERIFY(!folder.isEmpty());
    const auto unlink = qScopeGuard([this] { unlinkFileFolder(); });
    m_login->session->sendRecord(fileShow(70, 6, 3, "brief.txt"));
    const QString local = m_base.path() + QStringLiteral("/cache/files/brief.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(local).size() == remote.size(), 30000);
    QVERIFY(manager->hasLocalViewer(70));
    QCOMPARE(manager->localTask(70).localPath, folder + QStringLiteral("/brief.txt"));
    QVERIFY(m_login->fixture.log().contains(QStringLiteral("New fileviewmanager viewer 70. server=brief.txt local=")
                                            + folder + QStringLiteral("/brief.txt\n")));
    const auto openFailed = [&issues] {
        for (const QList<QVariant> &arguments : issues) {
            if (arguments.at(0).value<InteractionModel>().getText().startsWith(QStringLiteral("unable to open url:")))
                return true;
        }
        return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(openFailed(), 30000);
    QVERIFY(!view()->windows().contains(70));

    // The server's save function asks it to take the local file back.
    const int requests = m_login->session->receivedOf('c', 5).size();
    QVERIFY(render(showFunction(70, 16)));
    QVERIFY(m_login->session->waitForRecord('c', 5, requests + 1, 30000));
    QByteArray expected = TestRecords::record('c', 5, 584);
    expected[8] = 1;
    expected[9] = 1;
    expected[10] = 15;
    expected[11] = 5;
    setField<quint32>(expected, 12, 70);
    setTextField(expected, 48, 256, "brief.txt");
    setTextField(expected, 328, 256, (folder + QStringLiteral("/brief.txt")).toUtf8());
    const QByteArray request = m_login->session->receivedOf('c', 5).at(requests);
    QCOMPARE(request.toHex(), expected.toHex());

    QVERIFY(render(fileShow(70, 7, 3, "brief.txt")));
    QVERIFY(!manager->hasLocalViewer(70));
    // Closed, the viewer has nothing to take back: the function is taken and nothing is sent.
    const int afterClose = m_login->session->receivedOf('c', 5).size();
    QVERIFY(render(showFunction(70, 16)));
    QVERIFY(render(showFunction(70, 18)));
    QString message;
    QVERIFY(!render(showFunction(70, 17), &message));
    QVERIFY2(message.contains(QStringLiteral("fshowfkt.fkt = 17")), qPrintable(message));
    QCOMPARE(m_login->session->receivedOf('c', 5).size(), afterClose);
}

// The server path goes back to the server as it came, a leading blank included.
void TstViewerWindows::localViewerKeepsTheServersPath()
{
    QVERIFY(QDir(m_server.path()).mkpath(QStringLiteral(" ablage")));
    QFile remote(m_server.path() + QStringLiteral("/ ablage/akte.txt"));
    QVERIFY(remote.open(QIODevice::WriteOnly));
    remote.write("Akte");
    remote.close();
    QVERIFY(!render(fileShow(71, 5, 3, "x.txt")));
    auto *manager = view()->findChild<FileViewerManager *>();
    QVERIFY(manager);
    m_login->session->sendRecord(fileShow(72, 6, 3, " ablage/akte.txt"));
    const QString local = m_base.path() + QStringLiteral("/cache/files/akte.txt");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(local).size() == remote.size(), 30000);

    const int requests = m_login->session->receivedOf('c', 5).size();
    QVERIFY(render(showFunction(72, 16)));
    QVERIFY(m_login->session->waitForRecord('c', 5, requests + 1, 30000));
    const QByteArray request = m_login->session->receivedOf('c', 5).at(requests);
    QCOMPARE(QByteArray(request.constData() + 48, 17), QByteArray(" ablage/akte.txt\0", 17));
    QVERIFY(render(fileShow(72, 7, 3, " ablage/akte.txt")));
}

void TstViewerWindows::localViewerThatNeverOpenedTakesItsRecords_data()
{
    QTest::addColumn<QByteArray>("record");

    QTest::newRow("bulk data") << chunk(66, 5, "Text");
    QByteArray reply = TestRecords::record('s', 10, 848);
    setField<quint32>(reply, 20, 66);
    QTest::newRow("file reply") << reply;
    QByteArray data = TestRecords::record('d', 2, 64);
    setField<quint32>(data, 8, 66);
    QTest::newRow("file data") << data;
}

// A local viewer whose open was refused started no download: what the server still sends for
// it is its transfer's, taken without a message as it is while a download runs.
void TstViewerWindows::localViewerThatNeverOpenedTakesItsRecords()
{
    QFETCH(QByteArray, record);
    QMap<uint, QWidget *> windows;
    FileViewerManager manager(&windows, 1, m_login->context(), nullptr);
    QString message;
    const auto open = make(m_login->context(), fileShow(66, 6, 3, ""));
    QVERIFY(!manager.createViewerWindow(open.get(), message));
    QCOMPARE(manager.kindOf(66), int(FileViewerManager::OpenLocally));
    const auto received = make(m_login->context(), record);
    QVERIFY(received);
    message.clear();
    QVERIFY(manager.processPackage(received.get(), message));
    QCOMPARE(message, QString());
}

// Watched local files report a change with a mouse-like e/2 of the lowest viewer number the
// manager knows, and the path tells which file; saves of one file in a quick series are one change.
void TstViewerWindows::watchedLocalViewersReportAChangeOncePerSeries()
{
    const QStringList names{QStringLiteral("notiz.txt"), QStringLiteral("liste.txt")};
    for (const QString &name : names) {
        QFile remote(m_server.path() + QLatin1Char('/') + name);
        QVERIFY(remote.open(QIODevice::WriteOnly));
        remote.write("Stand 1");
    }
    // The path tells the server the file as the folder is set, the link kept.
    const QString folder = linkFileFolder();
    QVERIFY(!folder.isEmpty());
    const auto unlink = qScopeGuard([this] { unlinkFileFolder(); });
    QVERIFY(render(fileShow(88, 6, 4, "notiz.txt")));
    auto *manager = view()->findChild<FileViewerManager *>();
    QVERIFY(manager);
    QVERIFY(render(fileShow(87, 6, 4, "liste.txt")));
    const QString notiz = folder + QLatin1Char('/') + names.at(0);
    const QString liste = folder + QLatin1Char('/') + names.at(1);
    QTRY_VERIFY_WITH_TIMEOUT(manager->isWatching(notiz) && manager->isWatching(liste), 30000);
    uint lowest = 0;
    while (manager->kindOf(lowest) == 0)
        ++lowest;
    QVERIFY(lowest <= 87);

    const auto change = [](const QString &path, const QByteArray &text) {
        QFile file(path);
        return file.open(QIODevice::WriteOnly | QIODevice::Append) && file.write(text) == text.size();
    };
    const auto changesOf = [this](const QString &path) {
        QList<QByteArray> found;
        for (const QByteArray &event : eventsOfKind(*m_login->session, 1)) {
            if (quint8(event.at(16)) == 15 && QString::fromUtf8(event.mid(112, 256).constData()) == path)
                found.append(event);
        }
        return found;
    };
    // A save of the file reaches the server.
    QVERIFY(change(notiz, " und 2"));
    QTRY_COMPARE_WITH_TIMEOUT(changesOf(notiz).size(), 1, 30000);
    QByteArray expected = TestRecords::record('e', 2, 368);
    setField<quint32>(expected, 8, lowest);
    expected[16] = 15;
    expected[17] = 3;
    expected[18] = 1;
    expected[36] = 1;
    setTextField(expected, 112, 256, notiz.toUtf8());
    QCOMPARE(changesOf(notiz).at(0).toHex(), expected.toHex());

    // Saves of one file in a quick series are one change; a change of another file goes out at
    // once, with the lowest number too, and then the first file's again.
    QSignalSpy sent(manager, &FileViewerManager::sendEvent);
    manager->processFileChanged(liste);
    manager->processFileChanged(liste);
    manager->processFileChanged(notiz);
    QCOMPARE(sent.count(), 2);
    const bcallTyp first = sent.at(0).at(0).value<bcallTyp>();
    const bcallTyp second = sent.at(1).at(0).value<bcallTyp>();
    setTextField(expected, 112, 256, liste.toUtf8());
    QCOMPARE(QByteArray(first.bytes, 368).toHex(), expected.toHex());
    setTextField(expected, 112, 256, notiz.toUtf8());
    QCOMPARE(QByteArray(second.bytes, 368).toHex(), expected.toHex());

    QVERIFY(render(fileShow(88, 7, 4, "notiz.txt")));
    QVERIFY(render(fileShow(87, 7, 4, "liste.txt")));
}

// The icon editor window shows the icon the server streams, saves it under a new server path
// (the server receives the file), answers the check request and goes when the server closes it.
void TstViewerWindows::iconEditorShowsSavesAndChecksTheIcon()
{
    const QByteArray icon = pngIcon(16, qRgb(200, 30, 30));
    m_login->session->sendRecords({iconEdit(80, 1, "rot.png", "rot.png"), chunk(80, 5, icon)});
    QTRY_VERIFY_WITH_TIMEOUT(content<IconEdit>(80), 30000);
    IconEdit *editor = content<IconEdit>(80);
    QTRY_COMPARE_WITH_TIMEOUT(editor->image().size(), QSize(16, 16), 30000);
    QCOMPARE(editor->image().pixel(3, 3), qRgb(200, 30, 30));
    QCOMPARE(editor->serverPath(), QStringLiteral("rot.png"));

    m_login->session->sendRecord(iconFunction(80, 19, "kopie.png"));
    const QString received = m_server.path() + QStringLiteral("/kopie.png");
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(received).size() > 0 && QImage(received).size() == QSize(16, 16), 30000);
    QCOMPARE(QImage(received).pixel(3, 3), qRgb(200, 30, 30));
    QVERIFY(QFile::exists(m_base.path() + QStringLiteral("/cache/files/kopie.png")));

    const int checks = m_login->session->receivedOf('c', 7).size();
    m_login->session->sendRecord(iconFunction(80, 18));
    QVERIFY(m_login->session->waitForRecord('c', 7, checks + 1, 30000));
    const QByteArray check = m_login->session->receivedOf('c', 7).last();
    QCOMPARE(field<quint32>(check, 0), 32u);
    QVERIFY(field<quint32>(check, 24) > 0);
    QVERIFY(!editor->isModified());
    bool reported = false;
    for (const QByteArray &event : m_login->session->receivedOf('e', 2))
        reported = reported || (field<quint32>(event, 8) == 80 && quint8(event.at(16)) == 14 && event.at(18) == 4);
    QVERIFY(reported);

    m_login->session->sendRecord(iconEdit(80, 7, "rot.png", "rot.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(80), 30000);
}

// The icon's file name and server path, and a new path to save under, go back to the server as
// they came, a leading blank included.
void TstViewerWindows::iconEditorKeepsTheServersPath()
{
    QVERIFY(QDir(m_server.path()).mkpath(QStringLiteral(" ikonen")));
    const QByteArray icon = pngIcon(8, qRgb(30, 30, 200));
    m_login->session->sendRecords({iconEdit(82, 1, " blau.png", " ikonen/blau.png"), chunk(82, 5, icon)});
    QTRY_VERIFY_WITH_TIMEOUT(content<IconEdit>(82), 30000);
    IconEdit *editor = content<IconEdit>(82);
    QTRY_COMPARE_WITH_TIMEOUT(editor->image().size(), QSize(8, 8), 30000);
    QCOMPARE(editor->serverPath(), QStringLiteral(" ikonen/blau.png"));
    QCOMPARE(editor->fileName(), QStringLiteral(" blau.png"));

    // The upload reads the copy where the file folder really is, and names it so.
    const QString folder = QDir(m_base.path() + QStringLiteral("/cache/files")).canonicalPath();
    int requests = m_login->session->receivedOf('c', 5).size();
    m_login->session->sendRecord(iconFunction(82, 16));
    QVERIFY(m_login->session->waitForRecord('c', 5, requests + 1, 30000));
    QByteArray request = m_login->session->receivedOf('c', 5).at(requests);
    QCOMPARE(QByteArray(request.constData() + 48, 17), QByteArray(" ikonen/blau.png\0", 17));
    QCOMPARE(QString::fromUtf8(request.constData() + 328), folder + QStringLiteral("/ blau.png"));
    const QString saved = m_server.path() + QStringLiteral("/ ikonen/blau.png");
    QTRY_VERIFY_WITH_TIMEOUT(QImage(saved).size() == QSize(8, 8), 30000);

    requests = m_login->session->receivedOf('c', 5).size();
    m_login->session->sendRecord(iconFunction(82, 19, " ikonen/ hell.png"));
    QVERIFY(m_login->session->waitForRecord('c', 5, requests + 1, 30000));
    request = m_login->session->receivedOf('c', 5).at(requests);
    QCOMPARE(QByteArray(request.constData() + 48, 18), QByteArray(" ikonen/ hell.png\0", 18));
    QCOMPARE(QString::fromUtf8(request.constData() + 328), folder + QStringLiteral("/ hell.png"));
    QCOMPARE(editor->fileName(), QStringLiteral(" hell.png"));
    const QString copy = m_server.path() + QStringLiteral("/ ikonen/ hell.png");
    QTRY_VERIFY_WITH_TIMEOUT(QImage(copy).size() == QSize(8, 8), 30000);
    QVERIFY(QFile::exists(folder + QStringLiteral("/ hell.png")));

    m_login->session->sendRecord(iconEdit(82, 7, " blau.png", " ikonen/blau.png"));
    QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(82), 30000);
}

void TstViewerWindows::iconEditorRefusals_data()
{
    QTest::addColumn<QByteArray>("record");
    QTest::addColumn<QString>("expected");

    QTest::newRow("unknown window function") << iconEdit(81, 3, "a.png", "a.png")
                                             << QStringLiteral("ficoedit.wwin.fkt = 3");
    QTest::newRow("records of other groups") << TestRecords::record('w', 3, 16) << QStringLiteral("fIcoedit");
}

// What the icon editor cannot take it refuses with a message naming the window, and stays.
void TstViewerWindows::iconEditorRefusals()
{
    QFETCH(QByteArray, record);
    QFETCH(QString, expected);
    if (!view()->windows().contains(81))
        QVERIFY(render(iconEdit(81, 1, "a.png", "a.png")));
    if (TestRecords::groupOf(record) == 'w')
        setField<quint32>(record, 8, 81);
    QString message;
    QVERIFY(!render(record, &message));
    QVERIFY2(message.contains(expected), qPrintable(message));
    QVERIFY(content<IconEdit>(81));
}

void TstViewerWindows::failedTransfersOfTheViewersAreTold_data()
{
    QTest::addColumn<quint32>("evnr");
    QTest::addColumn<int>("act");
    QTest::addColumn<int>("failure");
    QTest::addColumn<QString>("cause"); // what the person reads of it

    QTest::newRow("icon saved, its file cannot be read")
        << 180u << int(IconSaved) << int(FileUnreadable) << QStringLiteral("Input/output error");
    QTest::newRow("icon saved, refused by the server")
        << 181u << int(IconSaved) << int(ServerRefuses) << QStringLiteral("Datei gesperrt");
    QTest::newRow("icon saved, the server falls silent")
        << 182u << int(IconSaved) << int(ServerFallsSilent) << QStringLiteral("nicht auf die Anforderung");
    QTest::newRow("PDF sent, its file cannot be read")
        << 183u << int(PdfSent) << int(FileUnreadable) << QStringLiteral("Input/output error");
    QTest::newRow("PDF sent, refused by the server")
        << 184u << int(PdfSent) << int(ServerRefuses) << QStringLiteral("Datei gesperrt");
    QTest::newRow("PDF sent, the server falls silent")
        << 185u << int(PdfSent) << int(ServerFallsSilent) << QStringLiteral("nicht auf die Anforderung");
    QTest::newRow("file opened locally, refused by the server")
        << 186u << int(FileOpenedLocally) << int(ServerRefuses) << QStringLiteral("Datei gesperrt");
    QTest::newRow("file opened locally, the server falls silent")
        << 187u << int(FileOpenedLocally) << int(ServerFallsSilent) << QStringLiteral("nicht auf die Anforderung");
    // The test's desktop has no program for the file.
    QTest::newRow("file opened locally, nothing opens it")
        << 188u << int(FileOpenedLocally) << int(NothingOpensIt) << QStringLiteral("unable to open url:");
    // The text viewer writes its text and asks the server to take the file back.
    QTest::newRow("text taken back, its file cannot be written")
        << 189u << int(TextTakenBack) << int(FileUnwritable) << QStringLiteral("Datei nicht geöffnet");
    QTest::newRow("text taken back, refused by the server")
        << 190u << int(TextTakenBack) << int(ServerRefuses) << QStringLiteral("Datei gesperrt");
    QTest::newRow("file opened locally taken back, refused by the server")
        << 191u << int(LocalFileTakenBack) << int(ServerRefuses) << QStringLiteral("Datei gesperrt");
}

// What the person has a viewer do with a file fails while they type elsewhere: the icon saved,
// the printed PDF sent to the server, the file the server has opened on the desktop, the text
// the text viewer writes for the server to take back. The person is told beside the text they
// type in, with what went wrong, and the viewer takes the next order. A server that falls silent costs the transfer as long as a login waits, not for ever.
void TstViewerWindows::failedTransfersOfTheViewersAreTold()
{
    QFETCH(quint32, evnr);
    QFETCH(int, act);
    QFETCH(int, failure);
    QFETCH(QString, cause);
    FileTransferPeer &peer = m_files->peer();
    IssueManager *issues = m_login->app->issueManager();
    // What earlier tests left to be read is not this one's.
    issues->closeAllIssues();
    QVERIFY(!issues->isIssueVisible() && issues->waitingIssues() == 0);
    const auto restore = qScopeGuard([&] {
        peer.config().status = 0;
        peer.config().unansweredRequests = 0;
        issues->closeAllIssues();
    });
    const QByteArray number = QByteArray::number(evnr);
    const QByteArray serverName = act == IconSaved ? "ikone" + number + ".png"
                                  : act == PdfSent ? "ablage" + number + ".pdf"
                                                   : "dok" + number + ".txt";
    QString localPath;
    DataTransferWorker *worker = nullptr;
    IconEdit *editor = nullptr;
    if (act == IconSaved) {
        m_login->session->sendRecords({iconEdit(evnr, 1, serverName, serverName),
                                       chunk(evnr, 5, pngIcon(16, qRgb(20, 140, 40)))});
        QTRY_VERIFY_WITH_TIMEOUT((editor = content<IconEdit>(evnr)) && editor->image().size() == QSize(16, 16), 30000);
        worker = editor->transferWorker();
        localPath = m_base.path() + QStringLiteral("/cache/files/") + QString::fromLatin1(serverName);
    } else if (act == PdfSent) {
        const QByteArray title = "bericht" + number + ".pdf";
        m_login->session->sendRecords({printRun(evnr, 16, title, serverName), pageCommand(evnr, 0x2000)});
        PdfFrameWidget *frame = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((frame = qobject_cast<PdfFrameWidget *>(view()->windows().value(evnr)))
                                     && frame->pageCount() == 1,
                                 30000);
        worker = frame->pictureWorker();
        localPath = frame->outputPath();
    } else if (act == TextTakenBack) {
        m_login->session->sendRecords({fileShow(evnr, 1, 1, serverName), chunk(evnr, 5, "Inhalt\n")});
        FileViewer *viewer = nullptr;
        QTRY_VERIFY_WITH_TIMEOUT((viewer = content<FileViewer>(evnr)) && !viewer->toPlainText().isEmpty(), 30000);
        localPath = m_base.path() + QStringLiteral("/cache/files/") + QString::fromLatin1(serverName);
    } else {
        QFile remote(m_server.path() + QLatin1Char('/') + QString::fromLatin1(serverName));
        QVERIFY(remote.open(QIODevice::WriteOnly) && remote.write("Inhalt") == 6);
        remote.close();
    }
    // The desktop opens the file that comes down, without a program of its own.
    std::unique_ptr<UrlCatcher> opener;
    if (act == LocalFileTakenBack) {
        opener = std::make_unique<UrlCatcher>(QStringLiteral("file"));
        m_login->session->sendRecord(fileShow(evnr, 6, 3, serverName));
        QTRY_COMPARE_WITH_TIMEOUT(opener->urls.size(), 1, 30000);
        localPath = opener->urls.at(0).toLocalFile();
    }
    QVERIFY(act == FileOpenedLocally || act == TextTakenBack || act == LocalFileTakenBack || worker);
    // The person types in another window meanwhile.
    TypingWindow typing;
    QVERIFY(typing.showWithKeys(true));
    std::unique_ptr<QSignalSpy> failed(worker ? new QSignalSpy(worker, &DataTransferWorker::taskFailed) : nullptr);
    std::unique_ptr<FailingReads> reads;
    const int requests = peer.requests().size();
    if (failure == FileUnreadable)
        reads = std::make_unique<FailingReads>(localPath, FailingReads::ReadError);
    else if (failure == FileUnwritable)
        QVERIFY(QDir().mkpath(localPath)); // a folder where the file should go
    else if (failure == ServerRefuses)
        // The take-back's refusal comes with the code under which the viewers show the server's text.
        peer.config().status = act == TextTakenBack || act == LocalFileTakenBack ? 1 : 7;
    else if (failure == ServerFallsSilent)
        peer.config().unansweredRequests = requests + 1;
    if (act == IconSaved)
        m_login->session->sendRecord(iconFunction(evnr, 16));
    else if (act == PdfSent)
        m_login->session->sendRecord(pageCommand(evnr, 0x4000));
    else if (act == TextTakenBack || act == LocalFileTakenBack)
        m_login->session->sendRecord(showFunction(evnr, 16));
    else
        m_login->session->sendRecord(fileShow(evnr, 6, 3, serverName));
    if (failure == ServerFallsSilent) {
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), requests + 1, 30000);
        if (act == FileOpenedLocally)
            worker = view()->findChild<FileViewerManager *>()->transferWorker();
        QVERIFY(worker);
        if (act != PdfSent)
            QCOMPARE(worker->answerTimeout(), DataTransferWorker::ServerTimeoutMs);
        if (!failed)
            failed.reset(new QSignalSpy(worker, &DataTransferWorker::taskFailed));
        worker->setAnswerTimeout(50);
    }
    if (failed)
        QTRY_COMPARE_WITH_TIMEOUT(failed->size(), 1, 30000);
    else
        QTRY_VERIFY2_WITH_TIMEOUT(issues->isIssueVisible(), "the failure did not reach the person", 30000);
    if (reads)
        QVERIFY(reads->hits() > 0);

    QVERIFY2(issues->isIssueVisible(), "the failure did not reach the person");
    InteractiveDialog *message = issues->currentDialog();
    QVERIFY2(message->messageText().contains(cause), qPrintable(message->messageText()));
    // The program's own messages name the file; the local viewer tells what the worker gave it.
    if (act != FileOpenedLocally)
        QVERIFY2(message->messageText().contains(QString::fromLatin1(serverName)), qPrintable(message->messageText()));
    // Opened beside the typing, not over it. (That the keys stay in the field only a real window
    // system shows: see the editor's screen test.)
    QVERIFY2(message->windowModality() == Qt::NonModal, "the message opened over the person typing");
    issues->closeAllIssues();
    reads.reset();
    if (failure == FileUnwritable)
        QVERIFY(QDir(localPath).removeRecursively());
    peer.config().status = 0;
    peer.config().unansweredRequests = 0;
    if (worker)
        worker->setAnswerTimeout(DataTransferWorker::ServerTimeoutMs);

    // The next order is carried out.
    const QString received = m_server.path() + QLatin1Char('/') + QString::fromLatin1(serverName);
    if (act == IconSaved) {
        QFile::remove(received);
        m_login->session->sendRecord(iconFunction(evnr, 16));
        QTRY_VERIFY_WITH_TIMEOUT(QImage(received).size() == QSize(16, 16), 30000);
        m_login->session->sendRecord(iconEdit(evnr, 7, serverName, serverName));
    } else if (act == PdfSent) {
        m_login->session->sendRecord(printRun(evnr, 7, "bericht" + number + ".pdf", serverName));
    } else if (act == TextTakenBack || act == LocalFileTakenBack) {
        const int taken = peer.requests().size();
        m_login->session->sendRecord(showFunction(evnr, 16));
        QTRY_COMPARE_WITH_TIMEOUT(peer.requests().size(), taken + 1, 30000);
        QCOMPARE(QFileInfo(localPath).size(), act == TextTakenBack ? 7 : 6);
        m_login->session->sendRecord(fileShow(evnr, 7, act == TextTakenBack ? 1 : 3, serverName));
    } else if (failure != NothingOpensIt) {
        m_login->session->sendRecord(fileShow(evnr, 6, 3, serverName));
        QTRY_COMPARE_WITH_TIMEOUT(
            QFileInfo(m_base.path() + QStringLiteral("/cache/files/") + QString::fromLatin1(serverName)).size(), 6,
            30000);
        m_login->session->sendRecord(fileShow(evnr, 7, 3, serverName));
    }
    if (act != FileOpenedLocally && act != LocalFileTakenBack)
        QTRY_VERIFY_WITH_TIMEOUT(!view()->windows().contains(evnr), 30000);
}

KRS_TEST_MAIN(TstViewerWindows)

#include "tst_viewerwindows.moc"
