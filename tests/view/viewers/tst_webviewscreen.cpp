// The web view as a person sees it, on the test's own X server with the web module loaded: the
// server shows an HTML document with text and a picture, a PDF document and a page on 127.0.0.1;
// Ctrl and a real wheel notch zoom. What a document or a page tries to read from this computer
// or from another origin never arrives; a tool tip over a window holding the engine's surface
// leaves the window drawn. Screenshots beside the test program.
//
// The engine needs a display that gives it OpenGL contexts (software rendering on Xvfb serves;
// the offscreen platform does not), and, run as root, its sandbox switched off. The sanitizer
// build runs it with the leak check off: the engine leaves blocks of a library it unloads
// (tests/CMakeLists.txt).
#include "krstest.h"

#include "builtfiles.h"
#include "contextfixture.h"
#include "renderrecords.h"
#include "screeninput.h"
#include "testrecords.h"
#include "testserverlogin.h"
#include "testserversession.h"
#include "xvfbdisplay.h"

#include "engine/networkapp.h"
#include "view/app/networkappviewdefault.h"
#include "view/elements/gknopf.h"
#include "view/windows/interactivewindowheader.h"
#include "view/viewers/webmodule.h"
#include "view/viewers/webviewwidget.h"
#include "webmodule/webenginesurface.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QDirIterator>
#include <QStandardPaths>
#include <QPainter>
#include <QPdfWriter>
#include <QRandomGenerator>
#include <QScreen>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>

#include <unistd.h>

namespace {

using TestRecords::field;
using TestRecords::setField;
using TestRecords::setTextField;

constexpr int ScreenWebBlock = 1048;
constexpr quint32 HtmlWindow = 70;
constexpr quint32 PdfWindow = 71;
constexpr quint32 PageWindow = 72;

QByteArray screenWebView(quint32 evnr, quint8 kind, const QByteArray &url = QByteArray(), quint8 function = 1,
                         const QList<TestRecords::HeaderButton> &buttons = {})
{
    QByteArray record = TestRecords::record('f', 6, 4128);
    record[8] = char(kind);
    record[9] = url.isEmpty() ? 0 : 1;
    setTextField(record, 24, 1024, url);
    const QByteArray window = TestRecords::window(evnr, 10, 0x03, 0x04, "Web", buttons);
    record.replace(ScreenWebBlock, 3080, window.mid(48, 3080));
    record[ScreenWebBlock + 5] = char(function);
    // 150 x 110 mm
    setField<double>(record, ScreenWebBlock + 40, 150.0);
    setField<double>(record, ScreenWebBlock + 48, 110.0);
    return record;
}

// The document in s/8 chunks of at most 16,364 bytes: bit 0 on the first, bit 2 on the last.
QList<QByteArray> screenChunks(quint32 evnr, const QByteArray &bytes)
{
    QList<QByteArray> chunks;
    constexpr int Largest = 16364;
    for (int at = 0; at < bytes.size(); at += Largest) {
        const QByteArray part = bytes.mid(at, Largest);
        QByteArray record = TestRecords::record('s', 8, 20 + part.size());
        setField<quint32>(record, 8, evnr);
        record[18] = 1;
        record[19] = char((at == 0 ? 1 : 0) | (at + Largest >= bytes.size() ? 4 : 0));
        record.replace(20, part.size(), part);
        chunks.append(record);
    }
    return chunks;
}

QByteArray png(int size, QRgb colour)
{
    QImage image(size, size, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A first page with a text and a red block, a second page with a text; with a size given,
// pages of noise follow until the document is that long (noise does not compress).
QByteArray pdfDocument(int atLeast = 0)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    QPainter painter(&writer);
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(36);
    painter.setFont(font);
    painter.drawText(60, 90, QStringLiteral("Erste Seite"));
    painter.fillRect(60, 140, 240, 120, QColor(220, 0, 0));
    writer.newPage();
    painter.drawText(60, 90, QStringLiteral("Zweite Seite"));
    QRandomGenerator random(7);
    // The writer puts each page out as the next begins.
    for (int pages = 0; bytes.size() < atLeast && pages < 200; ++pages) {
        QImage noise(400, 400, QImage::Format_RGB32);
        for (int y = 0; y < noise.height(); ++y) {
            auto *line = reinterpret_cast<QRgb *>(noise.scanLine(y));
            for (int x = 0; x < noise.width(); ++x)
                line[x] = random.generate() | 0xFF000000u;
        }
        writer.newPage();
        painter.drawImage(QRect(20, 20, 400, 400), noise);
    }
    painter.end();
    return bytes;
}

// The script of a page: what it tries to read, and the page's title telling how each went.
QByteArray probeScript(const QByteArray &otherOrigin, const QByteArray &localFile)
{
    return "<script>\n"
           "var r = {};\n"
           "function done(k, v) { r[k] = v; if (Object.keys(r).length == 3)"
           " document.title = 'fremd:' + r.fremd + ' datei:' + r.datei + ' xhr:' + r.xhr; }\n"
           "fetch('" + otherOrigin + "/geheim.txt').then(x => x.text()).then("
           "t => done('fremd', 'gelesen'), e => done('fremd', 'gesperrt'));\n"
           "fetch('" + localFile + "').then(x => x.text()).then("
           "t => done('datei', 'gelesen'), e => done('datei', 'gesperrt'));\n"
           "try { var x = new XMLHttpRequest(); x.onload = function() { done('xhr', 'gelesen'); };"
           " x.onerror = function() { done('xhr', 'gesperrt'); }; x.open('GET', '" + localFile + "'); x.send(); }"
           " catch (e) { done('xhr', 'gesperrt'); }\n"
           "</script>\n";
}

const QString Refused = QStringLiteral("fremd:gesperrt datei:gesperrt xhr:gesperrt");

int countOf(const QImage &image, QRgb colour)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int count = 0;
    for (int y = 0; y < rgb.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = 0; x < rgb.width(); ++x) {
            const QRgb p = line[x];
            if (qAbs(qRed(p) - qRed(colour)) < 24 && qAbs(qGreen(p) - qGreen(colour)) < 24
                && qAbs(qBlue(p) - qBlue(colour)) < 24)
                ++count;
        }
    }
    return count;
}

// How much of the area, leaving out the given rectangles, is near black.
double blackShare(const QImage &image, const QRect &area, const QList<QRect> &leftOut)
{
    const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
    int black = 0;
    int counted = 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(rgb.constScanLine(y));
        for (int x = area.left(); x <= area.right(); ++x) {
            if (std::any_of(leftOut.begin(), leftOut.end(), [x, y](const QRect &r) { return r.contains(x, y); }))
                continue;
            ++counted;
            const QRgb p = line[x];
            if (qRed(p) < 16 && qGreen(p) < 16 && qBlue(p) < 16)
                ++black;
        }
    }
    return counted ? double(black) / counted : 0.0;
}

QWidget *shownToolTip()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    const auto tip = std::find_if(windows.begin(), windows.end(), [](QWidget *window) {
        return window->windowType() == Qt::ToolTip && window->isVisible();
    });
    return tip == windows.end() ? nullptr : *tip;
}

} // namespace

// A plain HTTP server on 127.0.0.1 that answers GET requests from a table and keeps the paths
// it was asked for.
class LocalHttp : public QTcpServer
{
public:
    QMap<QByteArray, QPair<QByteArray, QByteArray>> pages; // path -> type, body
    QList<QByteArray> asked;

    bool start() { return listen(QHostAddress::LocalHost); }
    QByteArray origin() const { return "http://127.0.0.1:" + QByteArray::number(serverPort()); }

protected:
    void incomingConnection(qintptr descriptor) override
    {
        auto *socket = new QTcpSocket(this);
        socket->setSocketDescriptor(descriptor);
        connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
            const QByteArray request = socket->peek(65536);
            if (!request.contains("\r\n\r\n"))
                return;
            socket->readAll();
            const QByteArray path = request.split(' ').value(1);
            asked.append(path);
            const auto page = pages.find(path);
            QByteArray answer;
            if (page == pages.end()) {
                answer = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n";
            } else {
                answer = "HTTP/1.1 200 OK\r\nContent-Type: " + page->first + "\r\nContent-Length: "
                         + QByteArray::number(page->second.size()) + "\r\nConnection: close\r\n\r\n" + page->second;
            }
            socket->write(answer);
            socket->disconnectFromHost();
        });
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
};

class TstWebViewScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void htmlDocumentShowsItsTextAndPictureAndZooms();
    void pdfDocumentShowsItsFirstPage();
    void pageOnLocalHostLoadsFromItsOwnOriginOnly();
    void downloadIsRefused();
    void localFileUrlIsNotLoaded();
    void longDocumentShows();
    void documentReadInItsOwnEncoding_data();
    void documentReadInItsOwnEncoding();
    void longPdfDocumentShowsItsFirstPageUnderItsName();
    void toolTipLeavesTheWindowDrawn_data();
    void toolTipLeavesTheWindowDrawn();
    void dialogGrownByItsCornerGrowsItsPage_data();
    void dialogGrownByItsCornerGrowsItsPage();
    void cleanup();

private:
    WebViewWidget *openWindow(quint32 evnr, const QList<QByteArray> &records);
    QImage picture(WebViewWidget *web) const;
    // The screen, not only the view's own picture: the engine's frame reaches the X server later.
    bool screenShows(QRgb colour, int atLeast) const;
    bool keep(const QString &name);
    QString logged() const;

    QTemporaryDir m_base;
    QTemporaryDir m_local;
    QString m_secret;
    LocalHttp m_page;
    LocalHttp m_other;
    std::unique_ptr<TestServerLogin> m_login;
    ScreenInput m_screen{QStringLiteral("webview_")};
    XTestKeyboard &m_keyboard = m_screen.keyboard();
    XTestPointer &m_pointer = m_screen.pointer();
    NetworkAppViewDefault *m_view = nullptr;
};

void TstWebViewScreen::initTestCase()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        QSKIP("needs the test's own X server: the web engine draws with OpenGL");
    KRS_SKIP_WITHOUT_SCREEN(m_screen, ScreenInput::PointerAndKeyboard);
    WebModule::setPath(BuiltFiles::webModule());
    m_secret = m_local.path() + QStringLiteral("/geheim.txt");
    QFile secret(m_secret);
    QVERIFY(secret.open(QIODevice::WriteOnly));
    secret.write("geheim");
    secret.close();
    QVERIFY(m_page.start());
    QVERIFY(m_other.start());
    m_other.pages.insert("/geheim.txt", {"text/plain", "geheim"});
    m_other.pages.insert("/fremd.png", {"image/png", png(30, qRgb(255, 0, 255))});

    m_login = std::make_unique<TestServerLogin>(ContextFixture::basePath(m_base.path()));
    ContextFixture::installHardwareInfo(m_login->context(), RenderRecords::Mm, RenderRecords::Mm);
    m_login->context()->loadModels();
    NetworkAppViewDefault::install();
    QVERIFY(m_login->startProgram());
    m_login->server.setHandler('e', 2, TestServer::Handler());
    QTRY_VERIFY_WITH_TIMEOUT(m_login->app->hasView(-1), 30000);
    m_view = qobject_cast<NetworkAppViewDefault *>(m_login->app->targetWindow(-1));
    QVERIFY(m_view);
}

void TstWebViewScreen::cleanupTestCase()
{
    m_login.reset();
    NetworkApp::setViewFactory(NetworkApp::ViewFactory());
}

// Each window goes when its test ends, so that the next one is alone on the screen.
void TstWebViewScreen::cleanup()
{
    for (quint32 evnr : {HtmlWindow, PdfWindow, PageWindow}) {
        if (!m_view || !m_view->windows().contains(evnr))
            continue;
        m_login->session->sendRecord(screenWebView(evnr, 1, QByteArray(), 7));
        QTRY_VERIFY_WITH_TIMEOUT(!m_view->windows().contains(evnr), 30000);
    }
}

// What the program logged so far.
QString TstWebViewScreen::logged() const
{
    QString text;
    QDirIterator files(m_base.path(), {QStringLiteral("krs_*.log")}, QDir::Files, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        QFile file(files.next());
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}

bool TstWebViewScreen::keep(const QString &name)
{
    return m_screen.keep(m_view->window(), name);
}

WebViewWidget *TstWebViewScreen::openWindow(quint32 evnr, const QList<QByteArray> &records)
{
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    m_login->session->sendRecords(records + QList<QByteArray>{showAll});
    WebViewWidget *web = nullptr;
    // Null when the window or its engine did not come: the caller says which.
    const bool came = QTest::qWaitFor(
        [&] {
            QWidget *window = m_view->windows().value(evnr);
            web = window ? window->findChild<WebViewWidget *>() : nullptr;
            return web && web->isVisible() && web->surface() && web->surface()->loadsFinished() > 0;
        },
        60000);
    Q_UNUSED(came)
    return web;
}

QImage TstWebViewScreen::picture(WebViewWidget *web) const
{
    return web->surface()->widget()->grab().toImage();
}

bool TstWebViewScreen::screenShows(QRgb colour, int atLeast) const
{
    QScreen *screen = QGuiApplication::primaryScreen();
    return screen && countOf(screen->grabWindow(0).toImage(), colour) > atLeast;
}

void TstWebViewScreen::htmlDocumentShowsItsTextAndPictureAndZooms()
{
    const QByteArray html = "<html><head><title>geladen</title></head><body style=\"margin:8px\">\n"
                            "<h1 style=\"font-family:'DejaVu Sans'\">Hallo vom Server</h1>\n"
                            "<p>Ein Bild aus dem Dokument:</p>\n<img src=\"data:image/png;base64,"
                            + png(40, qRgb(0, 0, 255)).toBase64() + "\">\n<img src=\"" + m_other.origin()
                            + "/fremd.png\">\n"
                            + probeScript(m_other.origin(), QUrl::fromLocalFile(m_secret).toEncoded())
                            + "</body></html>";
    WebViewWidget *web = openWindow(HtmlWindow, QList<QByteArray>{screenWebView(HtmlWindow, 1)}
                                                    + screenChunks(HtmlWindow, html));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QVERIFY(web->surface()->lastLoadSucceeded());
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->title(), Refused, 30000);
    QVERIFY2(m_other.asked.isEmpty(), m_other.asked.join(' ').constData());
    QVERIFY(QTest::qWaitForWindowExposed(m_view->window()));
    QTRY_VERIFY_WITH_TIMEOUT(countOf(picture(web), qRgb(0, 0, 255)) > 1000, 30000);
    QCOMPARE(countOf(picture(web), qRgb(255, 0, 255)), 0);
    const int blueBefore = countOf(picture(web), qRgb(0, 0, 255));
    QVERIFY(keep(QStringLiteral("html")));

    // One notch away from the person with Ctrl held, on the real X server.
    const double zoom = web->zoom();
    const int zoomEvents = m_login->session->receivedOf('e', 2).size();
    m_pointer.moveTo(web->mapToGlobal(web->rect().center()));
    QTest::qWait(100);
    QVERIFY(m_keyboard.hold("Control_L", true));
    QTest::qWait(50);
    m_pointer.press(4);
    m_pointer.release(4);
    QTest::qWait(50);
    QVERIFY(m_keyboard.hold("Control_L", false));
    QTRY_COMPARE_WITH_TIMEOUT(web->zoom(), zoom + 0.125, 10000);
    // Other events (the pointer entering, a key) may arrive around it: pick the zoom's own.
    QByteArray event;
    const auto zoomEvent = [&] {
        const QList<QByteArray> events = m_login->session->receivedOf('e', 2).mid(zoomEvents);
        for (const QByteArray &candidate : events) {
            if (candidate.size() > 18 && quint8(candidate.at(16)) == 10)
                event = candidate;
        }
        return !event.isEmpty();
    };
    QTRY_VERIFY_WITH_TIMEOUT(zoomEvent(), 10000);
    QCOMPARE(field<qint32>(event, 8), qint32(HtmlWindow));
    QCOMPARE(quint8(event.at(16)), quint8(10));
    QCOMPARE(quint8(event.at(18)), quint8(11));
    QCOMPARE(field<double>(event, 56), zoom + 0.125);
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->zoomFactor(), zoom + 0.125, 10000);
    // The picture grows with the square of the factor.
    QTRY_VERIFY_WITH_TIMEOUT(countOf(picture(web), qRgb(0, 0, 255)) > blueBefore * 1.15, 30000);
    QVERIFY(keep(QStringLiteral("html_zoomed")));
}

void TstWebViewScreen::pdfDocumentShowsItsFirstPage()
{
    WebViewWidget *web = openWindow(PdfWindow, QList<QByteArray>{screenWebView(PdfWindow, 2)}
                                                   + screenChunks(PdfWindow, pdfDocument()));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QCOMPARE(web->mimeType(), QStringLiteral("application/pdf"));
    QVERIFY(web->surface()->lastLoadSucceeded());
    // The viewer draws the first page's red square once it has laid the document out.
    QTRY_VERIFY_WITH_TIMEOUT(countOf(picture(web), qRgb(220, 0, 0)) > 2000, 45000);
    // A document without a name is titled with none, never with its bytes.
    QVERIFY2(!web->surface()->title().contains(QLatin1String("PDF")), qPrintable(web->surface()->title()));
    QTRY_VERIFY_WITH_TIMEOUT(screenShows(qRgb(220, 0, 0), 2000), 30000);
    QVERIFY(keep(QStringLiteral("pdf")));
}

// A PDF document of 3 MiB, beyond what the engine takes as a data URL, shows its first page;
// the viewer titles it with the name the server gave.
void TstWebViewScreen::longPdfDocumentShowsItsFirstPageUnderItsName()
{
    const QByteArray pdf = pdfDocument(3 * 1024 * 1024);
    QVERIFY2(pdf.size() >= 3 * 1024 * 1024, qPrintable(QString::number(pdf.size())));
    QByteArray record = screenWebView(PdfWindow, 2, "berichte/Quartal 3.pdf");
    WebViewWidget *web = openWindow(PdfWindow, QList<QByteArray>{record} + screenChunks(PdfWindow, pdf));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QCOMPARE(web->mimeType(), QStringLiteral("application/pdf"));
    QCOMPARE(web->documentBytes().size(), pdf.size());
    QCOMPARE(web->documentName(), QStringLiteral("Quartal 3.pdf"));
    QVERIFY(web->surface()->lastLoadSucceeded());
    QTRY_VERIFY_WITH_TIMEOUT(countOf(picture(web), qRgb(220, 0, 0)) > 2000, 45000);
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->title(), QStringLiteral("Quartal 3.pdf"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(screenShows(qRgb(220, 0, 0), 2000), 30000);
    QVERIFY(keep(QStringLiteral("long_pdf")));
}

void TstWebViewScreen::pageOnLocalHostLoadsFromItsOwnOriginOnly()
{
    m_page.pages.insert("/seite.html",
                        {"text/html; charset=utf-8",
                         "<html><head><title>seite</title></head><body><h2>Seite von 127.0.0.1</h2>"
                         "<img src=\"/gruen.png\"><img src=\"" + m_other.origin() + "/fremd.png\">"
                             + probeScript(m_other.origin(), QUrl::fromLocalFile(m_secret).toEncoded())
                             + "</body></html>"});
    m_page.pages.insert("/gruen.png", {"image/png", png(40, qRgb(0, 160, 0))});
    WebViewWidget *web = openWindow(PageWindow, {screenWebView(PageWindow, 1, m_page.origin() + "/seite.html")});
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QVERIFY(web->surface()->lastLoadSucceeded());
    QCOMPARE(web->announcedUrl(), QString::fromLatin1(m_page.origin() + "/seite.html"));
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->title(), Refused, 30000);
    QVERIFY(m_page.asked.contains("/seite.html"));
    QVERIFY(m_page.asked.contains("/gruen.png"));
    QVERIFY2(m_other.asked.isEmpty(), m_other.asked.join(' ').constData());
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("WebView: Anfrage gesperrt: ") + m_other.origin()
                                               + QStringLiteral("/geheim.txt")),
                             10000);
    QTRY_VERIFY_WITH_TIMEOUT(countOf(picture(web), qRgb(0, 160, 0)) > 1000, 30000);
    QVERIFY(keep(QStringLiteral("page")));
}

// A page that sends the browser to a file for download gets the file refused: nothing lands in
// the download folder, whatever the server sent.
void TstWebViewScreen::downloadIsRefused()
{
    m_page.pages.insert("/laden.html", {"text/html", "<html><body><p>Lade herunter</p><script>"
                                                     "setTimeout(function() { location.href = '/datei.bin'; }, 10);"
                                                     "</script></body></html>"});
    m_page.pages.insert("/datei.bin", {"application/octet-stream\r\nContent-Disposition: attachment; filename=datei.bin",
                                       QByteArray(4096, 'x')});
    WebViewWidget *web = openWindow(PageWindow, {screenWebView(PageWindow, 1, m_page.origin() + "/laden.html")});
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QTRY_VERIFY_WITH_TIMEOUT(m_page.asked.contains("/datei.bin"), 30000);
    QTest::qWait(2000);
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    QVERIFY2(!QFile::exists(downloads + QStringLiteral("/datei.bin")), qPrintable(downloads));
    QVERIFY(QDir(downloads).entryList(QDir::Files).isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("WebView: Download abgelehnt: ") + m_page.origin()
                                               + QStringLiteral("/datei.bin")),
                             10000);
}

// The server may name pages on the network, never a file of this computer.
void TstWebViewScreen::localFileUrlIsNotLoaded()
{
    const QByteArray url = QUrl::fromLocalFile(m_secret).toEncoded();
    m_login->session->sendRecord(screenWebView(PageWindow, 1, url));
    QTRY_VERIFY_WITH_TIMEOUT(m_view->windows().contains(PageWindow), 30000);
    auto *web = m_view->windows().value(PageWindow)->findChild<WebViewWidget *>();
    QVERIFY(web);
    QVERIFY(web->surface());
    QTRY_VERIFY_WITH_TIMEOUT(logged().contains(QStringLiteral("WebView: URL nicht geladen, nur http und https: ")
                                               + QString::fromUtf8(url)),
                             10000);
    QTest::qWait(1000);
    QVERIFY(!web->surface()->title().contains(QStringLiteral("geheim")));
    QCOMPARE(web->surface()->loadsFinished(), 0);
}

// An HTML document longer than the engine's data URLs take (2 MiB) still shows, and still reads
// from nowhere.
void TstWebViewScreen::longDocumentShows()
{
    QByteArray html = "<html><head><title>lang</title></head><body><h1>Langes Dokument</h1>\n";
    while (html.size() < 3 * 1024 * 1024)
        html += "<p>" + QByteArray(200, 'w') + "</p>\n";
    html += probeScript(m_other.origin(), QUrl::fromLocalFile(m_secret).toEncoded()) + "</body></html>";
    WebViewWidget *web = openWindow(HtmlWindow, QList<QByteArray>{screenWebView(HtmlWindow, 1)}
                                                    + screenChunks(HtmlWindow, html));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QVERIFY(web->surface()->lastLoadSucceeded());
    QCOMPARE(web->documentBytes().size(), html.size());
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->title(), Refused, 30000);
    QVERIFY2(m_other.asked.isEmpty(), m_other.asked.join(' ').constData());
    QVERIFY(keep(QStringLiteral("long")));
}

void TstWebViewScreen::documentReadInItsOwnEncoding_data()
{
    QTest::addColumn<QByteArray>("head");
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<bool>("endsInTitle");
    QTest::addColumn<QString>("shown");
    const QString greeting = QStringLiteral("Gr\u00fc\u00dfe");
    QTest::newRow("UTF-8, not declared") << QByteArray() << QByteArray("Gr\xc3\xbc\xc3\x9f\x65") << false << greeting;
    QTest::newRow("server code page, declared")
        << QByteArray("<meta charset=\"iso-8859-1\">") << QByteArray("Gr\xfc\xdf\x65") << false << greeting;
    QTest::newRow("server code page, not declared") << QByteArray() << QByteArray("Gr\xfc\xdf\x65") << false
                                                    << greeting;
    // An umlaut as the last byte reads as a UTF-8 character cut short, not as a wrong one.
    QTest::newRow("server code page, an umlaut last") << QByteArray() << QByteArray("Ende \xe4") << true
                                                      << QStringLiteral("Ende \u00e4");
}

// The umlauts of a document show as they were written, whether it came in UTF-8 or in the
// server code page.
void TstWebViewScreen::documentReadInItsOwnEncoding()
{
    QFETCH(QByteArray, head);
    QFETCH(QByteArray, title);
    QFETCH(bool, endsInTitle);
    QFETCH(QString, shown);
    QByteArray html = "<html><head>" + head + "<title>" + title;
    if (!endsInTitle)
        html += "</title></head><body>" + title + "</body></html>";
    WebViewWidget *web = openWindow(HtmlWindow, QList<QByteArray>{screenWebView(HtmlWindow, 1)}
                                                    + screenChunks(HtmlWindow, html));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QTRY_VERIFY_WITH_TIMEOUT(web->surface()->lastLoadSucceeded(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->title(), shown, 30000);
}

void TstWebViewScreen::toolTipLeavesTheWindowDrawn_data()
{
    QTest::addColumn<bool>("dialog");
    QTest::newRow("in the view") << false;
    QTest::newRow("in a dialog") << true;
}

// With the engine's surface in it a window is composed through OpenGL. After the window grew (as
// the view does when a window comes beside the form), resting the pointer until a tool tip shows
// repaints a little of it; the rest stays drawn, it does not turn black.
void TstWebViewScreen::toolTipLeavesTheWindowDrawn()
{
    QFETCH(bool, dialog);
    TestRecords::HeaderButton button;
    button.flags = 0x08;
    button.image = "neu";
    button.text = "Seite neu laden";
    QByteArray record = screenWebView(HtmlWindow, 1, {}, 1, {button});
    if (dialog)
        record[ScreenWebBlock + 8] = char(0x20); // the window opens as a dialog
    const QByteArray html = "<html><body style=\"background:#ffffff\"><h1>Tipp</h1></body></html>";
    // The view is on the screen before the web view comes, as when a person opens one.
    QByteArray showAll = TestRecords::record('f', 10, 16);
    showAll[8] = 0x01;
    m_login->session->sendRecord(showAll);
    QVERIFY(QTest::qWaitForWindowExposed(m_view->window()));
    WebViewWidget *web = openWindow(HtmlWindow, QList<QByteArray>{record} + screenChunks(HtmlWindow, html));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QWidget *window = web->window();
    QCOMPARE(window == m_view->window(), !dialog);
    QVERIFY(ScreenInput::showActive(window));
    QTRY_VERIFY_WITH_TIMEOUT(screenShows(qRgb(255, 255, 255), 5000), 30000);
    window->resize(window->size() + QSize(200, 100));
    QTest::qWait(1000);

    // The window's header button with its tool tip.
    QPoint tipped;
    for (InteractiveWindowHeader *header : window->findChildren<InteractiveWindowHeader *>()) {
        for (int index : header->rowIndexes()) {
            const GKnopf *shown = header->buttonAt(index);
            if (header->isVisible() && shown && shown->recordToolTip() == QLatin1String("Seite neu laden"))
                tipped = header->mapToGlobal(header->elementRect(index).center());
        }
    }
    QVERIFY(!tipped.isNull());
    QScreen *screen = QGuiApplication::primaryScreen();
    const QRect area = window->geometry() & screen->geometry();
    const QRect surface(web->surface()->widget()->mapToGlobal(QPoint()), web->surface()->widget()->size());
    const QString shot = dialog ? QStringLiteral("tooltip_dialog") : QStringLiteral("tooltip_view");
    QTest::qWait(500);
    const double blackBefore = blackShare(screen->grabWindow(0).toImage(), area, {surface});
    QVERIFY(keep(shot + QStringLiteral("_resized")));

    m_pointer.moveTo(tipped);
    QTRY_VERIFY_WITH_TIMEOUT(shownToolTip(), 10000);
    QTest::qWait(500);
    QVERIFY(keep(shot + QStringLiteral("_shown")));
    QWidget *tip = shownToolTip();
    QVERIFY(tip);
    const double blackAfter = blackShare(screen->grabWindow(0).toImage(), area, {surface, tip->geometry()});
    m_pointer.moveTo(QPoint(screen->geometry().right() - 2, screen->geometry().bottom() - 2));
    // Dark text may be near black; a blackened window is most of it.
    QVERIFY2(blackBefore < 0.1,
             qPrintable(QStringLiteral("%1 of the window black before the tool tip").arg(blackBefore)));
    QVERIFY2(blackAfter < 0.1,
             qPrintable(QStringLiteral("%1 of the window black with the tool tip shown").arg(blackAfter)));
}

void TstWebViewScreen::dialogGrownByItsCornerGrowsItsPage_data()
{
    QTest::addColumn<quint8>("fixed");
    QTest::addColumn<QSize>("growth");
    QTest::newRow("free") << quint8(0) << QSize(200, 100);
    QTest::newRow("fixed width") << quint8(0x08) << QSize(0, 100);
    QTest::newRow("fixed height") << quint8(0x10) << QSize(200, 0);
}

// A person drags the bottom right corner of a dialog holding a web view 200 x 100 pixels
// outwards: the page takes the room, as the same window does in the view, except in a direction
// its record fixes, where it stays as it was, centred.
void TstWebViewScreen::dialogGrownByItsCornerGrowsItsPage()
{
    QFETCH(quint8, fixed);
    QFETCH(QSize, growth);
    QByteArray record = screenWebView(HtmlWindow, 1);
    record[ScreenWebBlock + 8] = char(0x20); // the window opens as a dialog
    record[ScreenWebBlock + 14] = char(fixed);
    const QByteArray html = "<html><body style=\"background:#00c0c0\"><h1>Platz</h1></body></html>";
    WebViewWidget *web = openWindow(HtmlWindow, QList<QByteArray>{record} + screenChunks(HtmlWindow, html));
    QVERIFY2(web && web->surface(), qPrintable(web ? web->engineError() : QStringLiteral("no window")));
    QWidget *dialog = web->window();
    QVERIFY(dialog != m_view->window());
    QVERIFY(ScreenInput::showActive(dialog));
    QTRY_VERIFY_WITH_TIMEOUT(screenShows(qRgb(0, 192, 192), 5000), 30000);
    // Room to grow into on the screen.
    const QRect screen = QGuiApplication::primaryScreen()->availableGeometry();
    dialog->move(screen.topLeft() + QPoint(20, 20));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->pos(), screen.topLeft() + QPoint(20, 20), 5000);
    QTest::qWait(300);
    const QString shot = QStringLiteral("dialog_grown_") + QString(QTest::currentDataTag()).replace(' ', '_');
    QVERIFY(m_screen.keep(dialog, shot + QStringLiteral("_before")));
    const QSize dialogBefore = dialog->size();
    const QSize pageBefore = web->size();
    const QRect pageBeforeOnScreen(web->mapToGlobal(QPoint()), pageBefore);

    const QPoint corner = dialog->geometry().bottomRight() - QPoint(2, 2);
    m_pointer.moveTo(corner - QPoint(4, 4));
    QTest::qWait(100);
    m_pointer.moveTo(corner);
    QTRY_COMPARE_WITH_TIMEOUT(dialog->cursor().shape(), Qt::SizeFDiagCursor, 5000);
    m_pointer.press();
    QTest::qWait(50);
    for (int step = 1; step <= 10; ++step) {
        m_pointer.moveTo(corner + QPoint(20 * step, 10 * step));
        QTest::qWait(30);
    }
    m_pointer.release();
    m_pointer.moveTo(QPoint(screen.right() - 2, screen.bottom() - 2));
    QTRY_COMPARE_WITH_TIMEOUT(dialog->size(), dialogBefore + QSize(200, 100), 5000);
    QTRY_COMPARE_WITH_TIMEOUT(web->size(), pageBefore + growth, 5000);
    QTRY_COMPARE_WITH_TIMEOUT(web->surface()->widget()->size(), web->size(), 5000);
    // Where the size is fixed the page stays in the middle of the room.
    const QRect page(web->mapToGlobal(QPoint()), web->size());
    if (growth.width() == 0)
        QCOMPARE(page.center().x(), pageBeforeOnScreen.center().x() + 100);
    if (growth.height() == 0)
        QCOMPARE(page.center().y(), pageBeforeOnScreen.center().y() + 50);
    // The engine draws the page over the room it was given.
    QTRY_VERIFY_WITH_TIMEOUT(countOf(picture(web), qRgb(0, 192, 192))
                                 > (pageBefore + growth).width() * (pageBefore + growth).height() / 2,
                             30000);
    QTest::qWait(300);
    QVERIFY(m_screen.keep(dialog, shot + QStringLiteral("_after")));
}

// Its own main: the engine wants the OpenGL contexts shared before the application exists, and
// refuses to run as root with its sandbox.
static int runWebViewScreen(int argc, char *argv[])
{
    const auto home = KrsTest::isolateHome();
    XvfbDisplay xvfb;
    if (!xvfb.start())
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    TstWebViewScreen tc;
    return QTest::qExec(&tc, argc, argv);
}
KRS_TEST_RUN(runWebViewScreen);

#include "tst_webviewscreen.moc"
